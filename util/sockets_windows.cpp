// The socket calls (sockets.h) on Windows, through Winsock: those of its own, and the steps the
// others are made of (sockets_host.h).
#include "util/sockets.h"
#include "util/sockets_host.h"

#include <mutex>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
// After the sockets' headers, which must come before windows.h.
#include <iphlpapi.h>
#include <windows.h>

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

// The user a process runs as, copied out of its token; empty when it cannot be asked.
std::vector<unsigned char> UserOf(HANDLE process) {
    HANDLE token = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &token) == 0) {
        return {};
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0;
    CloseHandle(token);
    return got ? user : std::vector<unsigned char>();
}

// Wine names the owners of its own programs' connections alone, never those of the host's, and
// takes many milliseconds to build the table for each connection: under it, the host does not
// tell. Another user's programs are the host's there, as no two users share a wine.
bool UnderWine() {
    static const bool underWine = [] {
        const HMODULE system = GetModuleHandleW(L"ntdll.dll");
        return system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr;
    }();
    return underWine;
}

// The process that holds the client's end of the connection from `peer` to `own`: 0 when the
// table has none, or names no process (a program outside Windows, as under wine).
DWORD OwnerOfConnection(const sockaddr_in& peer, const sockaddr_in& own) {
    std::vector<unsigned char> table;
    ULONG size = 0;
    ULONG got = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < 4 && got == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        table.resize(size + 4096);
        size = static_cast<ULONG>(table.size());
        got = GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    if (got != NO_ERROR) {
        return 0;
    }
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = rows->table[i];
        // Ports are in the network's order in the low 16 bits, as in a socket address.
        if (row.dwLocalAddr == peer.sin_addr.s_addr && static_cast<u_short>(row.dwLocalPort) == peer.sin_port &&
            row.dwRemoteAddr == own.sin_addr.s_addr && static_cast<u_short>(row.dwRemotePort) == own.sin_port) {
            return row.dwOwningPid;
        }
    }
    return 0;
}

}  // namespace

namespace sockets_host {

PRXSocket OpenListener() {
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
    return static_cast<PRXSocket>(listener);
}

bool BindToLoopback(PRXSocket listener, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return bind(Handle(listener), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool StartListening(PRXSocket listener, int waiting) { return listen(Handle(listener), waiting) == 0; }

int PortOf(PRXSocket socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(Handle(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    return ntohs(address.sin_port);
}

int WaitUntilReady(PRXSocket connection, bool reading, int milliseconds) {
    WSAPOLLFD wanted{};
    wanted.fd = Handle(connection);
    wanted.events = reading ? POLLRDNORM : POLLWRNORM;
    const int ready = WSAPoll(&wanted, 1, milliseconds);
    return ready > 0 ? 1 : ready == 0 ? 0 : -1;
}

long ReceiveSome(PRXSocket connection, char* into, size_t capacity) {
    const int wanted = capacity > 1 << 30 ? 1 << 30 : static_cast<int>(capacity);
    const int taken = recv(Handle(connection), into, wanted, 0);
    return taken == SOCKET_ERROR ? -1 : taken;
}

long SendSome(PRXSocket connection, const char* bytes, size_t length) {
    const int piece = length > 1 << 30 ? 1 << 30 : static_cast<int>(length);
    const int sent = send(Handle(connection), bytes, piece, 0);
    if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        return kSendAgain;
    }
    return sent == SOCKET_ERROR ? -1 : sent;
}

}  // namespace sockets_host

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

void PRXEndSending(PRXSocket connection) { shutdown(Handle(connection), SD_SEND); }

void PRXCloseSocket(PRXSocket connection) { closesocket(Handle(connection)); }

PeerOwner PRXPeerOwner(PRXSocket connection) {
    sockaddr_in peer{};
    sockaddr_in own{};
    int peerLength = sizeof peer;
    int ownLength = sizeof own;
    if (getpeername(Handle(connection), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        getsockname(Handle(connection), reinterpret_cast<sockaddr*>(&own), &ownLength) != 0) {
        return PeerOwner::kAnotherUser;  // gone already: no one to answer
    }
    if (UnderWine()) {
        return PeerOwner::kUntold;
    }
    const DWORD owner = OwnerOfConnection(peer, own);
    if (owner == 0) {
        return PeerOwner::kUntold;
    }
    if (owner == GetCurrentProcessId()) {
        return PeerOwner::kThisUser;
    }
    // A process of another user is closed to this one: that alone tells it is not ours.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner);
    if (process == nullptr) {
        return PeerOwner::kAnotherUser;
    }
    const std::vector<unsigned char> theirs = UserOf(process);
    CloseHandle(process);
    const std::vector<unsigned char> ours = UserOf(GetCurrentProcess());
    if (theirs.empty() || ours.empty()) {
        return PeerOwner::kAnotherUser;
    }
    const auto* theirUser = reinterpret_cast<const TOKEN_USER*>(theirs.data());
    const auto* ourUser = reinterpret_cast<const TOKEN_USER*>(ours.data());
    return EqualSid(theirUser->User.Sid, ourUser->User.Sid) != 0 ? PeerOwner::kThisUser : PeerOwner::kAnotherUser;
}
