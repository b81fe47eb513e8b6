// A systemctl stand-in for tests: a small script in a temporary folder that appends each call
// (its arguments joined by blanks) to a file and fails the calls it is told to refuse. While the
// object lives, its folder comes first on this process's PATH.
#pragma once

#include "support/TestDb.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

class FakeSystemctl {
public:
    FakeSystemctl();
    ~FakeSystemctl();
    FakeSystemctl(const FakeSystemctl&) = delete;
    FakeSystemctl& operator=(const FakeSystemctl&) = delete;

    QString folder() const { return m_dir.path(); }
    QString program() const { return m_dir.file(QStringLiteral("systemctl")); }
    // PATH with the fake first, for programs started by the test
    QString path() const;
    QStringList calls() const;
    void clearCalls();
    // this exact call exits with 1 from now on, saying why on standard error: "Failed to run: "
    // and the call, or the reason given (which every refused call then says)
    void refuse(const QString& call, const QString& reason = QString());

private:
    TempDir m_dir;
    QByteArray m_oldPath;
};

// True when the tool is installed (the generated units are checked with it then).
bool haveProgram(const QString& name);

} // namespace testsupport
