// One service per user database: the lock a service holds for its life, who holds it, and what a
// holder does when the lock's connection was lost.
#include "service/ServiceLock.h"

#include "common/MiscTools.h"
#include "engine/EngineFixture.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

class ServiceLockTest : public EngineFixture {
protected:
    // ends the attachment that holds the service's lock, as the server or an administrator would
    void dropHolderConnection()
    {
        users("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID in (select MON$ATTACHMENT_ID from "
              "MON$CONTEXT_VARIABLES where MON$VARIABLE_NAME starting with 'SYN_BLOKADA ')");
    }
};

} // namespace

TEST_F(ServiceLockTest, OneHolderWhoIsNamedAndALostLockIsTakenAgainBeforeATask)
{
    const QString self =
        QStringLiteral("komputer %1, proces %2").arg(GetComputerNetName()).arg(QCoreApplication::applicationPid());
    TServiceLock first, second;
    QString holder;
    ASSERT_TRUE(first.Hold(holder));
    EXPECT_TRUE(holder.isEmpty());
    // a second service of the same user database: refused, and told who holds it
    EXPECT_FALSE(second.Hold(holder));
    EXPECT_EQ(holder, self);
    EXPECT_TRUE(first.HeldForTask());

    // the holder's connection is ended: the lock went with it, and the holder takes it again
    // before its next task, with the server's words on the connection
    dropHolderConnection();
    EXPECT_TRUE(first.HeldForTask());
    EXPECT_TRUE(logLines()
                    .filter(QRegularExpression("^Blokada usługi DurazovaSynSrv dla bazy .* przejęta ponownie po "
                                               "zerwaniu połączenia : connection shutdown;$"))
                    .size() == 1)
        << logLines().join('\n').toStdString();
    holder.clear();
    EXPECT_FALSE(second.Hold(holder));
    EXPECT_EQ(holder, self);

    // lost again, and another service took it meanwhile: the holder runs no task and waits
    dropHolderConnection();
    ASSERT_TRUE(second.Hold(holder));
    EXPECT_FALSE(first.HeldForTask());
    EXPECT_FALSE(first.Held());
    holder.clear();
    EXPECT_FALSE(first.Hold(holder));
    EXPECT_EQ(holder, self);
    EXPECT_TRUE(logLines().filter("ERROR").isEmpty()) << logLines().join('\n').toStdString();
}
