// Inside the layer only: the bound of a connect's TCP handshake. The client connects with the
// system's blocking connect, which waits for an unanswered SYN until the system gives up (about
// two minutes); its own connect timeout starts after it, with the server's first answer.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace db {

// Where a connection string reaches its server over TCP, read as the client reads it: a host and
// a port number or service name. An empty host: not over TCP (a file the process opens itself, or
// a protocol of another system).
struct TcpEndpoint {
    QByteArray host;
    QByteArray service;
    bool ipv4Only = false;
    bool ipv6Only = false;
};

TcpEndpoint TcpEndpointOf(const QString& database);

enum class Reach {
    Answered, // one of the host's addresses took the TCP connection
    Failed,   // every address refused, or the name is unknown: the client's own connect says why
    TimedOut, // no answer before the deadline
    Woken     // wake became readable first
};

// Opens a TCP connection to the endpoint and closes it at once, waiting until deadline at most
// (the name's lookup included); a readable wake (a descriptor, -1: none) ends the wait.
Reach ReachServer(const TcpEndpoint& endpoint, std::chrono::steady_clock::time_point deadline, int wake);

} // namespace db
