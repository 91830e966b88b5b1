/*
 * Decides whether a request may be answered and, if so, turns it into calls on the views and an
 * answer. HttpServer calls the handler made in the constructor from its connection threads; the
 * handler runs Admits first, and Answer only when that agrees. The threads share the tickets,
 * guarded by ticketsLock_, and firstVisit_, which has no lock and so must be set before Serve.
 * Bind comes before Address and Serve, since the address and the Host check both use the port.
 */
#include "tools/browse/server.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "tools/browse/http.h"
#include "tools/browse/pages.h"
#include "tools/browse/routes.h"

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

// An empty document is the views' way to say that a name or number is unknown. Otherwise the
// status stays as the caller set it, which the 409 for bytes relies on.
void SendJson(HttpAnswer& answer, const std::optional<Json>& document) {
    if (!document) {
        Say(answer, 404, "prx browse: no such archive or folder here");
        return;
    }
    // Text that is not valid UTF-8 would make dump throw; with `replace` such bytes become
    // replacement characters and the rest is still shown.
    answer.SetContent(document->dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void SendPage(HttpAnswer& answer, const PageFile& file) {
    answer.SetContent(std::string(reinterpret_cast<const char*>(file.bytes), file.size), file.contentType);
}

// Anything but 1 to 18 digits counts as not given, "-1" included. Eighteen digits always fit 64
// bits, so stoll cannot throw.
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

// The resource's index (index=), 1 to 2^31 - 1; 0, which names none, when it is not such a number.
int ResourceIndex(const HttpRequest& request) {
    const int64_t index = Parameter(request, "index", 0);
    return index >= 1 && index <= INT32_MAX ? static_cast<int>(index) : 0;
}

// Compared in a time that does not tell how much of a guess was right.
bool SameSecret(const std::string& given, const std::string& secret) {
    // Gives away the length alone. A missing header reads as "" and fails here.
    if (given.size() != secret.size()) {
        return false;
    }
    // Collects the differences of all bytes and stops at none, so the loop takes as long for a
    // wrong first byte as for a wrong last one.
    unsigned char differ = 0;
    for (size_t i = 0; i < given.size(); ++i) {
        differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return differ == 0;
}

// A page's own file name: letters, then .js or .css.
bool IsStaticName(const std::string& name) {
    // Splits at the first dot: "app.js" passes, "a.b.js" has the kind "b.js" and fails, and no
    // name with a '/' can pass.
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos) {
        return false;
    }
    const std::string kind = name.substr(dot + 1);
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](char c) { return c >= 'a' && c <= 'z'; }) &&
           (kind == "js" || kind == "css");
}

// How long a download's ticket lasts, and how many may wait at once.
constexpr auto kTicketLife = std::chrono::seconds(60);
constexpr size_t kMostTickets = 64;

}  // namespace

