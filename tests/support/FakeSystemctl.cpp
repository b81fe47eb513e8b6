/*
 * Writes a shell script named systemctl into the object's temporary folder and puts that folder
 * before the old PATH of this process until the destructor restores it. Each time the script runs,
 * it appends its joined arguments to the file calls beside it. It exits 1 when that exact line is
 * in the file refuse, printing the file reason or a default message on standard error. The object
 * and the script share state only through these three files.
 */
#include "support/FakeSystemctl.h"

#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace testsupport {

namespace {

// $* joins the arguments with blanks and grep -qxF matches a whole line literally, so a refusal
// hits only an identical argument list; the -- keeps a call that starts with a dash from being
// read as a grep option.
const char* const kScript = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$*" >> "$here/calls"
if [ -f "$here/refuse" ] && grep -qxF -- "$*" "$here/refuse"; then
  if [ -f "$here/reason" ]; then cat "$here/reason" >&2; else echo "Failed to run: $*" >&2; fi
  exit 1
fi
exit 0
)";

} // namespace

FakeSystemctl::FakeSystemctl()
{
    QFile f(program());
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the fake systemctl");
    f.write(kScript);
    f.close();
    // Without the owner's execute bit, the lookup through PATH would pass over the script.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The old PATH is kept so that path() can append it and the destructor can put it back.
    m_oldPath = qgetenv("PATH");
    qputenv("PATH", path().toLocal8Bit());
}

FakeSystemctl::~FakeSystemctl()
{
    qputenv("PATH", m_oldPath);
}

QString FakeSystemctl::path() const
{
    return folder() + QLatin1Char(':') + QString::fromLocal8Bit(m_oldPath);
}

QStringList FakeSystemctl::calls() const
{
    QFile f(m_dir.file(QStringLiteral("calls")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Each call is one line, and SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FakeSystemctl::clearCalls()
{
    QFile::remove(m_dir.file(QStringLiteral("calls")));
}

void FakeSystemctl::refuse(const QString& call, const QString& reason)
{
    QFile f(m_dir.file(QStringLiteral("refuse")));
    if (!f.open(QIODevice::Append))
        throw std::runtime_error("cannot write the refusals");
    f.write((call + QLatin1Char('\n')).toUtf8());
    if (reason.isEmpty())
        return;
    // The reason file is overwritten rather than appended, so the last reason given is the one
    // that every refused call prints.
    QFile said(m_dir.file(QStringLiteral("reason")));
    if (!said.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the reason");
    said.write((reason + QLatin1Char('\n')).toUtf8());
}

bool haveProgram(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

} // namespace testsupport
