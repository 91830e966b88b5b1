/*
 * Accepts loopback connections, reads one request head from each on a thread of its own, parses it
 * strictly, hands it to the handler and sends one answer back. Control runs from Serve through
 * TakeSlot to Answer, which calls ParseHttpRequest, the handler and Send in turn, then drains and
 * closes the socket. The threads share the list of connections under lock_, and each connection's
 * idle and evicted flags as atomics. Bind must succeed before Serve, which otherwise returns false
 * at once, and the destructor waits until the list is empty.
 */
#include "tools/browse/http.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// Counts header lines alone: the request line comes on top, so a head of 101 lines passes and one
// of 102 gets 400.
constexpr size_t kMostHeaders = 100;
constexpr size_t kMostMethod = 16;
// A client whose request was refused may still be sending; what it sends is read and dropped for
// a while, so that closing does not reset the connection before it has read the answer.
constexpr size_t kMostDrained = 256 * 1024;
// The drain ends at this time or at kMostDrained bytes, whichever comes first, which bounds how
// long a thread lingers after its answer.
constexpr int kDrainMilliseconds = 2000;
// Given afresh to each PRXSendAll call, so it limits the head and every piece of a body
// separately, not the answer as a whole.
constexpr int kSendMilliseconds = 30 * 1000;
// The most asked of a provider at once, which bounds the memory a streamed body takes, however
// long it is.
constexpr int64_t kPiece = 1 << 20;

// Space, tab and colon are not token bytes, which is how ParseHttpRequest comes to refuse "Host :
// x" and a folded line.
bool IsTokenByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    static const char others[] = "!#$%&'*+-.^_`|~";
    // sizeof counts the array's closing zero byte, so the range searched stops one short of it.
    return c != '\0' && std::find(others, others + sizeof others - 1, static_cast<char>(c)) != others + sizeof others - 1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// -1 for anything but a hex digit; Decode tests both digits for it before it uses either.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A malformed escape stays as it was written: the routes that read values check them anyway.
std::string Decode(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound i + 2 < size keeps both digits inside the text: a "%4" at the very end is
        // copied as it stands.
        if (text[i] == '+') {
            plain += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            plain += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // The loop's own step passes the '%', this one the two digits. What was decoded is not
            // looked at again: "%2541" becomes "%41", not "A".
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// Splits before it decodes, so an escaped '&' or '=' stays part of its name or value. Empty pairs
// are dropped and repeated names are kept in order: "a=1&&b" gives a with "1" and b with "".
HttpFields ParseQuery(const std::string& query) {
    HttpFields parameters;
    size_t at = 0;
    // The last pair has no '&', so its end is cut to the size and the next position lies past it:
    // for "a=1", end is 3 and at becomes 4, which stops the loop.
    while (at <= query.size() && !query.empty()) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            if (equals == std::string::npos) {
                parameters.emplace_back(Decode(pair), "");
            } else {
                parameters.emplace_back(Decode(pair.substr(0, equals)), Decode(pair.substr(equals + 1)));
            }
        }
        at = end + 1;
    }
    return parameters;
}

// Exact in case, and the first of several wins. The pointer leads into `fields` and holds only
// while they are unchanged.
const std::string* Find(const HttpFields& fields, const std::string& name) {
    for (const auto& field : fields) {
        if (field.first == name) {
            return &field.second;
        }
    }
    return nullptr;
}

// The server's own refusals, before any handler saw the request.
HttpAnswer Refusal(int status, const std::string& why) {
    // Built from a fresh answer, so nothing a handler had set before it threw is sent along. Send
    // adds the default headers.
    HttpAnswer answer;
    answer.status = status;
    answer.SetContent("prx browse: " + why + "\n", "text/plain; charset=utf-8");
    return answer;
}

}  // namespace

// An absent header and an empty one look alike here; where that matters, as for Host,
// ParseHttpRequest counts them instead.
std::string HttpRequest::Header(const std::string& name) const {
    const std::string* value = Find(headers, name);
    return value != nullptr ? *value : "";
}

bool HttpRequest::HasParameter(const std::string& name) const { return Find(query, name) != nullptr; }

std::string HttpRequest::Parameter(const std::string& name) const {
    const std::string* value = Find(query, name);
    return value != nullptr ? *value : "";
}