std::string MakeToken() {
    std::random_device source;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    // Eight draws of 16 bits, each written as four hex digits from the lowest up (0x1a2b gives
    // "b2a1"): 32 digits, 128 bits.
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
              // When it refuses, Admits has already filled in the answer.
              if (!Admits(request, answer)) {
                  return;
              }
              try {
                  Answer(request, answer);
              } catch (const std::exception& e) {
                  // Starts over, so that a header or provider set before the failure does not go
                  // out with the 500.
                  answer = HttpAnswer();
                  Say(answer, 500, std::string("prx browse: cannot answer: ") + e.what());
              }
              // Gives a text to an answer that only had its status set, such as the 404 at the end
              // of Answer; the empty 204s are below 400 and stay empty.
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

// The checks run from the host to the method, the calling site and last the ticket or token, so a
// request refused early neither spends a ticket nor counts as a visit.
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
    const std::string& path = request.path;
    const std::string origin = request.Header("origin");
    const std::string site = request.Header("sec-fetch-site");
    // The shell may be opened from the page prx browse wrote to send the browser here, or from a
    // link anywhere: it holds nothing, and asks for everything with the token it keeps.
    std::vector<int> numbers;
    const Route route = FindRoute(path, numbers);
    // Only a navigation of a whole tab or window counts: a frame has another destination. It lifts
    // the Sec-Fetch-Site test alone, not the one on Origin.
    const bool pageOfItsOwn =
        IsPage(route) && request.Header("sec-fetch-mode") == "navigate" && request.Header("sec-fetch-dest") == "document";
    // Many plain GETs carry no Origin, so an absent one passes; "null" does not.
    const bool ownOrigin = origin.empty() || origin == "http://" + host;
    if (!ownOrigin || (!pageOfItsOwn && !site.empty() && site != "same-origin" && site != "none")) {
        Say(answer, 403, "prx browse: refused, the request comes from another site");
        return false;
    }
    // The ticket is spent here, before Answer looks the archive up, so a HEAD or a download that
    // then fails uses it up too.
    if (route == Route::kDownload) {
        if (!SpendTicket(request.Parameter("ticket"), request.Parameter("a"), ResourceIndex(request))) {
            Say(answer, 403, "prx browse: no ticket for this download: ask for it from its page");
            return false;
        }
        return true;
    }
    if (path.compare(0, std::strlen(kQuestions), kQuestions) != 0) {
        return true;  // the shell, its script and style, and whatever is not here
    }
    if (!SameSecret(request.Header("x-prx-token"), token_)) {
        Say(answer, 403, "prx browse: no token: open the address prx browse printed");
        return false;
    }
    // Reached only with the right token. When several first questions come at once, one thread
    // makes the call and the others wait for it to end.
    if (firstVisit_) {
        std::call_once(visited_, firstVisit_);
    }
    return true;
}

// Drops expired tickets first; if 64 are still left, the one that ends soonest goes, which is the
// oldest since all last equally long. So at most 64 are ever kept.
std::string BrowseServer::NewTicket(const std::string& archive, int index) const {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> held(ticketsLock_);
    for (auto at = tickets_.begin(); at != tickets_.end();) {
        at = at->second.until < now ? tickets_.erase(at) : std::next(at);
    }
    if (tickets_.size() >= kMostTickets) {
        tickets_.erase(std::min_element(tickets_.begin(), tickets_.end(), [](const auto& a, const auto& b) {
            return a.second.until < b.second.until;
        }));
    }
    const std::string ticket = MakeToken();
    tickets_[ticket] = Ticket{archive, index, now + kTicketLife};
    return ticket;
}

bool BrowseServer::SpendTicket(const std::string& ticket, const std::string& archive, int index) const {
    std::lock_guard<std::mutex> held(ticketsLock_);
    const auto found = tickets_.find(ticket);
    if (found == tickets_.end()) {
        return false;
    }
    // Copied because erasing ends what `found` points to. Erasing before the comparison makes a
    // ticket good for one try: asked for with the wrong archive or index, it is gone as well.
    const Ticket given = found->second;
    tickets_.erase(found);
    return given.archive == archive && given.index == index && std::chrono::steady_clock::now() <= given.until;
}

// Read by the connection threads without a lock, so call this before Serve.
void BrowseServer::OnFirstVisit(std::function<void()> call) { firstVisit_ = std::move(call); }

