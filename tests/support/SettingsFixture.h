// A settings file and a day-log folder over a fixed clock, for tests of routines that read
// settings and write the day log.
#pragma once

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

// Each test gets a fresh temporary folder holding a settings.xml whose LOG_FOLDER is that same
// folder, so the day log lands beside the settings.
class SettingsFixture : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Every routine reads this value through SetNowFunction; a test may change it, and logLines
    // follows the change.
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0));

    // options written to the settings file before it is read
    virtual QMap<QString, QString> options() const { return {}; }

    void SetUp() override
    {
        SetNowFunction([this] { return now; });
        // Sleeps return at once, so routines that wait do not slow the test.
        SetSleepFunction([](int) {});
        QFile f(dir.file("settings.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QString rest;
        // options() is virtual and is called in SetUp rather than in the constructor, so a derived
        // fixture's override takes effect and adds its attributes to REST.
        const auto opts = options();
        for (auto it = opts.begin(); it != opts.end(); ++it)
            rest += QStringLiteral(" %1=\"%2\"").arg(it.key(), it.value().toHtmlEscaped());
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><Tarnivex>"
                               "<SYN_SERVICE LOG_FOLDER=\"%1\"><REST%2/></SYN_SERVICE></Tarnivex></CONFIG>\n")
                    .arg(dir.path(), rest)
                    .toUtf8());
        f.close();
        SetAppSettingsFile(dir.file("settings.xml"));
        SetLogForm(TLogForm::lfProgram);
        SetLogPrefix(QStringLiteral("exe_0_"));
    }

    void TearDown() override
    {
        // Undoes SetUp's clock and sleep overrides and clears the auto-update flag a test may have
        // set, so the next test starts without them.
        SetNowFunction({});
        SetSleepFunction({});
        AppSettings().SetInAutoUpdateProcess(false);
    }

    QStringList logLines() const
    {
        // The file name comes from LogFileName with the fixture's clock, so it matches the day the
        // routines wrote under.
        QFile f(dir.file(LogFileName(QStringLiteral("exe_0_"), now)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = testsupport::dayLogEntries(QString::fromUtf8(f.readAll()));
        // without the time stamp
        for (QString& l : lines)
            if (l.contains(QStringLiteral(" => ")))
                l = l.mid(l.indexOf(QStringLiteral(" => ")) + 4);
        return lines;
    }
};
