#include "db/Attachment.h"
#include "db/Client.h"
#include "db/StatementCache.h"
#include "db/Text.h"
#include "db/Trace.h"
#include "db/Transaction.h"
#include "db/ValueText.h"

using namespace Firebird;

namespace db {

namespace {

XpbHandle makeDpb(const QString& user, const QString& password)
{
    Status s;
    XpbHandle dpb(util()->getXpbBuilder(&s, IXpbBuilder::DPB, nullptr, 0));
    check(s);
    dpb->insertString(&s, isc_dpb_user_name, user.toUtf8().constData());
    dpb->insertString(&s, isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(&s, isc_dpb_lc_ctype, "WIN1250");
    check(s);
    return dpb;
}

} // namespace

Attachment::Attachment() : d(std::make_unique<AttachmentImpl>())
{
    registerValueConverters();
}

Attachment::~Attachment()
{
    try {
        detach();
    } catch (...) {
        // a destructor must not throw; a link the server already dropped leaves nothing to free
        TraceError("db::Attachment::~Attachment");
    }
}

void Attachment::connect(const QString& database, const QString& user, const QString& password)
{
    detach();
    XpbHandle dpb = makeDpb(user, password);
    Status s;
    Handle<IProvider> prov(master()->getDispatcher());
    IAttachment* att =
        prov->attachDatabase(&s, database.toUtf8().constData(), dpb->getBufferLength(&s), dpb->getBuffer(&s));
    check(s);
    d->att.reset(att);
    d->database = database;
}

void Attachment::create(const QString& database, const QString& user, const QString& password,
                        const QString& defaultCharset, int pageSize)
{
    detach();
    XpbHandle dpb = makeDpb(user, password);
    Status s;
    dpb->insertInt(&s, isc_dpb_page_size, pageSize);
    dpb->insertInt(&s, isc_dpb_sql_dialect, 3);
    if (!defaultCharset.isEmpty())
        dpb->insertString(&s, isc_dpb_set_db_charset, defaultCharset.toUtf8().constData());
    check(s);
    Handle<IProvider> prov(master()->getDispatcher());
    IAttachment* att =
        prov->createDatabase(&s, database.toUtf8().constData(), dpb->getBufferLength(&s), dpb->getBuffer(&s));
    check(s);
    d->att.reset(att);
    d->database = database;
}

void Attachment::detach()
{
    if (!d->att)
        return;
    d->cache.clear();
    d->att.reset(); // a broken link: the handle drops it quietly
}

void Attachment::dropDatabase()
{
    if (!d->att)
        return;
    d->cache.clear();
    Status s;
    d->att->dropDatabase(&s);
    check(s);
    d->att.forget();
}

bool Attachment::isConnected() const
{
    return bool(d->att);
}

const QString& Attachment::database() const
{
    return d->database;
}

void Attachment::executeImmediate(Transaction& tr, const QString& sql)
{
    if (!d->att)
        throw Error(QStringLiteral("Brak połączenia z bazą danych"));
    tr.start();
    Status s;
    d->att->execute(&s, tr.handle(), 0, toWire(sql).constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    if (s.failed()) {
        Error e = errorFromStatus(s.raw());
        e.setStatement(sql, {});
        throw e;
    }
}

int Attachment::cachedStatementCount() const
{
    return d->cache.count();
}

void Attachment::clearStatementCache()
{
    d->cache.clearIdle();
}

} // namespace db
