#include "outgaugeforwarder.h"

#include "comm/simulatorendpoints.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#    include <winsock2.h>
#    include <ws2tcpip.h>
#else
#    include <cerrno>
#    include <fcntl.h>
#    include <netinet/in.h>
#    include <sys/socket.h>
#    include <unistd.h>
#endif

namespace LFSComm {

namespace {

// The few socket calls a target needs, on either system; each failure as the
// system's error number.
#ifdef _WIN32
constexpr quintptr noSocket = quintptr(INVALID_SOCKET);

quintptr openSocket(int family, int *error)
{
    const SOCKET s = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
    u_long nonBlocking = 1;
    if (s == INVALID_SOCKET || ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        *error = WSAGetLastError();
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        return noSocket;
    }
    return quintptr(s);
}

int connectSocket(quintptr s, const void *address, int length)
{
    return ::connect(SOCKET(s), static_cast<const sockaddr *>(address), length) == 0 ? 0 : WSAGetLastError();
}

int sendOn(quintptr s, const char *data, qint64 size)
{
    return ::send(SOCKET(s), data, int(size), 0) == int(size) ? 0 : WSAGetLastError();
}

void closeSocket(quintptr s)
{
    ::closesocket(SOCKET(s));
}

QString reasonFor(int error)
{
    switch (error) {
    case WSAECONNREFUSED:
    case WSAECONNRESET: return QStringLiteral("the port refused it (nothing listens there)");
    case WSAENETUNREACH: return QStringLiteral("no route to that network");
    case WSAEHOSTUNREACH: return QStringLiteral("no route to that host");
    case WSAEADDRNOTAVAIL: return QStringLiteral("that address cannot be reached from here");
    case WSAEWOULDBLOCK: return QStringLiteral("the queue to it is full");
    case WSAENOBUFS:
    case WSAEMFILE: return QStringLiteral("out of resources");
    default: return QStringLiteral("Windows socket error %1").arg(error);
    }
}

// Windows wants each user of its sockets to say so.
struct SocketsStarted
{
    SocketsStarted()
    {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~SocketsStarted()
    {
        if (started)
            WSACleanup();
    }
    bool started = false;
};
#else
constexpr int noSocket = -1;

int openSocket(int family, int *error)
{
    // Flags set one by one: SOCK_CLOEXEC and SOCK_NONBLOCK are Linux's own.
    const int s = ::socket(family, SOCK_DGRAM, 0);
    if (s < 0 || ::fcntl(s, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK) != 0) {
        *error = errno;
        if (s >= 0)
            ::close(s);
        return noSocket;
    }
    return s;
}

int connectSocket(int s, const void *address, int length)
{
    return ::connect(s, static_cast<const sockaddr *>(address), socklen_t(length)) == 0 ? 0 : errno;
}

int sendOn(int s, const char *data, qint64 size)
{
#    ifdef MSG_NOSIGNAL
    constexpr int flags = MSG_NOSIGNAL;
#    else
    constexpr int flags = 0;
#    endif
    return ::send(s, data, size_t(size), flags) == ssize_t(size) ? 0 : errno;
}

void closeSocket(int s)
{
    ::close(s);
}

QString reasonFor(int error)
{
    switch (error) {
    case ECONNREFUSED: return QStringLiteral("the port refused it (nothing listens there)");
    case ENETUNREACH: return QStringLiteral("no route to that network");
    case EHOSTUNREACH: return QStringLiteral("no route to that host");
    case EADDRNOTAVAIL: return QStringLiteral("that address cannot be reached from here");
    case EAGAIN: return QStringLiteral("the queue to it is full");
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE: return QStringLiteral("out of resources");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}
#endif

// The target as the system takes it; false for an address of neither kind.
bool toSocketAddress(const QHostAddress &address, quint16 port, unsigned char *into, int *length)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address.toIPv4Address());
        std::memcpy(into, &a, sizeof a);
        *length = int(sizeof a);
        return true;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        static_assert(sizeof(sockaddr_in6) <= 28, "room for an IPv6 address");
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&a.sin6_addr, bytes.c, sizeof bytes.c);
        std::memcpy(into, &a, sizeof a);
        *length = int(sizeof a);
        return true;
    }
    return false;
}

