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

} // namespace db