// Replaces rather than adds, so setting the content twice leaves one Content-Type. Names are
// compared by exact case: spell a name the same way each time.
void HttpAnswer::SetHeader(const std::string& name, const std::string& value) {
    for (auto& header : headers) {
        if (header.first == name) {
            header.second = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

// Body and provider exclude each other. Send looks at the provider first, so one left from an
// earlier call would be sent instead of this content.
void HttpAnswer::SetContent(std::string content, const std::string& contentType) {
    body = std::move(content);
    provider = nullptr;
    providedLength = 0;
    SetHeader("Content-Type", contentType);
}

// The length goes out as Content-Length before the first piece is asked for, so it must be known
// exactly by now.
void HttpAnswer::SetProvider(int64_t length, const std::string& contentType, Provider given) {
    body.clear();
    provider = std::move(given);
    providedLength = length;
    SetHeader("Content-Type", contentType);
}

const char* HttpReason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 303: return "See Other";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 421: return "Misdirected Request";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // A status without a case still goes out, with this phrase; give any newly used status its
        // own.
        default: return "Unknown";
    }
}

// Appends to request.headers, so `request` must come in empty. On a refusal it stays partly
// filled, and Answer relies on that: the method is stored before most checks, so that a refused
// HEAD still gets no body.
int ParseHttpRequest(const std::string& head, HttpRequest& request) {
    std::vector<std::string> lines;
    size_t at = 0;
    // The head was cut before its blank line, so its last line has no line end and leaves by the
    // break. A lone CR or LF does not split; it stays in its line, where the checks below refuse
    // it.
    while (at < head.size()) {
        const size_t end = head.find("\r\n", at);
        lines.push_back(head.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 2;
    }
    if (lines.empty() || lines.size() > kMostHeaders + 1) {
        return 400;
    }

    // METHOD SP target SP version, each piece whole and the spaces single.
    const std::string& first = lines[0];
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 bytes from 4 and the
    // version starts at 7. A target of no length is refused, so target[0] exists below; a third
    // space ends up in the version, which then matches neither.
    const size_t space = first.find(' ');
    const size_t second = space == std::string::npos ? std::string::npos : first.find(' ', space + 1);
    if (space == std::string::npos || second == std::string::npos || space == 0 || space > kMostMethod ||
        second == space + 1) {
        return 400;
    }
    request.method = first.substr(0, space);
    const std::string target = first.substr(space + 1, second - space - 1);
    const std::string version = first.substr(second + 1);
    if (!std::all_of(request.method.begin(), request.method.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) ||
        (version != "HTTP/1.1" && version != "HTTP/1.0") || target[0] != '/') {
        return 400;
    }
    // Printable ASCII alone: no byte of the path is ever decoded, so none can hide another.
    if (!std::all_of(target.begin(), target.end(), [](char c) { return c > ' ' && c < 127; })) {
        return 400;
    }
    const size_t question = target.find('?');
    request.path = target.substr(0, question);
    request.query = question == std::string::npos ? HttpFields() : ParseQuery(target.substr(question + 1));

    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t colon = line.find(':');
        // No name, a space before the colon, or a line folded onto the one before.
        if (colon == std::string::npos || colon == 0 ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                         [](char c) { return IsTokenByte(static_cast<unsigned char>(c)); })) {
            return 400;
        }
        std::string value = line.substr(colon + 1);
        const bool controlled = std::any_of(value.begin(), value.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < ' ' && byte != '\t') || byte == 127;
        });
        if (controlled) {
            return 400;
        }
        // A value of blanks alone has no first other character and becomes "".
        const size_t from = value.find_first_not_of(" \t");
        const size_t to = value.find_last_not_of(" \t");
        value = from == std::string::npos ? "" : value.substr(from, to - from + 1);
        std::string name = line.substr(0, colon);
        // Lower case here is what lets count, Header and the handler look names up by plain
        // comparison.
        std::transform(name.begin(), name.end(), name.begin(), Lower);
        request.headers.emplace_back(std::move(name), std::move(value));
    }

    const auto count = [&request](const std::string& name) {
        return std::count_if(request.headers.begin(), request.headers.end(),
                             [&name](const auto& header) { return header.first == name; });
    };
    // Two hosts or two lengths could be read either way, so neither is picked. A missing Host is
    // refused for HTTP/1.0 too.
    if (count("host") != 1 || count("content-length") > 1) {
        return 400;
    }
    if (count("content-length") == 1) {
        const std::string length = request.Header("content-length");
        // The digits are checked but never turned into a number, so no length is too long to
        // handle. An empty value or "+5" gets 400.
        if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) {
            return 400;
        }
        // A GET that announces "0" or "000" has no body and passes; "5" gets 413. Other methods
        // pass whatever they announce, so that the handler can answer them itself.
        if (length.find_first_not_of('0') != std::string::npos && (request.method == "GET" || request.method == "HEAD")) {
            return 413;
        }
    }
    if (count("transfer-encoding") > 0 && (request.method == "GET" || request.method == "HEAD")) {
        return 413;
    }
    return 0;
}

