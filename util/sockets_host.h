// The steps the socket calls (sockets.h) are made of, each as small as the host's own call: one
// definition per host family (sockets_posix.cpp, sockets_windows.cpp), so that the calls
// themselves (sockets_common.cpp) are written once. For those files alone.
#ifndef UTIL_SOCKETS_HOST_H
#define UTIL_SOCKETS_HOST_H

#include <cstddef>
#include <cstdint>

#include "util/sockets.h"

namespace sockets_host {

// A TCP socket over IPv4 to listen on, with the host's rule for a port taken again set on it.
// kNoSocket when there is none.
PRXSocket OpenListener();
bool BindToLoopback(PRXSocket listener, uint16_t port);
bool StartListening(PRXSocket listener, int waiting);
// The port the socket took; -1 when the host does not tell.
int PortOf(PRXSocket socket);

// 1 when ready to read (or write), 0 when `milliseconds` ran out first, -1 on a failure.
int WaitUntilReady(PRXSocket connection, bool reading, int milliseconds);
// One receive of at most `capacity` bytes, once the socket is ready: the number taken, 0 when the
// peer closed its side, -1 on a failure.
long ReceiveSome(PRXSocket connection, char* into, size_t capacity);
// One send of at most `length` bytes: the number sent, kSendAgain when nothing could be sent this
// time but the peer is still there, -1 on a failure. Never a signal.
constexpr long kSendAgain = -2;
long SendSome(PRXSocket connection, const char* bytes, size_t length);

}  // namespace sockets_host

#endif
