/*
 * Prepares statements into Prepared records and keeps them in a cache by text. prepare turns :NAME
 * into '?', maps each '?' to a per-name value slot, prepares on the server, reads the input and
 * output metadata, and builds the output buffer and a column-name index. StatementCache owns each
 * Prepared in m_bySql. take and add mark one in use. release puts it at the front of m_idle and
 * frees idle ones beyond the bound from the back, least recently released first. idleAt is valid
 * only while the statement is idle.
 */
#include "db/StatementCache.h"
#include "db/SqlText.h"
#include "db/Text.h"

#include <algorithm>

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
    // Positional text is sent as it stands, so no names come from it; they are made from the
    // metadata further down.
    ParsedSql parsed = positional ? ParsedSql{sql, {}} : parseParams(sql);
    p->positions = parsed.positions;
    // For ':A = :B or :A', positions are A,B,A, names are A,B, and valueIndex is 0,1,0.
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
        // No values are bound yet, so the error carries only the text.
        e.setStatement(sql, {});
        raise(e);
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
            // Positional parameters are named by their 1-based place ('1', '2', ...), so logs and
            // name lookups still work.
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
    // The buffer matches the output message length and starts zeroed.
    p->outBuf.assign(p->out.length, 0);
    for (size_t i = 0; i < p->out.fields.size(); ++i) {
        const FieldInfo& f = p->out.fields[i];
        // the first column of a name wins, as when a select names two of the same
        if (!f.alias.isEmpty() && !p->fieldIndex.contains(f.alias.toUpper()))
            p->fieldIndex.insert(f.alias.toUpper(), int(i));
    }
    // Plain names come after every alias, so they fill only names no alias took.
    for (size_t i = 0; i < p->out.fields.size(); ++i) {
        const FieldInfo& f = p->out.fields[i];
        if (!f.name.isEmpty() && !p->fieldIndex.contains(f.name.toUpper()))
            p->fieldIndex.insert(f.name.toUpper(), int(i));
    }
    // A count of :NAME uses that differs from the engine's parameter count is thrown; p is freed
    // as the exception unwinds.
    if (p->positions.size() != qsizetype(p->in.fields.size())) {
        Error e(QStringLiteral("Liczba parametrów nie zgadza się z treścią polecenia"));
        e.setStatement(sql, {});
        raise(e);
    }
    return p;
}

// A negative bound becomes 0, so every released statement is freed at once.
StatementCache::StatementCache(int idleBound) : m_idleBound(std::max(0, idleBound))
{
}

Prepared* StatementCache::take(const QString& sql, bool positional)
{
    const auto it = m_bySql.find(sql);
    if (it == m_bySql.end())
        return nullptr;
    // Several Prepared of one text can exist when they are in use at the same time; only an idle
    // one of the same parameter form is taken.
    for (const auto& p : it->second)
        if (!p->inUse && p->positional == positional) {
            // The stored iterator unlinks it from the idle list without a search.
            m_idle.erase(p->idleAt);
            p->inUse = true;
            return p.get();
        }
    return nullptr;
}

Prepared* StatementCache::add(std::unique_ptr<Prepared> p)
{
    p->inUse = true;
    auto& list = m_bySql[p->sql];
    list.push_back(std::move(p));
    return list.back().get();
}

void StatementCache::release(Prepared* p)
{
    // A second release is ignored, so a statement never sits in m_idle twice.
    if (!p->inUse)
        return;
    p->inUse = false;
    m_idle.push_front(p);
    p->idleAt = m_idle.begin();
    // For example, with a bound of 2, releasing C onto idle B,A gives C,B,A, and A is freed.
    while (m_idle.size() > size_t(m_idleBound)) {
        Prepared* oldest = m_idle.back();
        m_idle.pop_back();
        erase(oldest);
    }
}

void StatementCache::erase(Prepared* p)
{
    const auto it = m_bySql.find(p->sql);
    if (it == m_bySql.end())
        return;
    // Dropping the owning pointer frees the Prepared, its statement and any cursor.
    std::erase_if(it->second, [p](const std::unique_ptr<Prepared>& own) { return own.get() == p; });
    if (it->second.empty())
        m_bySql.erase(it);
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
    while (!m_idle.empty()) {
        Prepared* p = m_idle.back();
        m_idle.pop_back();
        erase(p);
    }
}

void StatementCache::clear()
{
    // Frees every statement, including those in use.
    m_idle.clear();
    m_bySql.clear();
}

} // namespace db
