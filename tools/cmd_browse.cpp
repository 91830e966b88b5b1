// prx browse: archives and game folders shown in a web browser, served on this machine alone
// (tools/browse/: the catalog of what was named, the documents the pages show, the server and its
// rules). Read-only: no request changes a file. It serves until interrupted, and Ctrl-C ends it as
// it ends the other commands.
#include <iostream>

#include "frontend/failure.h"
#include "tools/browse/catalog.h"
#include "tools/browse/server.h"
#include "tools/browse/views.h"
#include "tools/commands.h"
#include "tools/standard_output.h"
#include "util/host.h"

namespace {

// Told once, perhaps from the thread that waited for the opener.
void SayNoBrowser() {
    std::cerr << ProgramName() << ": cannot start a browser: open the address yourself" << std::endl;
}

// The page the browser is given instead of the address: it sends the browser on to the address,
// so that the token stays off every command line. The address is the server's own: digits,
// letters and ":/#=." alone, nothing to quote.
std::string ForwardingPage(const std::string& address) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=" + address + "\">\n"
           "<title>prx browse</title></head>\n"
           "<body><p><a href=\"" + address + "\">Open prx browse</a></p></body></html>\n";
}

// Opens the browser through a page of the user's own, removed once the browser has come (or as
// the program ends: an opener that gives up later leaves it to then). False when the page could
// not be made; an opener that cannot start a browser says so itself, through SayNoBrowser.
bool OpenThroughPrivatePage(BrowseServer& server) {
    const std::string page = WritePrivateFile("prx-browse-", ".html", ForwardingPage(server.Address()));
    if (page.empty()) {
        return false;
    }
    RemoveIfInterrupted(page);
    server.OnFirstVisit([page] {
        PRXRemoveFile(page);
        KeepIfInterrupted(page);
    });
    OpenInBrowser(page, SayNoBrowser);
    return true;
}

}  // namespace

int BrowseArchives(const BrowseOptions& options) {
    Catalog catalog;
    std::string failedPath;
    std::string why;
    if (!MakeCatalog(options.paths, catalog, failedPath, why)) {
        ReportFailure(failedPath, "cannot browse", why);
        return 1;
    }
    const Views views(std::move(catalog));
    BrowseServer server(views, MakeToken());
    KeepRunningWhenConnectionsClose();
    if (!server.Bind(options.port)) {
        ReportFailure("127.0.0.1:" + std::to_string(options.port), "cannot listen",
                      "the port is taken, or not one this program may use");
        return 1;
    }
    std::cout << "Browsing at " << server.Address() << std::endl;
    std::cout << "(only this machine can reach it; Ctrl-C ends it)" << std::endl;
    StandardOutput::SendNow();
    if (options.openBrowser && !OpenThroughPrivatePage(server)) {
        SayNoBrowser();
    }
    if (!server.Serve()) {
        ReportFailure("127.0.0.1:" + std::to_string(server.port()), "cannot listen");
        return 1;
    }
    return 0;
}
