#include "tools/browse/server.h"

#include <httplib.h>

#include <random>

#include "tools/browse/pages.h"

namespace {

constexpr char kLoopback[] = "127.0.0.1";
// The page may run its own script and style alone; it may ask this server and nothing else.
constexpr char kContentPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr int64_t kDownloadPiece = 1 << 20;

void Say(httplib::Response& answer, int status, const std::string& text) {
    answer.status = status;
    answer.set_content(text + "\n", "text/plain; charset=utf-8");
}

void SendJson(httplib::Response& answer, const std::optional<Json>& document) {
    if (!document) {
        Say(answer, 404, "prx browse: no such archive or folder here");
        return;
    }
    answer.set_content(document->dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

// Only the digits the routes allow, so never more than fit.
int Number(const httplib::Request& request, size_t match) { return std::stoi(request.matches[match].str()); }

int64_t Parameter(const httplib::Request& request, const char* name, int64_t otherwise) {
    if (!request.has_param(name)) {
        return otherwise;
    }
    const std::string text = request.get_param_value(name);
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

}  // namespace

struct BrowseServer::Routes {
    httplib::Server server;
};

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
    : views_(views), token_(std::move(token)), routes_(std::make_unique<Routes>()) {
    httplib::Server& server = routes_->server;
    server.set_default_headers({{"Content-Security-Policy", kContentPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cross-Origin-Resource-Policy", "same-origin"},
                                {"Cache-Control", "no-store"}});
    server.set_payload_max_length(0);

    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& answer) {
        using Outcome = httplib::Server::HandlerResponse;
        const std::string port = std::to_string(port_);
        const std::string host = request.get_header_value("Host");
        if (host != std::string(kLoopback) + ":" + port && host != "localhost:" + port) {
            Say(answer, 421, "prx browse: this server answers to 127.0.0.1:" + port + " alone");
            return Outcome::Handled;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            answer.set_header("Allow", "GET, HEAD");
            Say(answer, 405, "prx browse only shows: nothing here can be changed");
            return Outcome::Handled;
        }
        const std::string origin = request.get_header_value("Origin");
        const std::string site = request.get_header_value("Sec-Fetch-Site");
        const bool ownOrigin = origin.empty() || origin == "http://" + host;
        if (!ownOrigin || (!site.empty() && site != "same-origin" && site != "none")) {
            Say(answer, 403, "prx browse: refused, the request comes from another site");
            return Outcome::Handled;
        }
        const std::string cookie = "prx_browse_" + port;
        if (request.has_param("token")) {
            if (!SameSecret(request.get_param_value("token"), token_)) {
                Say(answer, 403, "prx browse: wrong token: open the address prx browse printed");
                return Outcome::Handled;
            }
            // The cookie carries the token from now on, and the address in the browser is left
            // without it.
            answer.set_header("Set-Cookie", cookie + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
            answer.set_redirect(IsPlainPath(request.path) ? request.path : "/", 303);
            return Outcome::Handled;
        }
        if (!SameSecret(CookieValue(request.get_header_value("Cookie"), cookie), token_)) {
            Say(answer, 403, "prx browse: no token: open the address prx browse printed");
            return Outcome::Handled;
        }
        return Outcome::Unhandled;
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& answer, std::exception_ptr failure) {
        std::string what = "unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        Say(answer, 500, "prx browse: cannot answer: " + what);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& answer) {
        if (answer.body.empty()) {
            Say(answer, answer.status, "prx browse: nothing here (" + std::to_string(answer.status) + ")");
        }
    });

    // Every page is the one shell, which reads its address and asks for its document.
    const auto page = [](const httplib::Request&, httplib::Response& answer) {
        const PageFile* shell = FindPageFile("index.html");
        answer.set_content(reinterpret_cast<const char*>(shell->bytes), shell->size, shell->contentType);
    };
    for (const char* path : {"/", R"(/folder/\d{1,9})", R"(/archive/\d{1,9})", R"(/archive/\d{1,9}/resource/\d{1,9})",
                             R"(/diff/\d{1,9}/\d{1,9})"}) {
        server.Get(path, page);
    }
    // Browsers ask for an icon by themselves; there is none, and that is no failure.
    server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& answer) { answer.status = 204; });
    server.Get(R"(/static/([a-z]+\.(js|css)))", [](const httplib::Request& request, httplib::Response& answer) {
        const PageFile* file = FindPageFile(request.matches[1].str());
        if (file == nullptr) {
            Say(answer, 404, "prx browse: no such file");
            return;
        }
        answer.set_content(reinterpret_cast<const char*>(file->bytes), file->size, file->contentType);
    });

    server.Get("/api/overview", [this](const httplib::Request&, httplib::Response& answer) {
        SendJson(answer, views_.Overview());
    });
    server.Get(R"(/api/folder/(\d{1,9}))", [this](const httplib::Request& request, httplib::Response& answer) {
        SendJson(answer, views_.Folder(Number(request, 1)));
    });
    server.Get(R"(/api/archive/(\d{1,9}))", [this](const httplib::Request& request, httplib::Response& answer) {
        TableQuery query;
        query.selection = request.get_param_value("select");
        if (request.has_param("sort")) query.sortBy = request.get_param_value("sort");
        query.descending = request.get_param_value("order") == "down";
        query.first = Parameter(request, "first", 0);
        query.count = Parameter(request, "count", query.count);
        SendJson(answer, views_.Table(Number(request, 1), query));
    });
    server.Get(R"(/api/archive/(\d{1,9})/resource/(\d{1,9}))",
               [this](const httplib::Request& request, httplib::Response& answer) {
                   SendJson(answer, views_.Resource(Number(request, 1), Number(request, 2)));
               });
    // One page of a resource's bytes, read where they lie: a resource of any size opens at once.
    server.Get(R"(/api/archive/(\d{1,9})/resource/(\d{1,9})/bytes)",
               [this](const httplib::Request& request, httplib::Response& answer) {
                   const auto bytes = views_.Bytes(Number(request, 1), Number(request, 2), Parameter(request, "at", 0),
                                                   Parameter(request, "length", 4096));
                   if (!bytes) {
                       SendJson(answer, std::nullopt);
                   } else if (!*bytes) {
                       answer.status = 409;
                       SendJson(answer, Json{{"error", bytes->error().Text()}});
                   } else {
                       answer.set_content(bytes->value(), "application/octet-stream");
                   }
               });
    server.Get(R"(/api/diff/(\d{1,9})/(\d{1,9}))", [this](const httplib::Request& request, httplib::Response& answer) {
        SendJson(answer, views_.Diff(Number(request, 1), Number(request, 2)));
    });
    server.Get(R"(/download/(\d{1,9})/(\d{1,9}))", [this](const httplib::Request& request, httplib::Response& answer) {
        const auto download = views_.Downloading(Number(request, 1), Number(request, 2));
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
        answer.set_header("Content-Disposition", "attachment; filename=\"" + given->fileName + "\"");
        answer.set_content_provider(
            static_cast<size_t>(given->length), "application/octet-stream",
            [given](size_t offset, size_t length, httplib::DataSink& sink) {
                std::string piece(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), kDownloadPiece)), '\0');
                const prx::Result<int64_t> read =
                    given->archive.ReadPart(given->index, static_cast<int64_t>(offset), piece.data(),
                                            static_cast<int64_t>(piece.size()));
                // A failure mid-way cuts the answer short, so the browser tells the download failed.
                return read && *read > 0 && sink.write(piece.data(), static_cast<size_t>(*read));
            });
    });
}

BrowseServer::~BrowseServer() = default;

bool BrowseServer::Bind(int port) {
    httplib::Server& server = routes_->server;
    if (port == 0) {
        port_ = server.bind_to_any_port(kLoopback);
        return port_ > 0;
    }
    port_ = port;
    return server.bind_to_port(kLoopback, port);
}

std::string BrowseServer::Address() const {
    return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/?token=" + token_;
}

bool BrowseServer::Serve() { return routes_->server.listen_after_bind(); }
