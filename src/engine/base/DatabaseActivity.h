// The databases of a run, one process-wide connection and default transaction per role, opened
// from the settings, and the small database routines the synchronisation routines share.
#pragma once

#include "common/SqlNames.h"
#include "db/Firebird.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

enum TExecuteMethod { emInternal = 0, emWintask = 1 };

// One role: its connection and its default transaction. A connector replaces both.
class TDatabaseRole {
public:
    explicit TDatabaseRole(QString transactionName);
    db::Attachment& Database() { return *m_att; }
    db::Transaction& Transaction() { return *m_tr; }
    const QString& TransactionName() const { return m_name; }
    bool Connected() const { return m_att->isConnected(); }
    // the connection string of the open database, or of the last one opened when it is closed
    QString DatabaseName() const;
    // new connection objects, the old ones dropped (their transaction rolled back)
    void Renew();
    void Close(); // rolls back what is still open, then detaches
    // Runs before every commit of a read-write transaction on this role's connection, the
    // connections that replace it included (db::Attachment::setCommitGuard). Empty: none.
    void SetCommitGuard(std::function<void()> guard);
    // Counts Renew: another value, another connection.
    int Generation() const { return m_generation; }

private:
    int m_generation = 0;
    QString m_name;
    std::function<void()> m_guard;
    QString m_lastDatabase;
    std::unique_ptr<db::Attachment> m_att;
    std::unique_ptr<db::Transaction> m_tr;
};

TDatabaseRole& UsersDatabase(); // "DefaultErpDbTransaction"
TDatabaseRole& ErpDatabase();   // "DefaultErpTransaction"
TDatabaseRole& SrcDatabase();   // "DefaultSrcTransaction"
TDatabaseRole& DestDatabase();  // "DefaultDesTransaction"
TDatabaseRole& B2BDatabase();   // "DefaultB2BTransaction"
void CloseAllDatabases();

// Opens USERS.GDB at the settings' path with the administrator login; errors are raised as
// "Błąd bazy USERS : " CRLF message, a connect a stop ended as EStopRequested.
void ConnectUsersDatabase();

// Each opens its role from the option keys; errors are raised as "Nieokreślony błąd łączenia
// z bazą " CRLF label CRLF message. After a stop, or a connect the stop ended: EStopRequested.
bool ConnectB2B2ErpErpDatabase();
bool ConnectErp2B2BErpDatabase();
bool ConnectErp2B2BB2BDatabase();
bool ConnectSrcDatabase();
bool ConnectDestDatabase();

// The error a connector or ConnectUsersDatabase raises.
class EConnectError : public std::runtime_error {
public:
    explicit EConnectError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The engine's answer to a failed InUsersTransaction: an ERROR line (a day log that cannot be
// written still raises). The engine runs it on UsersDatabase's transaction, ended for good.
void LogUsersFailure(const std::exception& error);

// A header line of the column labels, then one line per row of an executed query from its
// current row (or its first) to its end; ";" between fields, CRLF after every line.
QString DataSetToText(db::Query& q);
