// The local web server of prx browse, on its own HTTP server (http.h). What it keeps to, on every
// request, before anything is read:
//   - it listens on 127.0.0.1 alone;
//   - the Host header is 127.0.0.1:PORT or localhost:PORT, else 421: a name that a rebinding
//     DNS points here is refused;
//   - GET and HEAD only, else 405: no request changes anything;
//   - a request that says it comes from another origin (Origin, Sec-Fetch-Site) gets 403; only
//     the pages' shell, which holds nothing of an archive, may be opened from anywhere, and then
//     only as a page of its own;
//   - the token: the printed address carries it after '#', which no browser sends; the page's own
//     script keeps it in the page's session storage, which is this origin's alone (port and all),
//     and sends it in the X-Prx-Token header. Every question about an archive (/api/) without
//     it gets 403. No cookie: a browser would send one to every server on 127.0.0.1, whatever
//     its port, and let any of them replace it;
//   - a download is a navigation, which carries no header: the page first asks for a ticket,
//     good for that one resource, once, within a minute;
//   - every answer carries a content security policy that lets the page run only its own script
//     and style, from this server.
// Archives are named by their names in the catalog (catalog.h), looked up there and never opened
// as a request gives them.
#ifndef TOOLS_BROWSE_SERVER_H
#define TOOLS_BROWSE_SERVER_H

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tools/browse/views.h"

class HttpServer;
struct HttpAnswer;
struct HttpRequest;

class BrowseServer {
public:
    // `token`: the secret the printed address carries.
    BrowseServer(const Views& views, std::string token);
    ~BrowseServer();
    BrowseServer(const BrowseServer&) = delete;
    BrowseServer& operator=(const BrowseServer&) = delete;

    // Takes the port (0: one the system picks) on 127.0.0.1; false when it cannot.
    bool Bind(int port);
    int port() const;
    // The address to open, token and all.
    std::string Address() const;
    // `call` runs once, on the first request that carries the token: the browser has come.
    void OnFirstVisit(std::function<void()> call);
    // Answers requests until the program ends; false when it cannot listen.
    bool Serve();

private:
    // True when the request may go on to its route; else `answer` is the refusal.
    bool Admits(const HttpRequest& request, HttpAnswer& answer) const;
    void Answer(const HttpRequest& request, HttpAnswer& answer) const;

    // A ticket for one download, of the resource `index` of archive `archive`.
    struct Ticket {
        std::string archive;
        int index = 0;
        std::chrono::steady_clock::time_point until;
    };
    std::string NewTicket(const std::string& archive, int index) const;
    // Whether `ticket` is a live one for that resource; it is spent either way.
    bool SpendTicket(const std::string& ticket, const std::string& archive, int index) const;

    const Views& views_;
    std::string token_;
    std::unique_ptr<HttpServer> http_;
    std::function<void()> firstVisit_;
    mutable std::once_flag visited_;
    mutable std::mutex ticketsLock_;
    mutable std::map<std::string, Ticket> tickets_;
};

// A new random token: 128 bits in hexadecimal.
std::string MakeToken();

#endif
