// A TCP relay on 127.0.0.1 between the programs and the database server. A test cuts it (every
// open link closed at once, as a dropped network ends them), makes it refuse (each new link
// closed as soon as it comes, as a server that does not answer yet), freezes it (nothing relayed
// any more, every link kept open and what is sent acknowledged, as a frozen server) or makes it
// swallow new links (accepted and never answered, as a network that drops them). It relays on a
// thread of its own, so that programs the test starts go through it while the test waits for them.
#pragma once

#include <QString>

#include <memory>

namespace testsupport {

class TcpProxy {
public:
    explicit TcpProxy(int serverPort = 3050);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const;
    // the host part of a connection string through the relay: "127.0.0.1/<port>:"
    QString host() const;

    // Each returns once it is in force.
    void cut(); // the swallowed links too
    void setRefusing(bool refusing);
    void setFrozen(bool frozen); // new links are swallowed while it is frozen
    void setSwallowing(bool swallowing);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
