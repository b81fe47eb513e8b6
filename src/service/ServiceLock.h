// One scheduler service per user database at a time, whichever computer or folder it runs from:
// the service holds a row of the run lock's table for its whole life, on an attachment of its own.
#pragma once

#include "engine/base/SyncLock.h"

#include <QString>

#include <memory>

class TServiceLock {
public:
    // The lock of the user database UsersDatabase() has open: held already, taken now, or taken
    // again after its connection was lost (with a day-log line). False with who holds it in
    // holder when another service does. Raises when its own connection cannot be made.
    bool Hold(QString& holder);
    // Hold before a task runs: false when the lock is held elsewhere or cannot be checked (said in
    // the day log), so that no pair runs without it.
    bool HeldForTask();
    bool Held() const { return m_held; }

private:
    std::unique_ptr<TLockRow> m_row;
    QString m_connection;
    QString m_usersName;
    QString m_key;
    QString m_identity;
    bool m_held = false;
};
