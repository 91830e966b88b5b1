// The socket calls (sockets.h) that are the same steps on every host, over the host's own
// (sockets_host.h).
#include "util/sockets.h"

#include "util/sockets_host.h"

namespace {

// How many connections may wait to be taken: enough for a browser opening a page's files at once.
constexpr int kWaiting = 64;

}  // namespace

PRXSocket PRXListenOnLoopback(int port, int& boundPort) {
    if (port < 0 || port > 65535) {
        return kNoSocket;
    }
    const PRXSocket listener = sockets_host::OpenListener();
    if (listener == kNoSocket) {
        return kNoSocket;
    }
    const int bound = sockets_host::BindToLoopback(listener, static_cast<uint16_t>(port)) &&
                              sockets_host::StartListening(listener, kWaiting)
                          ? sockets_host::PortOf(listener)
                          : -1;
    if (bound < 0) {
        PRXCloseSocket(listener);
        return kNoSocket;
    }
    boundPort = bound;
    return listener;
}

long PRXReceive(PRXSocket connection, char* into, size_t capacity, int milliseconds) {
    const int ready = sockets_host::WaitUntilReady(connection, true, milliseconds);
    if (ready <= 0) {
        return ready == 0 ? kReceiveTimedOut : -1;
    }
    return sockets_host::ReceiveSome(connection, into, capacity);
}

bool PRXSendAll(PRXSocket connection, const char* bytes, size_t length, int milliseconds) {
    while (length > 0) {
        if (sockets_host::WaitUntilReady(connection, false, milliseconds) <= 0) {
            return false;
        }
        const long sent = sockets_host::SendSome(connection, bytes, length);
        if (sent == sockets_host::kSendAgain) {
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
