/*
 * Small shared helpers: cutting text around a character, 0/1 flags and their "TAK"/"NIE" words,
 * this machine's host name, and a column check and commit step for TLocalTable.
 */
#include "common/MiscTools.h"

#include "common/LocalTable.h"
#include "db/Trace.h"

#include <unistd.h>

QString BeforeFirst(const QString& Text, QChar Ch)
{
    const qsizetype pos = Text.indexOf(Ch);
    return pos < 0 ? Text : Text.left(pos);
}

QString AfterFirst(const QString& Text, QChar Ch)
{
    const qsizetype pos = Text.indexOf(Ch);
    return pos < 0 ? QString() : Text.mid(pos + 1);
}

QString CutSpaceCharOnEndString(const QString& Text)
{
    QString result = Text;
    // The size check keeps one character: "   " becomes " ", and an empty text stays empty.
    while (result.size() > 1 && result.endsWith(QLatin1Char(' ')))
        result.chop(1);
    return result;
}

bool IntToBoolean(int Value)
{
    // Only exactly 1 counts as true; 2 or -1 give false.
    return Value == 1;
}

int BoolToInt(bool Value)
{
    return Value ? 1 : 0;
}

QString SetTextYesNo(qint16 Value)
{
    switch (Value) {
    case 0:
        return QStringLiteral("NIE");
    case 1:
        return QStringLiteral("TAK");
    default:
        return QString();
    }
}

QString GetComputerNetName()
{
    // The buffer is zero-filled, so a shorter name is already terminated.
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer) != 0)
        return QString();
    // gethostname need not terminate a name that fills the buffer.
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromLocal8Bit(buffer).toUpper();
}

bool IsFieldExists(const TLocalTable* DataSet, const QString& FieldName)
{
    return DataSet && DataSet->ColumnIndex(FieldName) >= 0;
}

void LocalTableCommit(const QList<TLocalTable*>& Tables)
{
    for (TLocalTable* t : Tables) {
        // Skipped: null entries, closed tables, and tables with no current row, unless a new
        // record is being inserted.
        if (!t || !t->Active() || (t->CurrentRow() < 0 && t->State() != dsInsert))
            continue;
        // a refused post leaves the record in edit with what was typed, for the user to correct
        try {
            // Edit comes before Post so that a table in browse state also has a record buffer to
            // post.
            t->Edit();
            t->Post();
        } catch (const std::exception&) {
            db::TraceError("LocalTableCommit");
        }
        try {
            // This runs after a failed post as well, so the table ends in edit state either way.
            t->Edit();
        } catch (const std::exception&) {
            db::TraceError("LocalTableCommit");
        }
    }
}
