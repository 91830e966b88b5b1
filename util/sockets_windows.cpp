// The socket calls (sockets.h) on Windows, through Winsock.
#include "util/sockets.h"

#include <mutex>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

SOCKET Handle(PRXSocket socket) { return static_cast<SOCKET>(socket); }

// Winsock is started once for the program, before its first socket, and left running to its end.
bool Started() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

bool WaitFor(SOCKET socket, bool reading, int milliseconds) {
    WSAPOLLFD wanted{};
    wanted.fd = socket;
    wanted.events = reading ? POLLRDNORM : POLLWRNORM;
    return WSAPoll(&wanted, 1, milliseconds) > 0;
}

}  // namespace

PRXSocket PRXListenOnLoopback(int port, int& boundPort) {
    if (!Started()) {
        return kNoSocket;
    }
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        return kNoSocket;
    }
    // No other program may take the same port beside this one, as Windows otherwise allows.
    const BOOL exclusive = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (port < 0 || port > 65535 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        return kNoSocket;
    }
    boundPort = ntohs(address.sin_port);
    return static_cast<PRXSocket>(listener);
}

PRXSocket PRXAcceptConnection(PRXSocket listener, bool& lasting) {
    const SOCKET connection = accept(Handle(listener), nullptr, nullptr);
    if (connection != INVALID_SOCKET) {
        lasting = false;
        return static_cast<PRXSocket>(connection);
    }
    const int why = WSAGetLastError();
    lasting = why == WSAENOTSOCK || why == WSAEINVAL || why == WSANOTINITIALISED || why == WSAEOPNOTSUPP;
    return kNoSocket;
}

long PRXReceive(PRXSocket connection, char* into, size_t capacity, int milliseconds) {
    if (!WaitFor(Handle(connection), true, milliseconds)) {
        return -1;
    }
    const int wanted = capacity > 1 << 30 ? 1 << 30 : static_cast<int>(capacity);
    const int taken = recv(Handle(connection), into, wanted, 0);
    return taken == SOCKET_ERROR ? -1 : taken;
}

bool PRXSendAll(PRXSocket connection, const char* bytes, size_t length, int milliseconds) {
    while (length > 0) {
        if (!WaitFor(Handle(connection), false, milliseconds)) {
            return false;
        }
        const int piece = length > 1 << 30 ? 1 << 30 : static_cast<int>(length);
        const int sent = send(Handle(connection), bytes, piece, 0);
        if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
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

void PRXEndSending(PRXSocket connection) { shutdown(Handle(connection), SD_SEND); }

void PRXCloseSocket(PRXSocket connection) { closesocket(Handle(connection)); }
