// The local web server of prx browse, on its own HTTP server (http.h). What it keeps to, on every
// request, before anything is read:
//   - it listens on 127.0.0.1 alone;
//   - the Host header is 127.0.0.1:PORT or localhost:PORT, else 421: a name that a rebinding
//     DNS points here is refused;
//   - GET and HEAD only, else 405: no request changes anything;
//   - a request that says it comes from another origin (Origin, Sec-Fetch-Site) gets 403;
//   - the token: given once in the printed address, it becomes a cookie (HttpOnly, SameSite=
//     Strict, named for the port) and the browser is sent on without it; a request with neither
//     gets 403;
//   - every answer carries a content security policy that lets the page run only its own script
//     and style, from this server.
// Archives are named by the catalog's numbers, never by a path taken from the request.
#ifndef TOOLS_BROWSE_SERVER_H
#define TOOLS_BROWSE_SERVER_H

#include <memory>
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
    // Answers requests until the program ends; false when it cannot listen.
    bool Serve();

private:
    // True when the request may go on to its route; else `answer` is the refusal.
    bool Admits(const HttpRequest& request, HttpAnswer& answer) const;
    void Route(const HttpRequest& request, HttpAnswer& answer) const;

    const Views& views_;
    std::string token_;
    std::unique_ptr<HttpServer> http_;
};

// A new random token: 128 bits in hexadecimal.
std::string MakeToken();

#endif
