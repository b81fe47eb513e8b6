// What the systemd stand-ins share: unit names from free text, the quoting of unit file values,
// unit files written in one piece, and systemctl started with an argument list.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace platform {

// A failure of the operating system's side: systemctl refused, a unit file could not be written,
// the ERP program's session did not answer.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The unit name of a free text by the rules of systemd-escape; '/' is escaped too, so that no
// text reads as a path. Throws for an empty text or one too long for a unit name.
QString SystemdEscape(const QString& text);

// One word of an Exec line: quoted, with the specifier '%' and the variable sign '$' doubled.
QString SystemdExecWord(const QString& word);
// A value read to the end of its line (Description=, WorkingDirectory=): specifiers doubled.
QString SystemdValue(const QString& value);
// Refuses a text that would end its line early in a unit file.
void CheckOneLine(const QString& what, const QString& value);

// Writes the file in one piece (no half-written unit is ever read), mode 0644.
void WriteUnitFile(const QString& path, const QString& text);
// The value of the first "key=" line of a unit file; empty when the file or the key is missing.
QString UnitFileValue(const QString& path, const QString& key);

struct SystemctlResult {
    int exitCode = -1; // -1 when the program could not be started or did not end
    QString output;
    QString error;
};

// systemctl, found on PATH unless a path is given; started without a shell.
class Systemctl {
public:
    explicit Systemctl(QString program = QStringLiteral("systemctl"), int timeoutMs = 60000);
    SystemctlResult run(const QStringList& args) const;
    // run() that throws PlatformError with systemctl's own words when it fails
    void check(const QStringList& args) const;

private:
    QString m_program;
    int m_timeoutMs;
};

} // namespace platform
