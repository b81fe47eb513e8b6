// The ERP program's answer to "who is logged in": its local socket in the user's runtime folder,
// one request line per connection, one number answered. Only a peer of our own uid is believed.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace platform {

struct TErpLink {
    QString SocketPath;   // empty: "Program DURAZOVA - TARNIVEX" in the runtime folder
    int TimeoutMs = 2000; // for the connection and for the answer
    // the uid of the socket's peer, -1 when unknown (tests replace it)
    std::function<long long(qintptr Socket)> PeerUid;
};

QString ErpSocketPath(const TErpLink& Link);

// False when nobody listens: the ERP program is not running.
bool ErpRunning(const TErpLink& Link);
// The number answered to the request; raises PlatformError when nobody listens, the peer
// is another user, the answer is not a number or comes not in time.
long long ErpRequest(const TErpLink& Link, const QString& Request);

} // namespace platform
