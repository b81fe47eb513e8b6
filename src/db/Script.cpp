/*
 * Splits an isql-style script into statements and runs them one by one. splitScript copies quoted
 * text whole, drops comments and cuts at each occurrence of the current terminator. A SET TERM
 * statement is not output and only changes that terminator. runScript skips the session settings
 * and COMMIT lines and executes everything else.
 */
#include "db/Script.h"

#include "db/Firebird.h"

#include <QRegularExpression>

namespace db {

QStringList splitScript(const QString& script)
{
    QStringList out;
    QString term = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    // SET TERM is matched only as a whole statement. For example, "SET TERM ^ ;" is cut at the old
    // ';' and makes '^' the terminator, and "SET TERM ; ^" later restores ';'.
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto finish = [&]() {
        const QString stmt = current.trimmed();
        current.clear();
        if (stmt.isEmpty())
            return;
        const auto m = setTerm.match(stmt);
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        out << stmt;
    };
    while (i < n) {
        const QChar c = script[i];
        // A quoted span is copied whole, with a doubled quote staying inside, so a terminator
        // within a literal or quoted name never splits. An unclosed quote runs to the end of the
        // text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            current += script.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            // A line comment is dropped up to its newline, which is kept.
            qsizetype j = script.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j;
        } else if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            qsizetype j = script.indexOf(QLatin1String("*/"), i + 2);
            i = j < 0 ? n : j + 2;
            // A dropped block comment leaves one space so the words around it stay apart; an
            // unclosed one swallows the rest of the script.
            current += QLatin1Char(' ');
        } else if (QStringView(script).mid(i, term.size()) == term) {
            i += term.size(); // before finish(), which may change the terminator
            finish();
        } else {
            current += c;
            ++i;
        }
    }
    // Text after the last terminator still forms a statement.
    finish();
    return out;
}

void runScript(Attachment& att, const QString& script)
{
    static const QRegularExpression skipped(QStringLiteral("^(SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL)\\b|COMMIT\\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QString& stmt : splitScript(script)) {
        if (skipped.match(stmt).hasMatch())
            continue;
        Transaction tr(att);
        // A failure throws here; the statements before it stay committed.
        att.executeImmediate(tr, stmt);
        tr.commit();
    }
}

} // namespace db
