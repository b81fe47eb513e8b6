// A settings file, a day-log folder and a user database for tests of the engine's routines.
#pragma once

#include "engine/base/DatabaseActivity.h"
#include "support/SettingsFixture.h"

class EngineFixture : public SettingsFixture {
protected:
    QString usersPath;

    void SetUp() override
    {
        SettingsFixture::SetUp();
        if (HasFatalFailure())
            return;
        usersPath = testsupport::makeUsersDatabase(dir.file("USERS.GDB"));
        UsersDatabase().Renew();
        UsersDatabase().Database().connect(usersPath, testsupport::adminUser(), testsupport::adminPassword());
    }

    void TearDown() override
    {
        CloseAllDatabases();
        SettingsFixture::TearDown();
    }

    // one statement on the user database, committed; the value of a RETURNING or select, if any
    QVariant users(const QString& sql, const QVariantMap& params = {})
    {
        const QList<QVariantList> rows = testsupport::runSql(usersPath, sql, params);
        return rows.isEmpty() || rows[0].isEmpty() ? QVariant() : rows[0][0];
    }
};