HttpServer::HttpServer(Handler handler, HttpFields defaults)
    : handler_(std::move(handler)), defaults_(std::move(defaults)) {}

// The detached threads use handler_, defaults_ and lock_ through `this`, so the members must stay
// until the last of them has left the list.
HttpServer::~HttpServer() {
    if (listener_ != kNoSocket) {
        PRXCloseSocket(listener_);
    }
    std::unique_lock<std::mutex> held(lock_);
    ended_.wait(held, [this] { return connections_.empty(); });
}

// port_ is handed over to be filled in, so that port() tells the real port after 0 was asked for.
bool HttpServer::Bind(int port) {
    listener_ = PRXListenOnLoopback(port, port_);
    return listener_ != kNoSocket;
}

// New connections are put at the end, so the first idle one found is the oldest. With 64 live, the
// next evicts one; with all 64 busy it is turned away. Eviction only sets a flag and waits for
// nothing: the evicted stay in the list and count toward the 128. One whose request completes just
// as it is chosen is still answered, since Answer looks at the flag only while reading the head
// and while draining.
bool HttpServer::TakeSlot(const std::shared_ptr<Connection>& state) {
    std::lock_guard<std::mutex> held(lock_);
    // Evicted ones leave within a slice; past twice the most, threads are not to be had for more.
    if (connections_.size() >= 2 * kMostConnections) {
        return false;
    }
    const auto live = std::count_if(connections_.begin(), connections_.end(),
                                    [](const auto& other) { return !other->evicted.load(); });
    if (live >= kMostConnections) {
        const auto oldestIdle = std::find_if(connections_.begin(), connections_.end(), [](const auto& other) {
            return !other->evicted.load() && other->idle.load();
        });
        if (oldestIdle == connections_.end()) {
            return false;
        }
        (*oldestIdle)->evicted.store(true);
    }
    connections_.push_back(state);
    return true;
}

