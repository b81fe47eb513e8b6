// This computer's scheduler status from the host rows, and the writing of its own row together
// with the service program's install and uninstall.
#include "common/XMLConf.h"
#include "console/support/ServiceFixture.h"
#include "platform/SystemdUnits.h"
#include "support/Programs.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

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

// The status read through a data module is of its database and of its console: neither a next
// data module nor a next console starts from it.
TEST_F(ServiceStatusTest, TheStatusEndsWithItsDataModuleAndItsConsole)
{
    seed({"SERVICE:ME"});
    ASSERT_EQ(ServiceStatus(), 5);
    dm.reset();
    EXPECT_EQ(ServiceStatus(), 0); // no data module to read it through

    dm = std::make_unique<TDM>();
    dm->IBDBDurazovaA.connect(users, testsupport::adminUser(), testsupport::adminPassword());
    ASSERT_EQ(ServiceStatus(), 5);
    {
        TConsoleApp next; // its own core, over a database of no host rows
        TDM module;
        module.IBDBDurazovaA.connect(testsupport::makeUsersDatabase(dir.file("NEXT.GDB")), testsupport::adminUser(),
                                     testsupport::adminPassword());
        EXPECT_EQ(ServiceStatus(), 1);
    }
    EXPECT_EQ(ServiceStatus(), 5);
}

