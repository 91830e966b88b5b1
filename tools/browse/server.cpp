#include "tools/browse/server.h"

#include <algorithm>
#include <random>

#include "tools/browse/http.h"
#include "tools/browse/pages.h"

namespace {

constexpr char kLoopback[] = "127.0.0.1";
// The page may run its own script and style alone; it may ask this server and nothing else.
constexpr char kContentPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void Say(HttpAnswer& answer, int status, const std::string& text) {
    answer.status = status;
    answer.SetContent(text + "\n", "text/plain; charset=utf-8");
}

void SendJson(HttpAnswer& answer, const std::optional<Json>& document) {
    if (!document) {
        Say(answer, 404, "prx browse: no such archive or folder here");
        return;
    }
    answer.SetContent(document->dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void SendPage(HttpAnswer& answer, const PageFile& file) {
    answer.SetContent(std::string(reinterpret_cast<const char*>(file.bytes), file.size), file.contentType);
}

// Whether `path` has the route's shape, every '#' of it one to nine digits, which it adds to
// `numbers`: nothing else of a path is ever taken, so no name from a request reaches a file.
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
        const size_t digits = std::min(path.find_first_not_of("0123456789", at), path.size()) - at;
        if (digits < 1 || digits > 9) {
            return false;
        }
        numbers.push_back(std::stoi(path.substr(at, digits)));
        at += digits;
    }
    return at == path.size();
}

int64_t Parameter(const HttpRequest& request, const char* name, int64_t otherwise) {
    if (!request.HasParameter(name)) {
        return otherwise;
    }
    const std::string text = request.Parameter(name);
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return otherwise;
    }
    return std::stoll(text);
}

// Compared in a time that does not tell how much of a guess was right.
bool SameSecret(const std::string& given, const std::string& secret) {
    if (given.size() != secret.size()) {
        return false;
    }
    unsigned char differ = 0;
    for (size_t i = 0; i < given.size(); ++i) {
        differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return differ == 0;
}

std::string CookieValue(const std::string& header, const std::string& name) {
    size_t at = 0;
    while (at < header.size()) {
        const size_t end = std::min(header.find(';', at), header.size());
        std::string pair = header.substr(at, end - at);
        pair.erase(0, pair.find_first_not_of(' '));
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return "";
}

// A path that can go into a Location header as it stands: one of the pages' own, never a header
// of its own nor an address elsewhere.
bool IsPlainPath(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.compare(0, 2, "//") == 0) {
        return false;
    }
    for (const char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// A page's own file name: letters, then .js or .css.
bool IsStaticName(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos) {
        return false;
    }
    const std::string kind = name.substr(dot + 1);
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](char c) { return c >= 'a' && c <= 'z'; }) &&
           (kind == "js" || kind == "css");
}

}  // namespace

std::string MakeToken() {
    std::random_device source;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        const unsigned value = source();
        for (int shift = 0; shift < 16; shift += 4) {
            token += digits[(value >> shift) & 15];
        }
    }
    return token;
}

BrowseServer::BrowseServer(const Views& views, std::string token)
    : views_(views),
      token_(std::move(token)),
      http_(std::make_unique<HttpServer>(
          [this](const HttpRequest& request, HttpAnswer& answer) {
              if (!Admits(request, answer)) {
                  return;
              }
              try {
                  Route(request, answer);
              } catch (const std::exception& e) {
                  answer = HttpAnswer();
                  Say(answer, 500, std::string("prx browse: cannot answer: ") + e.what());
              }
              if (answer.status >= 400 && answer.body.empty() && !answer.provider) {
                  Say(answer, answer.status, "prx browse: nothing here (" + std::to_string(answer.status) + ")");
              }
          },
          HttpFields{{"Content-Security-Policy", kContentPolicy},
                     {"X-Content-Type-Options", "nosniff"},
                     {"X-Frame-Options", "DENY"},
                     {"Referrer-Policy", "no-referrer"},
                     {"Cross-Origin-Resource-Policy", "same-origin"},
                     {"Cache-Control", "no-store"}})) {}

BrowseServer::~BrowseServer() = default;

