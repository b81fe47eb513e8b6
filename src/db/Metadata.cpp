/*
 * Answers metadata questions by querying the Firebird system tables through Query on the caller's
 * transaction. The four existence checks share anyRow, which binds the named values, executes and
 * reports whether a first row came back. TableColumns joins each column of a table with its domain
 * and turns every row into a ColumnInfo keyed by the trimmed column name.
 */
#include "db/Metadata.h"

#include "db/Firebird.h"

namespace db {

namespace {

// Only the first fetch matters; the cursor stays open until q is destroyed on return. Each pair
// binds one :NAME of sql, and a name the text does not use throws from Query::setParam.
bool anyRow(Transaction& tr, const QString& sql, std::initializer_list<std::pair<const char*, QString>> params)
{
    Query q(tr, sql);
    for (const auto& [name, value] : params)
        q.setParam(QString::fromLatin1(name), value);
    q.execute();
    return q.next();
}

} // namespace

bool IsTableExists(Transaction& tr, const QString& name)
{
    return anyRow(tr, QStringLiteral("select * from RDB$RELATIONS where RDB$RELATION_NAME = :NAZWATAB"),
                  {{"NAZWATAB", name}});
}

bool IsGeneratorExists(Transaction& tr, const QString& name)
{
    return anyRow(tr, QStringLiteral("select * from RDB$GENERATORS where RDB$GENERATOR_NAME = :NAZWAGEN"),
                  {{"NAZWAGEN", name}});
}

bool IsTriggerExists(Transaction& tr, const QString& name)
{
    return anyRow(tr, QStringLiteral("select * from RDB$TRIGGERS where RDB$TRIGGER_NAME = :NAZWATRIGGER"),
                  {{"NAZWATRIGGER", name}});
}

bool IsFieldExists(Transaction& tr, const QString& table, const QString& field)
{
    return anyRow(tr,
                  QStringLiteral("SELECT a.RDB$FIELD_NAME, a.RDB$RELATION_NAME\n"
                                 "FROM RDB$RELATION_FIELDS a\n"
                                 "where a.RDB$RELATION_NAME =:TABLE and a.RDB$FIELD_NAME =:FIELD"),
                  {{"TABLE", table}, {"FIELD", field}});
}

QHash<QString, ColumnInfo> TableColumns(Transaction& tr, const QString& table)
{
    // TRIM drops the blank padding of the stored name so the hash keys are bare names. Column 4
    // takes the column's collation before its domain's. Column 5 is 1 when the engine fills an
    // omitted value. Column 6 prefers the length in characters.
    Query q(tr, QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE,\n"
                               "  F.RDB$FIELD_LENGTH, COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0),\n"
                               "  IIF(RF.RDB$DEFAULT_SOURCE IS NOT NULL OR F.RDB$DEFAULT_SOURCE IS NOT NULL\n"
                               "    OR RF.RDB$IDENTITY_TYPE IS NOT NULL OR F.RDB$COMPUTED_BLR IS NOT NULL, 1, 0),\n"
                               "  COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH)\n"
                               "FROM RDB$RELATION_FIELDS RF\n"
                               "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\n"
                               "WHERE RF.RDB$RELATION_NAME = :TABLE"));
    q.setParam(QStringLiteral("TABLE"), table);
    q.execute();
    QHash<QString, ColumnInfo> columns;
    while (q.next()) {
        constexpr int kChar = 14, kVarchar = 37, kCstring = 40, kBlob = 261;
        const int type = q.value(1).toInt();
        ColumnInfo c;
        c.blob = type == kBlob;
        // A blob is text only with sub-type 1. For example, a VARCHAR column is text, while a blob
        // of sub-type 0 is neither text nor anything but binary.
        c.text = type == kChar || type == kVarchar || type == kCstring || (c.blob && q.value(2).toInt() == 1);
        // Collation id 0 is the character set's own collation, so such text compares byte by byte;
        // every non-text column counts as binary too.
        c.binary = !c.text || q.value(4).toInt() == 0;
        // Blobs have no fixed length, so both lengths stay 0 for them.
        c.bytes = c.blob ? 0 : q.value(3).toInt();
        c.chars = c.blob ? 0 : q.value(6).toInt();
        c.filled = q.value(5).toInt() != 0;
        columns.insert(q.value(0).toString(), c);
    }
    return columns;
}

} // namespace db