bool HttpServer::Serve() {
    if (listener_ == kNoSocket) {
        return false;
    }
    for (;;) {
        bool lasting = false;
        const PRXSocket connection = PRXAcceptConnection(listener_, lasting);
        if (connection == kNoSocket) {
            if (lasting) {
                return false;
            }
            // Out of descriptors or memory for a moment: the connections being answered free some.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Shared by the list, the thread and `release`, so the flags outlive the connection's
        // place in the list.
        auto state = std::make_shared<Connection>();
        if (!TakeSlot(state)) {
            PRXCloseSocket(connection);
            continue;
        }
        // Once a slot is taken, this must run exactly once: at the thread's end, or below when no
        // thread could start. Without it the slot stays taken and the destructor waits forever.
        // Notifying under the lock keeps the destructor from seeing the list empty and destroying
        // ended_ while it is still being notified.
        const auto release = [this, state] {
            std::lock_guard<std::mutex> held(lock_);
            connections_.remove(state);
            ended_.notify_all();
        };
        try {
            std::thread([this, connection, state, release] {
                // Asked here, not before the slot, as some hosts take a while to tell; meanwhile
                // the connection may give way like any other that has sent nothing.
                if (PRXPeerOwner(connection) == PeerOwner::kAnotherUser) {
                    PRXCloseSocket(connection);
                } else {
                    Answer(connection, *state);
                }
                release();
            }).detach();
        } catch (const std::exception&) {
            // No thread to be had: this client is refused, the next may fare better.
            PRXCloseSocket(connection);
            release();
        }
    }
}

// Its state is in no list, so nothing ever evicts this connection.
void HttpServer::Answer(PRXSocket connection) {
    Connection state;
    Answer(connection, state);
}

void HttpServer::Answer(PRXSocket connection, Connection& state) {
    std::string received;
    size_t headEnd = std::string::npos;
    // 0 goes on to the handler, -1 closes without an answer, anything else is the status to refuse
    // with.
    int refused = 0;
    // One deadline for the whole head: a client that sends a byte at a time gains no time by it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadMilliseconds);
    char piece[4096];
    while (headEnd == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (state.evicted.load()) {
            refused = -1;
            break;
        }
        if (left.count() <= 0) {
            // A client that sent part of a head is told it was late; one that sent nothing has
            // asked nothing.
            refused = received.empty() ? -1 : 408;
            break;
        }
        // Waits in slices of at most 100 ms, so that an eviction is noticed soon; with 30 ms left
        // it waits only those.
        const long taken = PRXReceive(connection, piece, sizeof piece,
                                      static_cast<int>(std::min<int64_t>(left.count(), kSliceMilliseconds)));
        if (taken == kReceiveTimedOut) {
            continue;
        }
        if (taken <= 0) {
            // Gone, or broken: nothing to answer, or no one to read it.
            refused = -1;
            break;
        }
        const size_t before = received.size();
        received.append(piece, static_cast<size_t>(taken));
        // The blank line may be split between two pieces, so the search starts three bytes back:
        // with "\r\n\r" at the end of 100 bytes received, it starts at 97 and finds the end once
        // "\n" comes.
        headEnd = received.find("\r\n\r\n", before < 3 ? 0 : before - 3);
        if (headEnd == std::string::npos && received.size() > kMostHead) {
            refused = 431;
            break;
        }
        // Measured by the head's end, not by what was received, as the last piece may hold bytes
        // that follow the head.
        if (headEnd != std::string::npos && headEnd > kMostHead) {
            refused = 431;
        }
    }
    // From here TakeSlot passes this connection over, so an answer being made or sent is not cut
    // off for a newcomer.
    state.idle.store(false);
    HttpRequest request;
    HttpAnswer answer;
    if (refused == 0) {
        // Whatever came after the blank line is ignored: one request per connection.
        refused = ParseHttpRequest(received.substr(0, headEnd), request);
    }
    if (refused == 0) {
        // An exception that left this thread would end the whole program, so either kind becomes a
        // 500.
        try {
            handler_(request, answer);
        } catch (const std::exception& e) {
            answer = Refusal(500, std::string("cannot answer: ") + e.what());
        } catch (...) {
            answer = Refusal(500, "cannot answer: unknown failure");
        }
    } else if (refused == 400) {
        answer = Refusal(400, "a request this server cannot read");
    } else if (refused == 408) {
        answer = Refusal(408, "the request did not come in time");
    } else if (refused == 413) {
        answer = Refusal(413, "this server takes no request bodies");
    } else if (refused == 431) {
        answer = Refusal(431, "the request's head is too long");
    }
    if (refused >= 0) {
        Send(connection, request.method, answer);
    }
    // Done before draining, so that a client that has the whole answer can close, which ends the
    // drain early.
    PRXEndSending(connection);
    // Only lingering now, so it may be made to give way again; the loop below watches for that.
    state.idle.store(true);
    // Dropped unread, a request's remains would reset the connection, and the answer with it.
    size_t drained = 0;
    const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMilliseconds);
    while (drained < kMostDrained && !state.evicted.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(drainEnd - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        const long taken = PRXReceive(connection, piece, sizeof piece,
                                      static_cast<int>(std::min<int64_t>(left.count(), kSliceMilliseconds)));
        if (taken == kReceiveTimedOut) {
            continue;
        }
        if (taken <= 0) {
            break;
        }
        drained += static_cast<size_t>(taken);
    }
    // Every path through this method ends here, so neither the handler nor Send may close the
    // socket.
    PRXCloseSocket(connection);
}

void HttpServer::Send(PRXSocket connection, const std::string& method, HttpAnswer& answer) {
    const bool provided = static_cast<bool>(answer.provider);
    const int64_t length = provided ? answer.providedLength : static_cast<int64_t>(answer.body.size());
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + HttpReason(answer.status) + "\r\n";
    for (const HttpFields* fields : {&defaults_, &answer.headers}) {
        for (const auto& field : *fields) {
            head += field.first + ": " + field.second + "\r\n";
        }
    }
    // A 204 has no body by definition, and HTTP forbids it a length.
    if (answer.status != 204) {
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    // HEAD leaves after the headers, with the length GET would have; its provider is never called.
    if (!PRXSendAll(connection, head.data(), head.size(), kSendMilliseconds) || method == "HEAD" || answer.status == 204) {
        return;
    }
    if (!provided) {
        PRXSendAll(connection, answer.body.data(), answer.body.size(), kSendMilliseconds);
        return;
    }
    std::string piece;
    // Moves on by what was given, not by what was asked: after 600000 bytes of a 1 MiB request,
    // the next one starts at offset 600000. A length of 0 asks for nothing.
    for (int64_t offset = 0; offset < length;) {
        const int64_t most = std::min(kPiece, length - offset);
        piece.clear();
        bool given = false;
        // The status line has already gone out, so a failure can no longer become a 500; it can
        // only end the body early.
        try {
            given = answer.provider(offset, most, piece);
        } catch (const std::exception&) {
            given = false;
        }
        // A piece that is missing, or longer than asked, ends the answer short of its length.
        if (!given || piece.empty() || static_cast<int64_t>(piece.size()) > most ||
            !PRXSendAll(connection, piece.data(), piece.size(), kSendMilliseconds)) {
            return;
        }
        offset += static_cast<int64_t>(piece.size());
    }
}
