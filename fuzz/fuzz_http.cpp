// prx browse's HTTP server on one connection, given any bytes as the request: whatever comes, it
// answers or closes, never reads past what it was sent, and hands its handler only requests
// whose every part keeps to the server's own rules.
// Input: the bytes a client sends before it stops sending.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tools/browse/http.h"

namespace {

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

void Inspect(const HttpRequest& request, HttpAnswer& answer) {
    Check(!request.method.empty() && std::all_of(request.method.begin(), request.method.end(),
                                                 [](char c) { return c >= 'A' && c <= 'Z'; }));
    Check(!request.path.empty() && request.path[0] == '/' && request.path.find('?') == std::string::npos);
    Check(std::all_of(request.path.begin(), request.path.end(), [](char c) { return c > ' ' && c < 127; }));
    for (const auto& header : request.headers) {
        Check(!header.first.empty() && std::none_of(header.first.begin(), header.first.end(),
                                                     [](char c) { return (c >= 'A' && c <= 'Z') || c == ':'; }));
        Check(header.second.find_first_of("\r\n") == std::string::npos);
    }
    Check(std::count_if(request.headers.begin(), request.headers.end(),
                        [](const auto& header) { return header.first == "host"; }) == 1);
    if (request.HasParameter("fail")) {
        throw std::runtime_error("asked to");
    }
    answer.SetContent(request.path + request.Parameter("q"), "text/plain");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Within what the pair of sockets holds, so that the whole request is sent before it is read.
    if (size > 32 * 1024) {
        return 0;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return 0;
    }
    size_t sent = 0;
    while (sent < size) {
        const ssize_t wrote = write(ends[0], data + sent, size - sent);
        if (wrote <= 0) {
            break;
        }
        sent += static_cast<size_t>(wrote);
    }
    shutdown(ends[0], SHUT_WR);
    static HttpServer server(Inspect, {{"X-Test", "1"}});
    server.Answer(static_cast<PRXSocket>(ends[1]));
    std::string answer;
    char piece[4096];
    for (ssize_t got; (got = read(ends[0], piece, sizeof piece)) > 0;) {
        answer.append(piece, static_cast<size_t>(got));
    }
    close(ends[0]);
    // Every answer given is a whole HTTP/1.1 status line and headers, closed.
    Check(answer.empty() || (answer.compare(0, 9, "HTTP/1.1 ") == 0 && answer.find("\r\n\r\n") != std::string::npos &&
                             answer.find("Connection: close\r\n") != std::string::npos));
    return 0;
}