bool BrowseServer::Admits(const HttpRequest& request, HttpAnswer& answer) const {
    const std::string port = std::to_string(http_->port());
    const std::string host = request.Header("host");
    if (host != std::string(kLoopback) + ":" + port && host != "localhost:" + port) {
        Say(answer, 421, "prx browse: this server answers to 127.0.0.1:" + port + " alone");
        return false;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        answer.SetHeader("Allow", "GET, HEAD");
        Say(answer, 405, "prx browse only shows: nothing here can be changed");
        return false;
    }
    const std::string origin = request.Header("origin");
    const std::string site = request.Header("sec-fetch-site");
    const bool ownOrigin = origin.empty() || origin == "http://" + host;
    if (!ownOrigin || (!site.empty() && site != "same-origin" && site != "none")) {
        Say(answer, 403, "prx browse: refused, the request comes from another site");
        return false;
    }
    const std::string cookie = "prx_browse_" + port;
    if (request.HasParameter("token")) {
        if (!SameSecret(request.Parameter("token"), token_)) {
            Say(answer, 403, "prx browse: wrong token: open the address prx browse printed");
            return false;
        }
        // The cookie carries the token from now on, and the address in the browser is left
        // without it.
        answer.SetHeader("Set-Cookie", cookie + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
        answer.SetHeader("Location", IsPlainPath(request.path) ? request.path : "/");
        answer.status = 303;
        return false;
    }
    if (!SameSecret(CookieValue(request.Header("cookie"), cookie), token_)) {
        Say(answer, 403, "prx browse: no token: open the address prx browse printed");
        return false;
    }
    return true;
}

void BrowseServer::Route(const HttpRequest& request, HttpAnswer& answer) const {
    const std::string& path = request.path;
    std::vector<int> n;
    // Every page is the one shell, which reads its address and asks for its document.
    for (const char* shape : {"/", "/folder/#", "/archive/#", "/archive/#/resource/#", "/diff/#/#"}) {
        if (Matches(path, shape, n)) {
            SendPage(answer, *FindPageFile("index.html"));
            return;
        }
    }
    // Browsers ask for an icon by themselves; there is none, and that is no failure.
    if (path == "/favicon.ico") {
        answer.status = 204;
        return;
    }
    const std::string staticFolder = "/static/";
    if (path.compare(0, staticFolder.size(), staticFolder) == 0 && IsStaticName(path.substr(staticFolder.size()))) {
        const PageFile* file = FindPageFile(path.substr(staticFolder.size()));
        if (file == nullptr) {
            Say(answer, 404, "prx browse: no such file");
            return;
        }
        SendPage(answer, *file);
        return;
    }
    if (path == "/api/overview") {
        SendJson(answer, views_.Overview());
    } else if (Matches(path, "/api/folder/#", n)) {
        SendJson(answer, views_.Folder(n[0]));
    } else if (Matches(path, "/api/archive/#", n)) {
        TableQuery query;
        query.selection = request.Parameter("select");
        if (request.HasParameter("sort")) query.sortBy = request.Parameter("sort");
        query.descending = request.Parameter("order") == "down";
        query.first = Parameter(request, "first", 0);
        query.count = Parameter(request, "count", query.count);
        SendJson(answer, views_.Table(n[0], query));
    } else if (Matches(path, "/api/archive/#/resource/#", n)) {
        SendJson(answer, views_.Resource(n[0], n[1]));
    } else if (Matches(path, "/api/archive/#/resource/#/bytes", n)) {
        // One page of a resource's bytes, read where they lie: a resource of any size opens at once.
        const auto bytes = views_.Bytes(n[0], n[1], Parameter(request, "at", 0), Parameter(request, "length", 4096));
        if (!bytes) {
            SendJson(answer, std::nullopt);
        } else if (!*bytes) {
            answer.status = 409;
            SendJson(answer, Json{{"error", bytes->error().Text()}});
        } else {
            answer.SetContent(bytes->value(), "application/octet-stream");
        }
    } else if (Matches(path, "/api/diff/#/#", n)) {
        SendJson(answer, views_.Diff(n[0], n[1]));
    } else if (Matches(path, "/download/#/#", n)) {
        const auto download = views_.Downloading(n[0], n[1]);
        if (!download) {
            SendJson(answer, std::nullopt);
            return;
        }
        if (!*download) {
            Say(answer, 409, "prx browse: " + download->error().Text());
            return;
        }
        auto given = std::make_shared<Download>(download->value());
        // The name is extract's, made of letters, digits, '-', '_' and '.': nothing to quote.
        answer.SetHeader("Content-Disposition", "attachment; filename=\"" + given->fileName + "\"");
        answer.SetProvider(given->length, "application/octet-stream",
                           [given](int64_t offset, int64_t most, std::string& piece) {
                               piece.resize(static_cast<size_t>(most));
                               const prx::Result<int64_t> read =
                                   given->archive.ReadPart(given->index, offset, piece.data(), most);
                               // A failure mid-way cuts the answer short, so the browser tells the
                               // download failed.
                               if (!read || *read <= 0 || *read > most) {
                                   return false;
                               }
                               piece.resize(static_cast<size_t>(*read));
                               return true;
                           });
    } else {
        answer.status = 404;
    }
}

bool BrowseServer::Bind(int port) { return http_->Bind(port); }

int BrowseServer::port() const { return http_->port(); }

std::string BrowseServer::Address() const {
    return "http://" + std::string(kLoopback) + ":" + std::to_string(http_->port()) + "/?token=" + token_;
}

bool BrowseServer::Serve() { return http_->Serve(); }
