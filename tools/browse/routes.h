// Every address prx browse answers, stated once: the server finds each request's route here, and
// the pages' script is given the same table (RoutesScript, served as /static/routes.js), so that
// neither writes a path of its own. In a shape, each '#' stands for a number of one to nine
// digits; nothing else of a path is ever taken, so no name from a request reaches a file.
#ifndef TOOLS_BROWSE_ROUTES_H
#define TOOLS_BROWSE_ROUTES_H

#include <string>
#include <vector>

enum class Route {
    // The pages: each is the one shell (index.html), which reads its address and asks for its
    // document. Archives are named in the query (a=, b=, index=), by their catalog names.
    kFolders,
    kFolder,
    kArchive,
    kResource,
    kDiff,
    kFind,
    kCompare,
    // The questions the pages ask, all under kQuestions, each with the token.
    kToken,
    kTicket,
    kOverview,
    kFolderDocument,
    kArchiveDocument,
    kResourceDocument,
    kBytes,
    kDiffDocument,
    kFindDocument,
    kCompareDocument,
    // A resource's bytes as a file: a navigation, which carries its ticket instead of the token.
    kDownload,
    kNone,  // no route of the table
};

struct RouteShape {
    Route route;
    const char* name;   // the script's name for it
    const char* shape;  // "/compare/#/#"
};

// The table, in the order the script is given it.
const std::vector<RouteShape>& RouteShapes();

// What every question's path begins with: any path under it needs the token, even one that is no
// route.
extern const char kQuestions[];

// The route of `path`, with the numbers its '#'s stand for in `numbers`; Route::kNone when none.
Route FindRoute(const std::string& path, std::vector<int>& numbers);
bool IsPage(Route route);

// The table as the pages' script takes it: a script that sets ROUTES, name to shape.
std::string RoutesScript();

#endif
