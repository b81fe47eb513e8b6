// The bounds of a connection's waits, through the server on 127.0.0.1 and a relay the test
// controls: a connect that gets no answer gives up, and a call that gets none is cancelled and its
// connection counts as lost.
#include "db/Firebird.h"
#include "support/TcpProxy.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using db::Attachment;
using db::Query;
using db::Transaction;

namespace {

// The bound of the process's calls for one test.
class BoundScope {
public:
    explicit BoundScope(int seconds) : m_before(db::RequestTimeoutSeconds()) { db::SetRequestTimeoutSeconds(seconds); }
    ~BoundScope() { db::SetRequestTimeoutSeconds(m_before); }

private:
    int m_before;
};

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A database of the server, reached through a relay.
class CallWatchTest : public ::testing::Test {
protected:
    testsupport::ServerDir dir;
    testsupport::TcpProxy relay;
    QString direct;
    QString through;

    void SetUp() override
    {
        direct = dir.connectionString("watched.fdb");
        through = relay.host() + dir.path() + "/watched.fdb";
        Attachment().create(direct, testsupport::adminUser(), testsupport::adminPassword(), "WIN1250");
        testsupport::runSql(direct, "create table T (N integer, B blob sub_type text)");
        for (int n = 1; n <= 3; ++n)
            testsupport::runSql(direct, "insert into T (N, B) values (:N, :B)",
                                {{"N", n}, {"B", QString(5000, QLatin1Char(char('a' + n)))}});
    }

    void connect(Attachment& att) { att.connect(through, testsupport::adminUser(), testsupport::adminPassword()); }
};

struct FrozenCall {
    const char* name;
    // made ready through the live relay, then run on the frozen one
    std::function<void(Attachment&, std::unique_ptr<Transaction>&, std::unique_ptr<Query>&)> ready;
    std::function<void(Attachment&, std::unique_ptr<Transaction>&, std::unique_ptr<Query>&)> call;
};

void PrintTo(const FrozenCall& c, std::ostream* os)
{
    *os << c.name;
}

class FrozenCallTest : public CallWatchTest, public ::testing::WithParamInterface<FrozenCall> {};

} // namespace

