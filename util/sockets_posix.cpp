// The socket calls (sockets.h) on Linux, the BSDs and macOS: those of their own, and the steps the
// others are made of (sockets_host.h).
#include "util/sockets.h"
#include "util/sockets_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Descriptor(PRXSocket socket) { return static_cast<int>(socket); }

// Linux says so per call; elsewhere SIGPIPE is ignored by the program (host.h).
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

#ifdef __linux__
// One row of /proc/net/tcp or tcp6: the client's end of the connection has the peer's address as
// its own and ours as its remote one. Addresses are written as the kernel holds them, 32-bit
// words in hexadecimal in the machine's own order, then the port; so they are compared as words.
struct TableAddress {
    uint32_t words[4] = {0, 0, 0, 0};
    unsigned port = 0;
};

bool ParseTableAddress(const std::string& text, size_t wordCount, TableAddress& address) {
    if (text.size() != wordCount * 8 + 5 || text[wordCount * 8] != ':') {
        return false;
    }
    for (size_t i = 0; i < wordCount; ++i) {
        char* end = nullptr;
        const std::string word = text.substr(i * 8, 8);
        address.words[i] = static_cast<uint32_t>(std::strtoul(word.c_str(), &end, 16));
        if (end != word.c_str() + 8) {
            return false;
        }
    }
    char* end = nullptr;
    const std::string port = text.substr(wordCount * 8 + 1);
    address.port = static_cast<unsigned>(std::strtoul(port.c_str(), &end, 16));
    return end == port.c_str() + 4;
}

// The words of `address` as the table writes them: IPv4 as itself in tcp, IPv4 in IPv6 in tcp6.
TableAddress AsTableAddress(const sockaddr_in& address, bool sixTable) {
    TableAddress wanted;
    wanted.port = ntohs(address.sin_port);
    if (!sixTable) {
        wanted.words[0] = address.sin_addr.s_addr;
        return wanted;
    }
    unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    std::memcpy(mapped + 12, &address.sin_addr.s_addr, 4);
    std::memcpy(wanted.words, mapped, 16);
    return wanted;
}

// The kernel's order is the machine's own, but a program run by an emulator of another byte
// order reads a table its host's kernel wrote: the words are compared in either order.
bool SameAddress(const TableAddress& a, const TableAddress& b) {
    const auto swapped = [](uint32_t word) {
        return (word >> 24) | ((word >> 8) & 0xff00u) | ((word << 8) & 0xff0000u) | (word << 24);
    };
    return a.port == b.port && (std::equal(a.words, a.words + 4, b.words) ||
                                std::equal(a.words, a.words + 4, b.words,
                                           [&](uint32_t x, uint32_t y) { return x == swapped(y); }));
}

// The owner's uid in the row of `table` for the connection from `peer` to `own`: 1 found, 0 not
// there, -1 when the table cannot be read.
int FindOwnerInTable(const char* table, const sockaddr_in& peer, const sockaddr_in& own, unsigned long& uid) {
    std::ifstream rows(table);
    if (!rows) {
        return -1;
    }
    const bool six = std::strstr(table, "tcp6") != nullptr;
    const TableAddress from = AsTableAddress(peer, six);
    const TableAddress to = AsTableAddress(own, six);
    std::string line;
    std::getline(rows, line);  // the heading
    while (std::getline(rows, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long owner = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner)) {
            continue;
        }
        TableAddress localAddress;
        TableAddress remoteAddress;
        // A connection closed and waiting out its time (06) belongs to no one any more.
        if (state == "06" || !ParseTableAddress(local, six ? 4 : 1, localAddress) ||
            !ParseTableAddress(remote, six ? 4 : 1, remoteAddress)) {
            continue;
        }
        if (SameAddress(localAddress, from) && SameAddress(remoteAddress, to)) {
            uid = owner;
            return 1;
        }
    }
    return rows.bad() ? -1 : 0;
}
#endif

}  // namespace

namespace sockets_host {

PRXSocket OpenListener() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) {
        return kNoSocket;
    }
    // A port given again soon after an earlier run ended is still free to take.
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    return static_cast<PRXSocket>(listener);
}

bool BindToLoopback(PRXSocket listener, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return bind(Descriptor(listener), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool StartListening(PRXSocket listener, int waiting) { return listen(Descriptor(listener), waiting) == 0; }

int PortOf(PRXSocket socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    return ntohs(address.sin_port);
}

int WaitUntilReady(PRXSocket connection, bool reading, int milliseconds) {
    pollfd wanted{};
    wanted.fd = Descriptor(connection);
    wanted.events = reading ? POLLIN : POLLOUT;
    for (;;) {
        const int ready = poll(&wanted, 1, milliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;  // a signal the program goes on after; the wait starts over, which is short enough
        }
        return ready > 0 ? 1 : ready;
    }
}

long ReceiveSome(PRXSocket connection, char* into, size_t capacity) {
    for (;;) {
        const ssize_t taken = recv(Descriptor(connection), into, capacity, 0);
        if (taken < 0 && errno == EINTR) {
            continue;
        }
        return taken < 0 ? -1 : static_cast<long>(taken);
    }
}

long SendSome(PRXSocket connection, const char* bytes, size_t length) {
    const ssize_t sent = send(Descriptor(connection), bytes, length, kSendFlags);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return kSendAgain;
    }
    return sent < 0 ? -1 : static_cast<long>(sent);
}

}  // namespace sockets_host

PRXSocket PRXAcceptConnection(PRXSocket listener, bool& lasting) {
    const int connection = accept(Descriptor(listener), nullptr, nullptr);
    if (connection >= 0) {
        lasting = false;
        return static_cast<PRXSocket>(connection);
    }
    lasting = errno == EBADF || errno == EINVAL || errno == ENOTSOCK || errno == EOPNOTSUPP;
    return kNoSocket;
}

void PRXEndSending(PRXSocket connection) { shutdown(Descriptor(connection), SHUT_WR); }

void PRXCloseSocket(PRXSocket connection) { close(Descriptor(connection)); }

PeerOwner PRXPeerOwner(PRXSocket connection) {
#ifdef __linux__
    sockaddr_in peer{};
    sockaddr_in own{};
    socklen_t peerLength = sizeof peer;
    socklen_t ownLength = sizeof own;
    if (getpeername(Descriptor(connection), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        getsockname(Descriptor(connection), reinterpret_cast<sockaddr*>(&own), &ownLength) != 0) {
        return PeerOwner::kAnotherUser;  // gone already: no one to answer
    }
    if (peer.sin_family != AF_INET || own.sin_family != AF_INET) {
        return PeerOwner::kUntold;
    }
    // A client's IPv6 socket reaches 127.0.0.1 as ::ffff:127.0.0.1, and is listed in tcp6.
    bool readable = false;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        unsigned long uid = 0;
        const int found = FindOwnerInTable(table, peer, own, uid);
        if (found > 0) {
            return uid == static_cast<unsigned long>(geteuid()) ? PeerOwner::kThisUser : PeerOwner::kAnotherUser;
        }
        readable = readable || found == 0;
    }
    return readable ? PeerOwner::kAnotherUser : PeerOwner::kUntold;
#else
    (void)connection;
    return PeerOwner::kUntold;
#endif
}
