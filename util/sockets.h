// The few socket calls prx browse's server makes, declared once: sockets_posix.cpp and
// sockets_windows.cpp each define them, so that the server itself never asks which host it is.
// Every call is on TCP over IPv4, and only ever on the loopback address.
#ifndef UTIL_SOCKETS_H
#define UTIL_SOCKETS_H

#include <cstddef>
#include <cstdint>

// A socket as the host names it: a descriptor on POSIX, a SOCKET on Windows; both fit here.
using PRXSocket = std::uintptr_t;
constexpr PRXSocket kNoSocket = ~static_cast<PRXSocket>(0);

// Listens on 127.0.0.1:`port` (0: a port the system picks), and sets `boundPort` to the port
// taken. kNoSocket when it cannot.
PRXSocket PRXListenOnLoopback(int port, int& boundPort);

// The next connection; kNoSocket on a failure, with `lasting` telling whether trying again is
// pointless (the listener itself is gone) rather than a passing shortage.
PRXSocket PRXAcceptConnection(PRXSocket listener, bool& lasting);

// Waits at most `milliseconds` for bytes and takes up to `capacity` of them: the number taken,
// 0 when the peer closed its side, kReceiveTimedOut when the time ran out, -1 on a failure.
constexpr long kReceiveTimedOut = -2;
long PRXReceive(PRXSocket connection, char* into, size_t capacity, int milliseconds);

// Sends all `length` bytes; false when the peer went away or stopped reading for `milliseconds`.
// Never a signal: a peer that left is an answer cut short, not a failure of the program.
bool PRXSendAll(PRXSocket connection, const char* bytes, size_t length, int milliseconds);

// Says no more is sent, so that the peer reads the answer to its end before the socket closes.
void PRXEndSending(PRXSocket connection);

void PRXCloseSocket(PRXSocket connection);

// Whose program holds the other end of a loopback connection, as far as the host tells: Linux by
// its socket tables, Windows by the process that owns the connection. Another user's program gets
// nothing from a server that asks this first, not even a slot to wait in.
enum class PeerOwner {
    kThisUser,
    kAnotherUser,  // or one this user may not look into, or a connection gone already
    kUntold,       // the host does not say
};
PeerOwner PRXPeerOwner(PRXSocket connection);

#endif
