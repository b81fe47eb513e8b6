#include "db/Metadata.h"

#include "db/Firebird.h"

namespace db {

namespace {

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

QSet<QString> ColumnsWithDefaults(Transaction& tr, const QString& table)
{
    Query q(tr, QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME)\n"
                               "FROM RDB$RELATION_FIELDS RF\n"
                               "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\n"
                               "WHERE RF.RDB$RELATION_NAME = :TABLE AND (RF.RDB$DEFAULT_SOURCE IS NOT NULL\n"
                               "  OR F.RDB$DEFAULT_SOURCE IS NOT NULL OR RF.RDB$IDENTITY_TYPE IS NOT NULL\n"
                               "  OR F.RDB$COMPUTED_BLR IS NOT NULL)"));
    q.setParam(QStringLiteral("TABLE"), table);
    q.execute();
    QSet<QString> names;
    while (q.next())
        names.insert(q.value(0).toString());
    return names;
}

} // namespace db
