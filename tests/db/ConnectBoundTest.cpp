// A connect against a network that drops its SYNs (the client alone waits for the system's TCP
// limit, minutes): it gives up within its bound, a stop ends it at once, and a connection kept for
// the work after a stop is left alone. And how a connection string names its server's TCP port.
#include "db/ConnectBound.h"
#include "db/Firebird.h"
#include "support/SilentPort.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <firebird/Interface.h>

using db::Attachment;

namespace {

struct EndpointCase {
    const char* database;
    const char* host; // empty: not over TCP
    const char* service;
};

void PrintTo(const EndpointCase& c, std::ostream* os)
{
    *os << c.database;
}

// the client's own default on an installation that does not change it
constexpr const char* kDefault = "gds_db";

const EndpointCase kEndpoints[] = {
    {"localhost:/data/USERS.GDB", "localhost", kDefault},
    {"127.0.0.1/3051:/data/x.fdb", "127.0.0.1", "3051"},
    {"srv/gds_db:C:\\db\\x.fdb", "srv", "gds_db"},
    {"srv:C:\\db\\x.fdb", "srv", kDefault},
    {"[::1]/3051:/x.fdb", "::1", "3051"},
    {"[::1]:/x.fdb", "::1", kDefault},
    {"inet://srv:3051//x.fdb", "srv", "3051"},
    {"inet4://srv//x.fdb", "srv", kDefault},
    {"INET6://[::1]:3051//x.fdb", "::1", "3051"},
    {"inet:///x.fdb", "localhost", kDefault},
    {"/data/x.fdb", "", ""},
    {"x.fdb", "", ""},
    {"srv:", "", ""},
    {"xnet://x.fdb", "", ""},
    {"\\\\srv\\db\\x.fdb", "", ""},
};

class ConnectEndpointTest : public ::testing::TestWithParam<EndpointCase> {};

// Runs AbortAttachments once a connect of the process waits for the port's answer to its SYN.
class AbortWhenWaiting {
public:
    explicit AbortWhenWaiting(const testsupport::SilentPort& port)
        : m_thread([this, &port] {
              std::unique_lock<std::mutex> lock(m_mutex);
              while (!m_done && port.connectsWaiting() == 0)
                  m_changed.wait_for(lock, std::chrono::milliseconds(10));
              if (!m_done)
                  db::AbortAttachments();
          })
    {
    }
    ~AbortWhenWaiting()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread;
};

// The connect's error and how long it took.
std::pair<db::Error, double> failedConnect(Attachment& att, const QString& database)
{
    QElapsedTimer clock;
    clock.start();
    try {
        att.connect(database, testsupport::adminUser(), testsupport::adminPassword());
    } catch (const db::Error& e) {
        return {e, double(clock.elapsed()) / 1000};
    }
    ADD_FAILURE() << "connected to " << database.toStdString();
    return {db::Error(QString()), 0};
}

} // namespace

TEST_P(ConnectEndpointTest, NamesTheServersPortAsTheClientReadsIt)
{
    const EndpointCase& c = GetParam();
    const db::TcpEndpoint e = db::TcpEndpointOf(QString::fromUtf8(c.database));
    EXPECT_EQ(e.host, QByteArray(c.host));
    EXPECT_EQ(e.service, QByteArray(c.service));
}

INSTANTIATE_TEST_SUITE_P(Forms, ConnectEndpointTest, ::testing::ValuesIn(kEndpoints));

TEST(ConnectBoundTest, AConnectWhoseSynsAreDroppedGivesUpWithinItsBound)
{
    const testsupport::SilentPort port;
    const QString database = port.host() + QStringLiteral(":/data/USERS.GDB");
    Attachment att;
    const auto [error, seconds] = failedConnect(att, database);
    std::printf("[ measured ] connect with its SYNs dropped: gave up after %.1f s\n", seconds);
    EXPECT_EQ(error.message(),
              QStringLiteral("Brak odpowiedzi serwera bazy danych %1 na połączenie w ciągu 15 s").arg(database));
    EXPECT_TRUE(error.isConnectionLost());
    EXPECT_FALSE(att.isConnected());
    // generous: the client alone waits over two minutes
    EXPECT_LT(seconds, 2.0 * Attachment::ConnectTimeoutS);
}

TEST(ConnectBoundTest, AnAbortEndsAConnectThatWaitsForItsSyn)
{
    const testsupport::SilentPort port;
    const QString database = port.host() + QStringLiteral(":/data/USERS.GDB");
    Attachment att;
    std::pair<db::Error, double> failed{db::Error(QString()), 0};
    {
        const AbortWhenWaiting abort(port);
        failed = failedConnect(att, database);
    }
    std::printf("[ measured ] connect with its SYNs dropped, aborted: ended after %.1f s\n", failed.second);
    // the abort's error, not the bound's
    EXPECT_EQ(failed.first.message(), QStringLiteral("Przerwano łączenie z bazą danych %1").arg(database));
    EXPECT_TRUE(failed.first.hasCode(isc_cancelled));
    EXPECT_FALSE(att.isConnected());
    // the abort ended the connect under way, not the next one
    EXPECT_EQ(failedConnect(att, database).first.errorCode(), isc_network_error);
}

// The work that must be done after a stop (the result row) keeps its connection and its connect.
TEST(ConnectBoundTest, AnAbortLeavesAKeptConnectionAndItsConnectAlone)
{
    testsupport::ServerDir dir;
    const QString file = dir.connectionString(QStringLiteral("kept.fdb"));
    Attachment().create(file, testsupport::adminUser(), testsupport::adminPassword(), QStringLiteral("WIN1250"));
    Attachment kept, ended;
    kept.setKeptOnAbort(true);
    kept.connect(file, testsupport::adminUser(), testsupport::adminPassword());
    ended.connect(file, testsupport::adminUser(), testsupport::adminPassword());
    db::AbortAttachments();
    auto answers = [](Attachment& att) {
        try {
            db::Transaction tr(att, true);
            db::Query q(tr, QStringLiteral("select 1 from rdb$database"));
            q.execute();
            return q.next();
        } catch (const db::Error&) {
            return false;
        }
    };
    EXPECT_TRUE(answers(kept));
    EXPECT_FALSE(answers(ended));
    EXPECT_TRUE(ended.isLost());

    const testsupport::SilentPort port;
    Attachment keptConnect;
    keptConnect.setKeptOnAbort(true);
    std::pair<db::Error, double> failed{db::Error(QString()), 0};
    {
        const AbortWhenWaiting abort(port);
        failed = failedConnect(keptConnect, port.host() + QStringLiteral(":/data/USERS.GDB"));
    }
    // it waited for its bound, not for the abort
    EXPECT_EQ(failed.first.errorCode(), isc_network_error) << failed.first.message().toStdString();
}