void BrowseServer::Answer(const HttpRequest& request, HttpAnswer& answer) const {
    const std::string& path = request.path;
    std::vector<int> n;
    const Route route = FindRoute(path, n);
    // The archive's name is only ever looked up in the catalog, never opened as given.
    const std::string archive = request.Parameter("a");
    const int index = ResourceIndex(request);
    // Every page is the one shell, which reads its address and asks for its document.
    if (IsPage(route)) {
        // index.html must be among the built-in files: the pointer is used as it comes.
        SendPage(answer, *FindPageFile("index.html"));
        return;
    }
    // Browsers ask for an icon by themselves; there is none, and that is no failure.
    if (path == "/favicon.ico") {
        answer.status = 204;
        return;
    }
    const std::string staticFolder = "/static/";
    // A name of another form falls through to the 404 at the end.
    if (path.compare(0, staticFolder.size(), staticFolder) == 0 && IsStaticName(path.substr(staticFolder.size()))) {
        // The table of addresses, given to the script from where the server keeps it.
        if (path.substr(staticFolder.size()) == "routes.js") {
            answer.SetContent(RoutesScript(), "text/javascript; charset=utf-8");
            return;
        }
        const PageFile* file = FindPageFile(path.substr(staticFolder.size()));
        if (file == nullptr) {
            Say(answer, 404, "prx browse: no such file");
            return;
        }
        SendPage(answer, *file);
        return;
    }
    if (route == Route::kToken) {
        // Admits has compared the token by now, so arriving here is the whole answer.
        answer.status = 204;  // the token is the right one: the page may keep it
    } else if (route == Route::kTicket) {
        SendJson(answer, Json{{"ticket", NewTicket(archive, index)}});
    } else if (route == Route::kOverview) {
        SendJson(answer, views_.Overview());
    } else if (route == Route::kFolderDocument) {
        // FindRoute has put in one number for each '#' of the shape, so n[0] is there, and n[1]
        // for a comparison. Whether such a folder exists is for the view to say.
        SendJson(answer, views_.Folder(n[0]));
    } else if (route == Route::kArchiveDocument) {
        // What the request leaves out keeps TableQuery's own default; an order other than "down"
        // means ascending.
        TableQuery query;
        query.selection = request.Parameter("select");
        if (request.HasParameter("sort")) query.sortBy = request.Parameter("sort");
        query.descending = request.Parameter("order") == "down";
        query.first = Parameter(request, "first", 0);
        query.count = Parameter(request, "count", query.count);
        SendJson(answer, views_.Table(archive, query));
    } else if (route == Route::kResourceDocument) {
        SendJson(answer, views_.Resource(archive, index));
    } else if (route == Route::kBytes) {
        // One page of a resource's bytes, read where they lie: a resource of any size opens at once.
        const auto bytes = views_.Bytes(archive, index, Parameter(request, "at", 0), Parameter(request, "length", 4096));
        // Two layers: an empty optional is an unknown archive and gives 404, while a failed result
        // inside it is a resource that cannot be read and gives 409 with the reason. Downloads
        // below are told apart the same way.
        if (!bytes) {
            SendJson(answer, std::nullopt);
        } else if (!*bytes) {
            answer.status = 409;
            SendJson(answer, Json{{"error", bytes->error().Text()}});
        } else {
            answer.SetContent(bytes->value(), "application/octet-stream");
        }
    } else if (route == Route::kDiffDocument) {
        SendJson(answer, views_.Diff(archive, request.Parameter("b"), Parameter(request, "first", 0),
                                     Parameter(request, "count", 100)));
    } else if (route == Route::kFindDocument) {
        SendJson(answer, views_.Search(request.Parameter("select"), request.Parameter("data"), Parameter(request, "first", 0),
                                       Parameter(request, "count", 100)));
    } else if (route == Route::kCompareDocument) {
        SendJson(answer, views_.CompareFolders(n[0], n[1]));
    } else if (route == Route::kDownload) {
        const auto download = views_.Downloading(archive, index);
        if (!download) {
            SendJson(answer, std::nullopt);
            return;
        }
        if (!*download) {
            Say(answer, 409, "prx browse: " + download->error().Text());
            return;
        }
        // The provider runs in HttpServer::Send, after this method has returned, so it must share
        // ownership of the download. A shared pointer also lets std::function copy the lambda.
        auto given = std::make_shared<Download>(download->value());
        // The name is extract's, made of letters, digits, '-', '_' and '.': nothing to quote.
        answer.SetHeader("Content-Disposition", "attachment; filename=\"" + given->fileName + "\"");
        answer.SetProvider(given->length, "application/octet-stream",
                           [given](int64_t offset, int64_t most, std::string& piece) {
                               // Sized to what was asked so that ReadPart can write into it, then
                               // cut to what was read, as the piece's size is what Send counts.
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

// Browsers keep what follows '#' to themselves, so the token is in no request line; requests carry
// it in the x-prx-token header instead. Before Bind the port would be 0.
std::string BrowseServer::Address() const {
    return "http://" + std::string(kLoopback) + ":" + std::to_string(http_->port()) + "/#token=" + token_;
}

bool BrowseServer::Serve() { return http_->Serve(); }
