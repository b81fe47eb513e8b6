#include "console/core/base/LogicEngine.h"

#include "common/DBFunctions.h"
#include "common/SettingsXml.h"
#include "common/SqlNames.h"
#include "common/SynError.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/base/UserTools.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "db/Metadata.h"
#include "db/Trace.h"

#include <QEventLoop>
#include <QTimer>

#include <limits>
#include <stdexcept>

namespace {

TTableComponent Component(const char* Table, db::Transaction& Transaction)
{
    TTableComponent c;
    c.TableName = QString::fromLatin1(Table);
    c.Def = FindTableDef(c.TableName);
    c.Transaction = &Transaction;
    return c;
}

} // namespace

TDM::TDM()
    : T_GUI_MENU(Component("SYN_GUI_MENU", IBTransactionUsers)),
      T_GUI_MENU_SCHEMAT(Component("SYN_GUI_MENU_SCHEMAT", IBTransactionUsers)),
      T_GUI_SCHEMAT(Component("SYN_GUI_SCHEMAT", IBTransactionUsers)),
      T_USER_GUI(Component("SYN_GUI_UZYTKOWNIK", IBTransactionUsers)),
      // the suite's picture table: only its name is used
      T_APP_IMAGE{QStringLiteral("APP_IMAGE"), nullptr, &IBTransactionUsers, QString(), QString()},
      T_POPUP_ACTION_SCHEMAT(Component("SYN_POPUP_ACTION_SCHEMAT", IBTransactionUsers)),
      T_POPUP_GUI(Component("SYN_POPUP_GUI", IBTransactionUsers)),
      T_POPUP_ACTION_USER(Component("SYN_POPUP_ACTION_USER", IBTransactionUsers)),
      T_BTN_UZYTKOWNIK(Component("SYN_FORM_BTN_UZYTKOWNIK", IBTransactionUsers)),
      T_FORM_UZYTKOWNIK(Component("SYN_FORM_GUI_UZYTKOWNIK", IBTransactionUsers)),
      T_FORM_MAIN_ACTION(Component("SYN_FORM_MAIN_ACTION", IBTransactionUsers)),
      T_VIEWER_GUI_UZYTKOWNIK(Component("SYN_VIEWER_GUI_UZYTKOWNIK", IBTransactionUsers))
{
    if (!Core().DM)
        Core().DM = this;
    // both fire at the event loop's next turn: the end of the user's action that ran into it
    m_usersDownEnds.setSingleShot(true);
    m_usersDownEnds.setInterval(0);
    QObject::connect(&m_usersDownEnds, &QTimer::timeout, &m_usersDownEnds, [this] { m_usersDown.clear(); });
    m_schedulerReread.setSingleShot(true);
    m_schedulerReread.setInterval(0);
    QObject::connect(&m_schedulerReread, &QTimer::timeout, &m_schedulerReread, [this] { ReadSchedulerAgain(); });
}

TDM::~TDM()
{
    if (Core().DM == this) {
        Core().DM = nullptr;
        // what was read through this module says nothing of the next one's database
        Core().FServiceStatus = 0;
    }
    // each on its own: a failed one leaves the other still to be rolled back
    IBTransaction.rollbackQuietly(db::End::ForGood);
    IBTransactionUsers.rollbackQuietly(db::End::ForGood);
}

void TDM::Reconnect(db::Attachment& Database, db::Transaction& Transaction)
{
    // a broken connection's transaction is dropped with it below
    Transaction.rollbackQuietly(db::End::ForGood);
    Database.detach();
    TSettings& s = AppSettings();
    Database.connect(s.FullPathToUsers(), s.AdminUser(), s.AdminPassword());
}

void TDM::ConnectIBDatabase()
{
    Reconnect(IBDatabase, IBTransaction);
}

void TDM::ConnectIBDBDurazovaA()
{
    Reconnect(IBDBDurazovaA, IBTransactionUsers);
    m_usersKept = true;
    m_usersDown.clear();
    if (AppSettings().UpdateTable())
        UpdateUsersDatabase(IBDBDurazovaA);
}

void TDM::KeepUsersConnection()
{
    if (!m_usersKept)
        return;
    if (!m_usersDown.isEmpty())
        throw EUsersConnectionDown(m_usersDown);
    if (IBDBDurazovaA.isConnected() && !IBDBDurazovaA.isLost())
        return;
    ReopenUsersConnection();
}

void TDM::InUsersConnection(const std::function<void()>& Work)
{
    KeepUsersConnection();
    try {
        Work();
        return;
    } catch (const EUsersConnectionDown&) {
        throw;
    } catch (const db::Error&) {
        if (!m_usersKept || !UsersConnectionLost())
            throw;
    }
    ReopenUsersConnection();
    Work();
}

bool TDM::UsersConnectionLost()
{
    if (IBDBDurazovaA.isLost())
        return true;
    // The first call after the server ended the connection can fail with another error (a cursor
    // closed in the same exchange): the connection itself is asked.
    try {
        db::Query q(IBTransactionUsers, QStringLiteral("select 1 from RDB$DATABASE"));
        q.execute();
        q.next();
        q.close();
        return false;
    } catch (const db::Error&) {
        return IBDBDurazovaA.isLost();
    }
}

void TDM::CheckUsersConnection()
{
    if (m_usersKept)
        InUsersConnection([this] {
            if (UsersConnectionLost())
                throw db::EConnectionLost(QStringLiteral("Połączenie z bazą danych zostało zerwane"));
        });
}

