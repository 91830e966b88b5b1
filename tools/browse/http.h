// A small HTTP/1.1 server for prx browse, on the host's sockets alone (util/sockets.h). It takes
// only what the pages ask for and refuses the rest before anything is read:
//   - it listens on 127.0.0.1 alone;
//   - where the host tells whose program a connection comes from, another user's is closed at
//     once, before anything is read from it;
//   - one thread per connection, at most kMostConnections at once, and one request per
//     connection: every answer says Connection: close. When all are taken, the connection that
//     has been waiting longest for its request (or lingers after its answer) makes room for the
//     new one: connections that send nothing cannot keep a browser out;
//   - a request's head is at most kMostHead bytes and must come whole within kReadMilliseconds;
//   - requests are parsed strictly: METHOD SP /target SP HTTP/1.0 or HTTP/1.1, header lines of a
//     token name, a colon and a value without control bytes, exactly one Host header; anything
//     else gets 400 and the connection closes;
//   - no request body is taken: a GET or HEAD that announces one gets 413;
//   - HEAD gets the headers GET would, without the body; every answer carries the default headers
//     and its Content-Length.
#ifndef TOOLS_BROWSE_HTTP_H
#define TOOLS_BROWSE_HTTP_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "util/sockets.h"

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;  // "GET", as sent
    std::string path;    // the target before '?', as sent: never decoded
    HttpFields headers;  // names in lower case, values without the spaces around them
    HttpFields query;    // names and values percent-decoded, '+' a space

    // The first header of that name (lower case), or "".
    std::string Header(const std::string& name) const;
    bool HasParameter(const std::string& name) const;
    // The first value of that name, or "".
    std::string Parameter(const std::string& name) const;
};

struct HttpAnswer {
    // Fills `piece` with the bytes at `offset` (at most `most` of them, at least one); false when
    // they cannot be had, which cuts the answer short so that the client tells it failed.
    using Provider = std::function<bool(int64_t offset, int64_t most, std::string& piece)>;

    int status = 200;
    HttpFields headers;
    std::string body;
    // A body sent piece by piece, never held whole: `providedLength` bytes from `provider`.
    Provider provider;
    int64_t providedLength = 0;

    void SetHeader(const std::string& name, const std::string& value);
    void SetContent(std::string content, const std::string& contentType);
    void SetProvider(int64_t length, const std::string& contentType, Provider given);
};

class HttpServer {
public:
    // Answers every well-formed request; it may throw, which answers 500 with what it says.
    using Handler = std::function<void(const HttpRequest&, HttpAnswer&)>;

    static constexpr size_t kMostHead = 16 * 1024;
    static constexpr int kReadMilliseconds = 2 * 1000;
    static constexpr int kMostConnections = 64;

    // `defaults`: headers every answer carries, the server's own refusals too.
    HttpServer(Handler handler, HttpFields defaults);
    // Waits for the connections still being answered.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Takes the port (0: one the system picks) on 127.0.0.1; false when it cannot.
    bool Bind(int port);
    int port() const { return port_; }
    // Answers connections until the listener fails for good (the program usually ends first).
    bool Serve();

    // The whole exchange on one connection, which it closes; public for the tests' sake alone.
    void Answer(PRXSocket connection);

private:
    // What the server knows of one connection being answered, shared with the thread answering it.
    struct Connection {
        // Waiting for its request or lingering after its answer: it may be made to give way.
        std::atomic<bool> idle{true};
        // Told to give way: its thread closes it within kSliceMilliseconds.
        std::atomic<bool> evicted{false};
    };
    static constexpr int kSliceMilliseconds = 100;

    void Answer(PRXSocket connection, Connection& state);
    // Counts a new connection in, making room if need be; false when none can be made.
    bool TakeSlot(const std::shared_ptr<Connection>& state);
    void Send(PRXSocket connection, const std::string& method, HttpAnswer& answer);

    Handler handler_;
    HttpFields defaults_;
    PRXSocket listener_ = kNoSocket;
    int port_ = 0;
    std::mutex lock_;
    std::condition_variable ended_;
    // Oldest first; those evicted stay until their threads end.
    std::list<std::shared_ptr<Connection>> connections_;
};

// The reason phrase of a status code the server gives.
const char* HttpReason(int status);

// Parses a request's head (up to and without its blank line); the status of the refusal (400,
// 413), or 0 when it is a request to answer.
int ParseHttpRequest(const std::string& head, HttpRequest& request);

#endif
