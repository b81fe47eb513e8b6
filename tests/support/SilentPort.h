// A TCP port on 127.0.0.1 that drops every SYN, as a dead route or a firewall does: a listening
// socket whose accept queue is full of a connection it never accepts, so that a further connect
// waits for the system's own limit (minutes).
#pragma once

#include <QString>

#include <vector>

namespace testsupport {

class SilentPort {
public:
    SilentPort(); // returns once the queue is full
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return m_port; }
    // the host part of a connection string to it: "127.0.0.1/<port>"
    QString host() const;
    // How many TCP connects to the port wait for the answer to their SYN (any process's: the port
    // is this object's own).
    int connectsWaiting() const;

private:
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_queued;
};

} // namespace testsupport