TEST_F(ServiceInstallTest, ThisComputersRowFollowsTheProgramsResult)
{
    const struct {
        const char* name;
        QStringList before;
        int exitCode;
        int asked;
        QString error;
        QStringList program;   // what the service program was asked
        QStringList systemctl; // what was started after it
        QStringList after;
        int status;
    } cases[] = {
        {"install over a console host",
         {"ME", "PC2", "SERVICE:PC3"},
         0,
         5,
         "",
         {"/INSTALL"},
         {"start DurazovaSynSrv"},
         {"PC2", "SERVICE:PC3", "SERVICE:ME"},
         5},
        {"install again where it is",
         {"SERVICE:ME", "PC2"},
         0,
         5,
         "",
         {"/INSTALL"},
         {"start DurazovaSynSrv"},
         {"SERVICE:ME", "PC2"},
         5},
        {"a refused install",
         {"ME", "PC2"},
         1,
         5,
         "Instalacja usługi nie powiodła się. Kod zakończenia: 1",
         {"/INSTALL"},
         {},
         {"ME", "PC2"},
         3},
        {"a program that ends with 2",
         {"PC2"},
         2,
         5,
         "Instalacja usługi nie powiodła się. Sprawdź czy program DurazovaSynSrv.exe istnieje w katalogu: DIR",
         {"/INSTALL"},
         {},
         {"PC2"},
         4},
        {"uninstall", {"SERVICE:ME", "PC2", "ME"}, 0, 2, "", {"/UNINSTALL"}, {"stop DurazovaSynSrv"}, {"PC2"}, 2},
        {"a refused uninstall",
         {"SERVICE:ME", "PC2"},
         1,
         2,
         "Deinstalacja usługi nie powiodła się. Kod zakończenia: 1",
         {"/UNINSTALL"},
         {},
         {"SERVICE:ME", "PC2"},
         5},
        {"uninstall to a console host", {"SERVICE:ME"}, 0, 3, "", {"/UNINSTALL"}, {"stop DurazovaSynSrv"}, {"ME"}, 3},
        // no service here: the row alone changes, and the status is the one asked
        {"console host", {"PC2"}, 0, 3, "", {}, {}, {"PC2", "ME"}, 3},
        {"neither", {"ME", "SERVICE:PC2"}, 0, 2, "", {}, {}, {"SERVICE:PC2"}, 2},
        {"no status 4", {"ME"}, 0, 4, "Takiej wartości statusu usługi nie można zapisać", {}, {}, {"ME"}, 3},
        {"no status 6", {"ME"}, 0, 6, "Takiej wartości statusu usługi nie można zapisać", {}, {}, {"ME"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seed(c.before);
        CheckServiceStatus();
        QFile::remove(programDir.file("calls"));
        systemctl.clearCalls();
        exitWith(c.exitCode);

        EXPECT_EQ(errorOf(c.asked), QString(c.error).replace("DIR", programDir.path()));
        EXPECT_EQ(programCalls(), c.program);
        EXPECT_EQ(systemctl.calls(), c.systemctl);
        EXPECT_EQ(settingsRows(), namedSorted(c.after));
        EXPECT_EQ(ServiceStatus(), c.status);
    }
}

TEST_F(ServiceInstallTest, AMissingProgramOrStatusWritesNothing)
{
    seed({"ME"});
    testsupport::TempDir empty;
    SetServiceProgramFolder(empty.path() + "/");
    EXPECT_EQ(errorOf(5), "Instalacja usługi nie powiodła się. Sprawdź czy program DurazovaSynSrv.exe istnieje "
                          "w katalogu: " +
                              empty.path());
    EXPECT_EQ(settingsRows(), namedSorted({"ME"}));
    EXPECT_TRUE(systemctl.calls().isEmpty());

    dm->IBDBDurazovaA.detach();
    EXPECT_EQ(errorOf(2), "Błąd sprawdzenia statusu usługi");
    EXPECT_EQ(settingsRows(), namedSorted({"ME"}));
}

TEST_F(ServiceInstallTest, ARefusedRowRollsBackTheDeleteToo)
{
    seed({"ME", "PC2"});
    exec("CREATE EXCEPTION NO_SERVICE_ROW 'no service rows'");
    exec("CREATE TRIGGER SYN_SETTINGS_REFUSE FOR SYN_SETTINGS BEFORE INSERT AS BEGIN "
         "IF (NEW.SERVER_NAME STARTING WITH 'SERVICE') THEN EXCEPTION NO_SERVICE_ROW; END");
    CheckServiceStatus();
    EXPECT_NE(errorOf(5), QString());
    EXPECT_EQ(programCalls(), QStringList{"/INSTALL"});
    EXPECT_EQ(settingsRows(), namedSorted({"ME", "PC2"}));
    // read again on the console's own connection, which would see its own delete
    CheckServiceStatus();
    EXPECT_EQ(ServiceStatus(), 3);
    // the connection's transaction is usable again
    exitWith(0);
    EXPECT_EQ(errorOf(3), QString());
    EXPECT_EQ(settingsRows(), namedSorted({"ME", "PC2"}));
}

TEST_F(ServiceInstallTest, ProgramRunWaitExitCodes)
{
    const struct {
        QString program;
        QStringList args;
        bool ok;
        quint32 code;
    } cases[] = {
        {"/bin/sh", {"-c", "exit 0"}, true, 0},          {"/bin/sh", {"-c", "exit 3"}, false, 3},
        {"/bin/sh", {"-c", "exit 255"}, false, 255},     {"/bin/sh", {"-c", "kill -KILL $$"}, false, 128 + 9},
        {programDir.file("nothing-here"), {}, false, 2},
    };
    for (const auto& c : cases) {
        quint32 code = 77;
        EXPECT_EQ(ProgramRunWait(c.program, c.args, QString(), true, code), c.ok) << c.args.join(' ').toStdString();
        EXPECT_EQ(code, c.code) << c.args.join(' ').toStdString();
    }
    // the folder given is the program's current one
    quint32 code = 77;
    EXPECT_TRUE(ProgramRunWait("/bin/sh", {"-c", "test \"$(pwd)\" = '" + programDir.path() + "'"}, programDir.path(),
                               true, code));
    // not waited for: never true, the code stays 2
    EXPECT_FALSE(ProgramRunWait("/bin/sh", {"-c", "exit 0"}, QString(), false, code));
    EXPECT_EQ(code, 2u);
}

// The real service program, its unit written to a folder of the test, and systemctl started on
// its own as the console leaves it.
TEST_F(ServiceInstallTest, TheRealProgramInstallsAndRemovesItsUnit)
{
    SetProgramStarter(nullptr);
    testsupport::TempDir units;
    const QString exe = testsupport::installProgram(programDir.path(), "DurazovaSynSrv");
    testsupport::writeSettings(programDir.path(), programDir.path());
    TXMLConfig cfg(programDir.file("settings.xml"), "CONFIG");
    cfg.SetValue("Tarnivex\\SYN_SERVICE\\UNIT_FOLDER", units.path());
    cfg.Save();
    const QString unit = units.file("DurazovaSynSrv.service");

    const auto waitForCall = [this](const QString& call) {
        QDeadlineTimer deadline(30000);
        while (!systemctl.calls().contains(call) && !deadline.hasExpired())
            QThread::msleep(20);
        return systemctl.calls().contains(call);
    };

    seed({"ME"});
    CheckServiceStatus();
    EXPECT_EQ(errorOf(5), QString());
    EXPECT_EQ(platform::UnitFileValue(unit, "ExecStart"), "\"" + exe + "\"");
    EXPECT_TRUE(waitForCall("start DurazovaSynSrv"));
    EXPECT_EQ(settingsRows(), namedSorted({"SERVICE:ME"}));

    EXPECT_EQ(errorOf(2), QString());
    EXPECT_FALSE(QFile::exists(unit));
    EXPECT_TRUE(waitForCall("stop DurazovaSynSrv"));
    EXPECT_TRUE(settingsRows().isEmpty());

    // gone already: the program refuses and says why, the status stays
    seed({"SERVICE:ME"});
    CheckServiceStatus();
    EXPECT_EQ(errorOf(2), "Deinstalacja usługi nie powiodła się. Kod zakończenia: 1\r\nService DurazovaSynSrv not "
                          "removed: service DurazovaSynSrv is not installed (" +
                              unit + ")");
    EXPECT_EQ(ServiceStatus(), 5);
}

} // namespace
