// The suite's data of tests/fixtures (app_image.sql: the pictures, uzytkownicy.sql: the users jan 1
// with "tajne", ewa 2, ...) added to an open database.
#pragma once

#include "db/Firebird.h"
#include "db/Script.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QFile>

#include <initializer_list>

// each script in turn
inline void runFixtureScripts(db::Attachment& Database, std::initializer_list<const char*> Names)
{
    for (const char* name : Names) {
        QFile f(testsupport::fixturePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        db::runScript(Database, QString::fromUtf8(f.readAll()));
    }
}
