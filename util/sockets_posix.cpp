// The socket calls (sockets.h) on Linux, the BSDs and macOS.
#include "util/sockets.h"

#include <cerrno>
#include <cstring>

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

bool WaitFor(int descriptor, short events, int milliseconds) {
    pollfd wanted{};
    wanted.fd = descriptor;
    wanted.events = events;
    for (;;) {
        const int ready = poll(&wanted, 1, milliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;  // a signal the program goes on after; the wait starts over, which is short enough
        }
        return ready > 0;
    }
}

}  // namespace

PRXSocket PRXListenOnLoopback(int port, int& boundPort) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) {
        return kNoSocket;
    }
    // A port given again soon after an earlier run ended is still free to take.
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (port < 0 || port > 65535 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return kNoSocket;
    }
    boundPort = ntohs(address.sin_port);
    return static_cast<PRXSocket>(listener);
}

PRXSocket PRXAcceptConnection(PRXSocket listener, bool& lasting) {
    const int connection = accept(Descriptor(listener), nullptr, nullptr);
    if (connection >= 0) {
        lasting = false;
        return static_cast<PRXSocket>(connection);
    }
    lasting = errno == EBADF || errno == EINVAL || errno == ENOTSOCK || errno == EOPNOTSUPP;
    return kNoSocket;
}

long PRXReceive(PRXSocket connection, char* into, size_t capacity, int milliseconds) {
    if (!WaitFor(Descriptor(connection), POLLIN, milliseconds)) {
        return -1;
    }
    for (;;) {
        const ssize_t taken = recv(Descriptor(connection), into, capacity, 0);
        if (taken < 0 && errno == EINTR) {
            continue;
        }
        return taken < 0 ? -1 : static_cast<long>(taken);
    }
}

bool PRXSendAll(PRXSocket connection, const char* bytes, size_t length, int milliseconds) {
    while (length > 0) {
        if (!WaitFor(Descriptor(connection), POLLOUT, milliseconds)) {
            return false;
        }
        const ssize_t sent = send(Descriptor(connection), bytes, length, kSendFlags);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

void PRXEndSending(PRXSocket connection) { shutdown(Descriptor(connection), SHUT_WR); }

void PRXCloseSocket(PRXSocket connection) { close(Descriptor(connection)); }