void TDM::ReopenUsersConnection()
{
    try {
        Reconnect(IBDBDurazovaA, IBTransactionUsers);
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const db::Error*>(&e);
        const QString reason = (error ? error->message() : QString::fromUtf8(e.what())).trimmed();
        m_usersDown = QStringLiteral("Utracono połączenie z bazą danych %1 i nie udało się go przywrócić.\r\n"
                                     "Przyczyna : %2")
                          .arg(AppSettings().FullPathToUsers(), reason);
        m_schedulerReread.stop();
        // rows read over the lost connection are not shown as the schedule's present state
        IBDSScheduler.Close();
        Komunikat(QStringLiteral("Uwaga"), m_usersDown, QStringLiteral("L"), 1);
        // started after the message, whose own event loop is still part of this action
        m_usersDownEnds.start();
        throw EUsersConnectionDown(m_usersDown);
    }
    m_schedulerReread.start();
}

void TDM::ReadSchedulerAgain()
{
    if (!IBDSScheduler.Active())
        return;
    try {
        GetTasksAgain();
    } catch (const std::exception&) {
        // the list stays as the failed read left it; the next action reads it again
        db::TraceError("TDM::ReadSchedulerAgain");
    }
}

QStringList TDM::MissingInterfaceTables()
{
    QStringList missing;
    InUsersConnection([&] {
        missing.clear();
        db::Transaction tr(IBDBDurazovaA, true);
        for (const TTableDef& def : SystemTableCatalogue()) {
            if (def.kind == TTableKind::tkInterface && !db::IsTableExists(tr, def.name))
                missing << def.name;
        }
        tr.rollback();
    });
    return missing;
}

bool TDM::Login(const QString& UserName, const QString& Password)
{
    ConnectIBDBDurazovaA();
    bool ok = false;
    try {
        db::Query IBQLogin(
            IBTransactionUsers,
            QStringLiteral("select KLUCZ, IDENTYFIKATOR, PASS from UZYTKOWNICY\nwhere IDENTYFIKATOR = :LOGIN"));
        IBQLogin.setParam(QStringLiteral("LOGIN"), UserName);
        IBQLogin.execute();
        if (IBQLogin.next()) {
            const QString stored = IBQLogin.text(QStringLiteral("PASS"));
            ok = PassIsEncrypted(UserName) ? stored == MD5EncryptString(Password) : stored == Password;
            if (ok)
                Core().Kod_uzytkownika = IBQLogin.value(QStringLiteral("KLUCZ")).toInt();
        }
        IBQLogin.close();
    } catch (const std::exception& e) {
        PublishException(e, true);
        ok = false;
    }
    EndLoginReads();
    return ok;
}

bool TDM::LoginFromDurazova()
{
    if (!platform::ErpRunning(ErpLink))
        return false;
    bool ok = false;
    try {
        if (platform::ErpRequest(ErpLink, QStringLiteral("LoggedState")) == 1) {
            const long long id = platform::ErpRequest(ErpLink, QStringLiteral("LoggedUserId"));
            // KLUCZ is an INTEGER: a larger number would reach the query cut to another user
            if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max())
                throw ESynError(QStringLiteral("ERP program's user id out of range"));
            InUsersConnection([&] {
                db::Query IBQGetUserByID(
                    IBTransactionUsers,
                    QStringLiteral("select IDENTYFIKATOR, PASS from UZYTKOWNICY\nwhere KLUCZ = :ID"));
                IBQGetUserByID.setParam(QStringLiteral("ID"), id);
                IBQGetUserByID.execute();
                if (IBQGetUserByID.next()) {
                    TSettings& s = AppSettings();
                    s.SetUserName(IBQGetUserByID.text(QStringLiteral("IDENTYFIKATOR")));
                    s.SetPassword(IBQGetUserByID.text(QStringLiteral("PASS")));
                    Core().Kod_uzytkownika = static_cast<int>(id);
                    ok = true;
                }
                IBQGetUserByID.close();
            });
        }
    } catch (const std::exception& e) {
        PublishException(e, true);
        ok = false;
    }
    EndLoginReads();
    return ok;
}

// A login check's reads end with it (its queries ran on IBTransactionUsers).
void TDM::EndLoginReads()
{
    // each on its own: a failed one leaves the other still to be rolled back
    IBTransactionUsers.rollbackQuietly(db::End::ForGood);
    IBTransaction.rollbackQuietly(db::End::ForGood);
}

int TDM::GetLastIndex(const QString& TableName, TDatabaseKind)
{
    int last = 0;
    InUsersConnection([&] {
        db::Query q(IBTransactionUsers, QStringLiteral("select max(KLUCZ) as idx from %1").arg(SqlName(TableName)));
        q.execute();
        last = q.next() ? q.value(0).toInt() : 0;
    });
    return last;
}

int TDM::GetLastIndex(const QString& Column, const QString& TableName, db::Transaction& Database)
{
    db::Query q(Database,
                QStringLiteral("select max(%1) as LastIndex from %2").arg(ColumnSqlName(Column), SqlName(TableName)));
    q.execute();
    return q.next() ? q.value(0).toInt() : 0;
}

TDM& DataModule()
{
    if (!Core().DM)
        throw ESynError(QStringLiteral("Brak modułu danych"));
    return *Core().DM;
}

bool RunInUsersTransaction(const std::function<void(db::Transaction&)>& Work)
{
    return Core().DM && RunInUsersTransaction(*Core().DM, Work);
}

bool RunInUsersTransaction(TDM& Dm, const std::function<void(db::Transaction&)>& Work)
{
    bool done = false;
    try {
        Dm.InUsersConnection([&] {
            // rolled back, the failure goes on: a lost connection is mended and the work run again
            done = InUsersTransaction(Dm.IBTransactionUsers, db::End::Retaining, Work,
                                      [](const std::exception&) { throw; });
        });
    } catch (const std::exception&) {
        db::TraceError("RunInUsersTransaction");
        return false;
    }
    return done;
}

void delay(int Milliseconds)
{
    if (Milliseconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
