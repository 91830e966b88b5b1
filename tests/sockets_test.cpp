// The socket calls of prx browse's server: a receive that waits says so apart from a failure, and
// the owner of a loopback connection is told where the host tells it.
#include <gtest/gtest.h>

#include <cstring>

#include "util/sockets.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Native = SOCKET;
void CloseNative(Native socket) { closesocket(socket); }
// Wine's ntdll.dll exports wine_get_version and the one of Windows does not. The module is already
// loaded in a running process, so asking for its handle loads nothing.
bool UnderWine() {
    const HMODULE system = GetModuleHandleW(L"ntdll.dll");
    return system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr;
}
#else
using Native = int;
void CloseNative(Native socket) { close(socket); }
#endif

// A client's socket connected to 127.0.0.1:`port`, of the family given (an IPv6 one reaches it
// as ::ffff:127.0.0.1).
Native ConnectTo(int port, int family) {
    // The system completes the connection from the listener's queue, so connect returns before
    // anyone accepts. That lets a test connect first and accept afterwards on the same thread.
    const Native client = socket(family, SOCK_STREAM, 0);
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port and address go in network byte order, hence htons and htonl.
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
#ifndef _WIN32
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
#endif
    }
    return client;
}

// Gives each test a listener of its own, closed again when the test ends. A test connects to port_
// first and then calls Accept for the server's side of that connection.
class LoopbackConnection : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free one, which comes back in port_, so tests running side
        // by side do not clash.
        listener_ = PRXListenOnLoopback(0, port_);
        // A fatal failure here skips the test's body, but TearDown still runs.
        ASSERT_NE(listener_, kNoSocket);
    }
    void TearDown() override { PRXCloseSocket(listener_); }

    PRXSocket Accept() {
        bool lasting = false;
        return PRXAcceptConnection(listener_, lasting);
    }

    PRXSocket listener_ = kNoSocket;
    int port_ = 0;
};

TEST_F(LoopbackConnection, AReceiveThatWaitsInVainSaysSoApartFromAFailure) {
    const Native client = ConnectTo(port_, AF_INET);
    const PRXSocket accepted = Accept();
    ASSERT_NE(accepted, kNoSocket);
    char piece[16];
    // Nothing has been sent yet, so the wait must run out.
    EXPECT_EQ(PRXReceive(accepted, piece, sizeof piece, 20), kReceiveTimedOut);
    EXPECT_EQ(send(client, "GET", 3, 0), 3);
    EXPECT_EQ(PRXReceive(accepted, piece, sizeof piece, 5000), 3);
    CloseNative(client);
    // The client's close ends the stream, which reads as 0 and must differ from kReceiveTimedOut.
    EXPECT_EQ(PRXReceive(accepted, piece, sizeof piece, 5000), 0);
    PRXCloseSocket(accepted);
}

TEST_F(LoopbackConnection, AConnectionFromThisProgramIsThisUsers) {
#ifdef _WIN32
    // ConnectTo connects no IPv6 socket on Windows, so IPv4 alone is tried there.
    const int families[] = {AF_INET};
#else
    const int families[] = {AF_INET, AF_INET6};
#endif
    for (const int family : families) {
        const Native client = ConnectTo(port_, family);
        const PRXSocket accepted = Accept();
        ASSERT_NE(accepted, kNoSocket);
        // The owner is asked for while the client's socket is still open; both ends are closed
        // afterwards.
        const PeerOwner owner = PRXPeerOwner(accepted);
#if defined(_WIN32)
        EXPECT_EQ(owner, UnderWine() ? PeerOwner::kUntold : PeerOwner::kThisUser);
#elif defined(__linux__)
        EXPECT_EQ(owner, PeerOwner::kThisUser) << "family " << family;
#else
        EXPECT_EQ(owner, PeerOwner::kUntold);
#endif
        CloseNative(client);
        PRXCloseSocket(accepted);
    }
}

#ifdef __linux__
TEST_F(LoopbackConnection, AConnectionFromAnotherUserIsTold) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "connecting as another user needs root";
    }
    // The child writes to this pipe once it has connected, so the parent does not accept before
    // there is a connection.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A user of no account of the machine's; it connects, says so, and waits to be let go.
        close(ready[0]);
        // The group has to change first: once the user is no longer root, setgid would be refused.
        // _exit leaves without running the test program's exit handlers or flushing its copied
        // buffers a second time.
        if (setgid(54321) != 0 || setuid(54321) != 0) {
            _exit(2);
        }
        const int client = ConnectTo(port_, AF_INET);
        char done = 0;
        // The read blocks until the parent closes its end and then returns 0, so the connection
        // stays open while its owner is looked up.
        if (write(ready[1], "c", 1) != 1 || read(client, &done, 1) < 0) {
            _exit(3);
        }
        _exit(0);
    }
    // With the parent's copy of the writing end closed, a child that dies early makes the read
    // below return 0 instead of blocking for good.
    close(ready[1]);
    char connected = 0;
    ASSERT_EQ(read(ready[0], &connected, 1), 1);
    close(ready[0]);
    const PRXSocket accepted = Accept();
    ASSERT_NE(accepted, kNoSocket);
    EXPECT_EQ(PRXPeerOwner(accepted), PeerOwner::kAnotherUser);
    // This ends the child's read, so it must come before waitpid; otherwise parent and child would
    // wait for each other.
    PRXCloseSocket(accepted);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

}  // namespace