int familyOf(const unsigned char *address)
{
    sockaddr plain;
    std::memcpy(&plain, address, sizeof plain);
    return plain.sa_family;
}
} // namespace

OutGaugeForwarder::OutGaugeForwarder()
{
#ifdef _WIN32
    static SocketsStarted sockets;
#endif
    for (Target &target : targets)
        target.socket = noSocket;
}

OutGaugeForwarder::~OutGaugeForwarder()
{
    for (int i = 0; i < count; ++i) {
        if (targets[i].socket != noSocket)
            closeSocket(targets[i].socket);
    }
}

bool OutGaugeForwarder::addTarget(const QHostAddress &address, quint16 port)
{
    if (count == maximumTargets)
        return false;
    Target &target = targets[count];
    if (!toSocketAddress(address, port, target.address, &target.addressLength))
        return false;
    for (int i = 0; i < count; ++i) {
        if (targets[i].addressLength == target.addressLength
            && std::memcmp(targets[i].address, target.address, size_t(target.addressLength)) == 0)
            return false;
    }
    target.text = endpointText(address, port);
    ++count;
    tryToReach(target);
    return true;
}

// A socket of its own for each, connected: a send is one call with nothing to
// look up, and a refusal that the target's system answers reaches that
// socket, never the one that reads the telemetry.
void OutGaugeForwarder::tryToReach(Target &target)
{
    target.lastTry.start();
    int error = 0;
    if (target.socket == noSocket)
        target.socket = openSocket(familyOf(target.address), &error);
    if (target.socket != noSocket)
        error = connectSocket(target.socket, target.address, target.addressLength);
    if (error != 0) {
        fail(target, error);
        return;
    }
    target.connected = true;
    if (target.saidError != 0) {
        target.saidError = 0;
        qDebug() << qPrintable(QStringLiteral("Passing telemetry on to %1.").arg(target.text));
    }
}

void OutGaugeForwarder::fail(Target &target, int error)
{
    if (error == target.saidError)
        return;
    target.saidError = error;
    qDebug() << qPrintable(QStringLiteral("Cannot pass telemetry on to %1:").arg(target.text)) << reasonFor(error);
}

OutGaugeForwarder::Fingerprint OutGaugeForwarder::fingerprint(const char *data, qint64 size)
{
    // Eight bytes at a time, mixed as FNV-1a mixes bytes: a telemetry datagram
    // is 92 or 96 bytes, and two the game sent differ at least in their time.
    constexpr quint64 prime = 0x100000001b3ULL;
    quint64 hash = 0xcbf29ce484222325ULL ^ quint64(size);
    qint64 at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word;
        std::memcpy(&word, data + at, 8);
        hash = (hash ^ word) * prime;
        hash ^= hash >> 29;
    }
    quint64 tail = 0;
    std::memcpy(&tail, data + at, size_t(size - at));
    hash = (hash ^ tail) * prime;
    return hash ^ (hash >> 32);
}

bool OutGaugeForwarder::passedOnLately(Fingerprint print) const
{
    for (int i = 0; i < recentCount; ++i) {
        if (recent[i] == print)
            return true;
    }
    return false;
}

void OutGaugeForwarder::forward(const char *data, qint64 size, Fingerprint print)
{
    recent[recentNext] = print;
    recentNext = (recentNext + 1) % remembered;
    recentCount = std::min(recentCount + 1, remembered);
    for (int i = 0; i < count; ++i) {
        Target &target = targets[i];
        if (!target.connected) {
            if (target.lastTry.elapsed() < retryIntervalMs)
                continue;
            tryToReach(target);
            if (!target.connected)
                continue;
        }
        if (const int error = sendOn(target.socket, data, size))
            fail(target, error);
    }
}

} // namespace LFSComm
