// prx browse where its HTTP server library was not to be had at build time (the Windows and static
// cross builds): the command is there, so that its help and the manual stay the same, and says so.
#include "frontend/failure.h"
#include "tools/commands.h"

int BrowseArchives(const BrowseOptions&) {
    ReportFailure("browse", "not in this build", "it was built without its HTTP server library (cpp-httplib)");
    return 1;
}
