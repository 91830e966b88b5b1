/*
 * Matches a request's path against one fixed table of address shapes and hands back its route with
 * the numbers found in it. RoutesScript writes the same table out as JavaScript, so a shape
 * changed in RouteShapes changes for the server and the pages together. The table is built on
 * first use and only read afterwards, so threads can share it.
 */
#include "tools/browse/routes.h"

#include <algorithm>

#include "tools/json_output.h"

const char kQuestions[] = "/api/";

const std::vector<RouteShape>& RouteShapes() {
    static const std::vector<RouteShape> shapes = {
        {Route::kFolders, "folders", "/"},
        {Route::kFolder, "folder", "/folder/#"},
        {Route::kArchive, "archive", "/archive"},
        {Route::kResource, "resource", "/resource"},
        {Route::kDiff, "diff", "/diff"},
        {Route::kFind, "find", "/find"},
        {Route::kCompare, "compare", "/compare/#/#"},
        {Route::kToken, "token", "/api/token"},
        {Route::kTicket, "ticket", "/api/ticket"},
        {Route::kOverview, "overview", "/api/overview"},
        {Route::kFolderDocument, "folderDocument", "/api/folder/#"},
        {Route::kArchiveDocument, "archiveDocument", "/api/archive"},
        {Route::kResourceDocument, "resourceDocument", "/api/resource"},
        {Route::kBytes, "bytes", "/api/bytes"},
        {Route::kDiffDocument, "diffDocument", "/api/diff"},
        {Route::kFindDocument, "findDocument", "/api/find"},
        {Route::kCompareDocument, "compareDocument", "/api/compare/#/#"},
        {Route::kDownload, "download", "/download"},
    };
    return shapes;
}

namespace {

// Whether `path` has the shape, every '#' of it one to nine digits, which it adds to `numbers`.
bool Matches(const std::string& path, const std::string& shape, std::vector<int>& numbers) {
    numbers.clear();
    size_t at = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] != '#') {
            if (at >= path.size() || path[at] != shape[i]) {
                return false;
            }
            ++at;
            continue;
        }
        // Without a non-digit the run reaches the path's end. "/compare/12/3" against
        // "/compare/#/#" gives 12 and 3; nine digits always fit an int, so stoi cannot throw.
        const size_t digits = std::min(path.find_first_not_of("0123456789", at), path.size()) - at;
        if (digits < 1 || digits > 9) {
            return false;
        }
        numbers.push_back(std::stoi(path.substr(at, digits)));
        at += digits;
    }
    // The whole path must be used up: "/archive2" is not "/archive", so the table's order decides
    // nothing.
    return at == path.size();
}

}  // namespace

Route FindRoute(const std::string& path, std::vector<int>& numbers) {
    for (const RouteShape& shape : RouteShapes()) {
        if (Matches(path, shape.shape, numbers)) {
            return shape.route;
        }
    }
    numbers.clear();
    return Route::kNone;
}

// Rests on the order of the enum: a new page's route must stand between kFolders and kCompare.
bool IsPage(Route route) { return route >= Route::kFolders && route <= Route::kCompare; }

std::string RoutesScript() {
    Json table = Json::object();
    for (const RouteShape& shape : RouteShapes()) {
        table[shape.name] = shape.shape;
    }
    return "// prx browse's addresses, made by the server from its one table of them.\n"
           "\"use strict\";\n"
           "const ROUTES = Object.freeze(" +
           table.dump() + ");\n";
}
