// This computer's scheduler status from the host rows, and the writing of its own row together
// with the service program's install and uninstall.
#include "console/core/uServiceStatus.h"

#include "ConsoleFixture.h"
#include "common/MiscTools.h"

namespace {

class ServiceStatusTest : public DataModuleTest {
protected:
    QString me = GetComputerNetName();

    int fresh = 0;

    // The rows in a database of their own, so that they come back in the order written; "ME"
    // stands for this computer's name, "me" for it in lower case.
    void seed(const QStringList& Names)
    {
        dm->IBTransactionUsers.rollback();
        dm->IBDBDurazovaA.detach();
        users = testsupport::makeUsersDatabase(dir.file(QStringLiteral("USERS%1.GDB").arg(++fresh)));
        dm->IBDBDurazovaA.connect(users, testsupport::adminUser(), testsupport::adminPassword());
        for (QString name : Names) {
            name.replace(QStringLiteral("ME"), me).replace(QStringLiteral("me"), me.toLower());
            if (name == QLatin1String("<NULL>"))
                exec("INSERT INTO SYN_SETTINGS (SERVER_NAME) VALUES (NULL)");
            else
                exec(QStringLiteral("INSERT INTO SYN_SETTINGS (SERVER_NAME) VALUES ('%1')").arg(name));
        }
    }
};

TEST_F(ServiceStatusTest, StatusFromTheRowsInTheirOrder)
{
    ASSERT_FALSE(me.isEmpty());
    ASSERT_NE(me, "PC1");
    const struct {
        QStringList rows;
        int status;
    } cases[] = {
        {{}, 1},
        {{""}, 2},
        {{"", "<NULL>"}, 2},
        {{"ME"}, 3},
        {{"PC1"}, 4},
        // the first console row decides, later ones change nothing
        {{"PC1", "ME"}, 4},
        {{"ME", "PC1"}, 3},
        {{"", "ME"}, 3},
        // a service row of this computer wins wherever it stands
        {{"PC1", "SERVICE:ME"}, 5},
        {{"SERVICE:PC2", "SERVICE:ME", "ME"}, 5},
        {{"SERVICE:ME", "SERVICE:PC2"}, 5},
        // a service row of another computer replaces a console row, before or after it
        {{"ME", "SERVICE:PC2"}, 6},
        {{"PC1", "SERVICE:PC2"}, 6},
        {{"SERVICE:PC2", "ME"}, 6},
        // the word alone names no computer: a service elsewhere
        {{"SERVICE"}, 6},
        {{"SERVICE:"}, 6},
        // exact comparisons: case, blanks and what follows a second colon count
        {{"SERVICE:me"}, me.toLower() == me ? 5 : 6},
        {{"service:ME"}, 4},
        {{"SERVICE:ME:"}, 6},
        {{" ME"}, 4},
    };
    for (const auto& c : cases) {
        seed(c.rows);
        CheckServiceStatus();
        EXPECT_EQ(ServiceStatus(), c.status) << c.rows.join('|').toStdString();
    }
}

TEST_F(ServiceStatusTest, UnreadableRowsLeaveTheStatusUndetermined)
{
    seed({"ME"});
    CheckServiceStatus();
    ASSERT_EQ(ServiceStatus(), 3);
    dm->IBDBDurazovaA.detach();
    CheckServiceStatus();
    // asked again, it reads again and fails again
    EXPECT_EQ(ServiceStatus(), 0);
}

} // namespace
