/*
 * Checks that a quiet rollback on an attachment the server has cut off neither throws nor stays
 * silent: it leaves exactly one trace entry naming the routine and the lost-connection kind.
 * CapturedTrace installs a collecting sink for its lifetime and puts the previous sink back when
 * destroyed, so only the rollback is captured. Each end mode runs on its own fresh attachment and
 * transaction.
 */
#include "db/Trace.h"
#include "db/Firebird.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

struct TEntry {
    QString where;
    QString kind;
    QString text;
};

// Keeps the entries of the test and gives the program's sink back at its end.
class CapturedTrace {
public:
    CapturedTrace()
        : m_before(db::SetTraceSink([this](const QString& where, const QString& kind, const QString& text) {
              entries.append({where, kind, text});
              return true;
          }))
    {
    }
    ~CapturedTrace() { db::SetTraceSink(m_before); }
    QList<TEntry> entries;

private:
    // The sink SetTraceSink returned when it was replaced; the destructor hands it back.
    db::TraceSink m_before;
};

} // namespace

TEST(TraceTest, AQuietRollbackOnALostAttachmentTracesAndDoesNotThrow)
{
    testsupport::TempDir dir;
    const QString path = testsupport::makeDatabase(dir.file("t.fdb"));
    for (const db::End end : {db::End::ForGood, db::End::Retaining}) {
        SCOPED_TRACE(end == db::End::ForGood ? "for good" : "retaining");
        db::Attachment att;
        att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att);
        {
            db::Query q(tr, "select 1 from rdb$database");
            q.execute();
            q.next();
        }
        // the server shuts the attachment down, as an administrator or a dropped link would
        {
            db::Attachment admin;
            admin.connect(path, testsupport::adminUser(), testsupport::adminPassword());
            db::Transaction t(admin);
            db::Query q(t, "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
            q.execute();
            t.commit();
        }
        QList<TEntry> entries;
        {
            CapturedTrace trace;
            EXPECT_NO_THROW(tr.rollbackQuietly(end));
            // Copied out before the scope ends, because the capture object and its list are
            // destroyed with it.
            entries = trace.entries;
        }
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].where, "db::Transaction::rollbackQuietly");
        EXPECT_EQ(entries[0].kind, "db::EConnectionLost");
        EXPECT_FALSE(entries[0].text.isEmpty());
    }
}