// Each kind of call: with no answer within the bound it fails as a lost connection naming the
// database and the bound, and nothing more goes through that connection.
TEST_P(FrozenCallTest, IsCancelledAndItsConnectionLost)
{
    const FrozenCall& c = GetParam();
    const BoundScope bound(2);
    Attachment att;
    connect(att);
    std::unique_ptr<Transaction> tr;
    std::unique_ptr<Query> q;
    c.ready(att, tr, q);
    relay.setFrozen(true);
    QElapsedTimer clock;
    clock.start();
    try {
        c.call(att, tr, q);
        FAIL() << "a call went through a frozen link";
    } catch (const db::EConnectionLost& e) {
        EXPECT_EQ(e.requestTimeout(), 2);
        EXPECT_TRUE(e.message().contains(through)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("w ciągu 2 s"))) << e.message().toStdString();
    }
    std::printf("[ measured ] %s: no answer, failed after %.1f s\n", c.name, double(clock.elapsed()) / 1000);
    EXPECT_TRUE(att.isLost());
    q.reset();
    tr.reset();
    att.detach();
    EXPECT_FALSE(att.isConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FrozenCallTest,
    ::testing::Values(
        FrozenCall{"transaction start", [](Attachment&, auto&, auto&) {},
                   [](Attachment& att, auto& tr, auto&) { tr = std::make_unique<Transaction>(att); }},
        FrozenCall{"prepare", [](Attachment& att, auto& tr, auto&) { tr = std::make_unique<Transaction>(att); },
                   [](Attachment&, auto& tr, auto& q) { q = std::make_unique<Query>(*tr, "select count(*) from T"); }},
        FrozenCall{"execute",
                   [](Attachment& att, auto& tr, auto& q) {
                       tr = std::make_unique<Transaction>(att);
                       q = std::make_unique<Query>(*tr, "update T set N = N + 10");
                   },
                   [](Attachment&, auto&, auto& q) { q->execute(); }},
        FrozenCall{"fetch",
                   [](Attachment& att, auto& tr, auto& q) {
                       tr = std::make_unique<Transaction>(att);
                       q = std::make_unique<Query>(*tr, "select a.N from T a, T b, T c, T d, T e, T f, T g");
                       q->execute();
                   },
                   [](Attachment&, auto&, auto& q) {
                       while (q->next()) {
                       }
                   }},
        FrozenCall{"blob read",
                   [](Attachment& att, auto& tr, auto& q) {
                       tr = std::make_unique<Transaction>(att);
                       q = std::make_unique<Query>(*tr, "select B from T where N = 1");
                       q->execute();
                       ASSERT_TRUE(q->next());
                   },
                   [](Attachment&, auto&, auto& q) { q->value(0); }},
        FrozenCall{"commit",
                   [](Attachment& att, auto& tr, auto& q) {
                       tr = std::make_unique<Transaction>(att);
                       q = std::make_unique<Query>(*tr, "update T set N = N + 10");
                       q->execute();
                       q.reset();
                   },
                   [](Attachment&, auto& tr, auto&) { tr->commit(); }},
        FrozenCall{"statement without parameters",
                   [](Attachment& att, auto& tr, auto&) { tr = std::make_unique<Transaction>(att); },
                   [](Attachment& att, auto& tr, auto&) { att.executeImmediate(*tr, "update T set N = N + 10"); }}),
    [](const ::testing::TestParamInfo<FrozenCall>& param) {
        std::string name = param.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

// What ends a connection's objects never waits for a link without answers: a transaction rolled
// back as it goes, and the detach.
TEST_F(CallWatchTest, TheEndsOfAFrozenConnectionReturn)
{
    const BoundScope bound(2);
    Attachment att;
    connect(att);
    QElapsedTimer clock;
    {
        Transaction tr(att);
        Query q(tr, "update T set N = N + 10");
        q.execute();
        relay.setFrozen(true);
        clock.start();
    }
    std::printf("[ measured ] rollback as the transaction goes: %.1f s\n", double(clock.elapsed()) / 1000);
    EXPECT_TRUE(att.isLost());
    att.detach();
    EXPECT_FALSE(att.isConnected());

    relay.setFrozen(false);
    Attachment idle;
    connect(idle);
    relay.setFrozen(true);
    clock.restart();
    idle.detach();
    std::printf("[ measured ] detach: %.1f s\n", double(clock.elapsed()) / 1000);
    EXPECT_FALSE(idle.isConnected());

    // nothing was written: the server rolled the update back
    relay.setFrozen(false);
    EXPECT_EQ(testsupport::runSql(direct, "select sum(N) from T")[0][0].toInt(), 6);
}

// Calls that each answer within the bound are never cancelled, however long they take together;
// the watch adds no thread per call.
TEST_F(CallWatchTest, CallsThatAnswerWithinTheBoundAreUntouched)
{
    const BoundScope bound(1);
    Attachment att;
    connect(att);
    Transaction tr(att);
    const int threads = threadCount() + 1; // the watchdog's, started by the first watched call
    QElapsedTimer clock;
    clock.start();
    int calls = 0;
    // longer together than twice the bound and its abort
    while (clock.elapsed() < 8000) {
        Query q(tr, "select sum(N) from T");
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 6);
        ++calls;
    }
    tr.commit();
    EXPECT_FALSE(att.isLost());
    EXPECT_LE(threadCount(), threads);
    std::printf("[ measured ] %d calls in %.1f s, none cancelled\n", calls, double(clock.elapsed()) / 1000);
}

// A connect whose link is accepted and never answered gives up within the connect bound; one
// that is refused at once.
TEST_F(CallWatchTest, AConnectWithoutAnAnswerGivesUpWithinItsBound)
{
    for (const bool swallowed : {false, true}) {
        SCOPED_TRACE(swallowed ? "swallowed" : "refused");
        relay.setRefusing(!swallowed);
        relay.setSwallowing(swallowed);
        Attachment att;
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(connect(att), db::Error);
        const double seconds = double(clock.elapsed()) / 1000;
        std::printf("[ measured ] connect %s: gave up after %.1f s\n", swallowed ? "swallowed" : "refused", seconds);
        EXPECT_FALSE(att.isConnected());
        // generous: without the bound the client waits three minutes
        EXPECT_LT(seconds, 2.0 * Attachment::ConnectTimeoutS + 10);
    }
}
