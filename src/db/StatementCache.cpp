#include "db/StatementCache.h"
#include "db/SqlText.h"
#include "db/Text.h"

using namespace Firebird;

namespace db {

bool Prepared::isSelect() const
{
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

std::unique_ptr<Prepared> prepare(IAttachment* att, ITransaction* tra, const QString& sql, bool positional)
{
    auto p = std::make_unique<Prepared>();
    p->sql = sql;
    p->positional = positional;
    ParsedSql parsed = positional ? ParsedSql{sql, {}} : parseParams(sql);
    p->positions = parsed.positions;
    for (const QString& n : parsed.positions) {
        if (!p->nameIndex.contains(n)) {
            p->nameIndex.insert(n, int(p->names.size()));
            p->names << n;
        }
        p->valueIndex.push_back(size_t(p->nameIndex.value(n)));
    }
    p->values.resize(size_t(p->names.size()));
    Status s;
    p->stmt.reset(att->prepare(&s, tra, 0, toWire(parsed.sql).constData(), SQL_DIALECT_V6,
                               IStatement::PREPARE_PREFETCH_METADATA));
    if (s.failed()) {
        Error e = errorFromStatus(s.raw());
        e.setStatement(sql, {});
        throw e;
    }
    p->type = p->stmt->getType(&s);
    p->inMeta.reset(p->stmt->getInputMetadata(&s));
    check(s);
    p->outMeta.reset(p->stmt->getOutputMetadata(&s));
    check(s);
    p->in = layoutOf(p->inMeta.get());
    p->out = layoutOf(p->outMeta.get());
    if (positional) {
        for (size_t i = 0; i < p->in.fields.size(); ++i) {
            const QString name = QString::number(i + 1);
            p->positions << name;
            p->nameIndex.insert(name, int(i));
            p->names << name;
            p->valueIndex.push_back(i);
        }
        p->values.resize(p->in.fields.size());
    }
    for (size_t i = 0; i < p->in.fields.size() && i < size_t(p->positions.size()); ++i)
        p->in.fields[i].name = p->positions[qsizetype(i)];
    p->outBuf.assign(p->out.length, 0);
    for (size_t i = 0; i < p->out.fields.size(); ++i) {
        const FieldInfo& f = p->out.fields[i];
        // the first column of a name wins, as when a select names two of the same
        if (!f.alias.isEmpty() && !p->fieldIndex.contains(f.alias.toUpper()))
            p->fieldIndex.insert(f.alias.toUpper(), int(i));
    }
    for (size_t i = 0; i < p->out.fields.size(); ++i) {
        const FieldInfo& f = p->out.fields[i];
        if (!f.name.isEmpty() && !p->fieldIndex.contains(f.name.toUpper()))
            p->fieldIndex.insert(f.name.toUpper(), int(i));
    }
    if (p->positions.size() != qsizetype(p->in.fields.size())) {
        Error e(QStringLiteral("Liczba parametrów nie zgadza się z treścią polecenia"));
        e.setStatement(sql, {});
        throw e;
    }
    return p;
}

Prepared* StatementCache::idle(const QString& sql, bool positional) const
{
    const auto it = m_bySql.find(sql);
    if (it == m_bySql.end())
        return nullptr;
    for (const auto& p : it->second)
        if (!p->inUse && p->positional == positional)
            return p.get();
    return nullptr;
}

Prepared* StatementCache::add(std::unique_ptr<Prepared> p)
{
    auto& list = m_bySql[p->sql];
    list.push_back(std::move(p));
    return list.back().get();
}

int StatementCache::count() const
{
    int n = 0;
    for (const auto& [sql, list] : m_bySql)
        n += int(list.size());
    return n;
}

void StatementCache::clearIdle()
{
    for (auto it = m_bySql.begin(); it != m_bySql.end();) {
        auto& list = it->second;
        std::erase_if(list, [](const std::unique_ptr<Prepared>& p) { return !p->inUse; });
        it = list.empty() ? m_bySql.erase(it) : std::next(it);
    }
}

} // namespace db
