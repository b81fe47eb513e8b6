// The ERP-2-B2B document copy between two embedded databases made from the fixtures.
#include "engine/EngineFixture.h"
#include "service/ServiceRoutines.h"

#include "db/Metadata.h"
#include "engine/copy/DbSynTools.h"
#include "engine/erp2b2b/DocumentImages.h"

#include <QDate>
#include <QDateTime>

#include <functional>

namespace {

struct TDoc {
    QString typ;
    int klucz = 0;
    int daysAgo = 0;
    QVariant zapisu; // data_zapisu; null for none
    QVariant numer = QStringLiteral("FV");
};

class DocumentImagesTest : public EngineFixture {
protected:
    QString erpPath;
    QString b2bPath;
    QList<int> pauses;
    const QDate today = QDate::currentDate(); // the engine's 'today', not the test clock
    const QDateTime saved = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0));

    QMap<QString, QString> options() const override { return {{"PDF_DAY", "7"}}; }

    void SetUp() override
    {
        EngineFixture::SetUp();
        SetSleepFunction([this](int ms) { pauses << ms; });
        DbSynTools::SetReconnectFunction([this](TDatabaseRole& r) { open(r); });
        freshDatabases(QString());
    }

    // new ERP and B2B databases, the roles connected to them
    void freshDatabases(const QString& suffix)
    {
        erpPath = testsupport::makeDatabase(dir.file("ERP" + suffix + ".FDB"), "erp.sql");
        b2bPath = testsupport::makeDatabase(dir.file("B2B" + suffix + ".FDB"), "b2b.sql");
        open(ErpDatabase());
        open(B2BDatabase());
    }

    void TearDown() override
    {
        SetDocumentRowObserver({});
        DbSynTools::SetReconnectFunction({});
        EngineFixture::TearDown();
    }

    void open(TDatabaseRole& r)
    {
        r.Renew();
        r.Database().connect(&r == &ErpDatabase() ? erpPath : b2bPath, testsupport::adminUser(),
                             testsupport::adminPassword());
    }

    bool b2bTriggerExists()
    {
        db::Transaction tr(B2BDatabase().Database(), true);
        const bool found = db::IsTriggerExists(tr, "DOKUMENT_BLOB_FORMAT_TRIG");
        tr.commit();
        return found;
    }

    // one statement on a database file from a connection of its own, committed
    QList<QVariantList> sql(const QString& path, const QString& text, const QVariantMap& params = {})
    {
        return testsupport::runSql(path, text, params);
    }

    void insert(const QString& path, const TDoc& d, const QByteArray& pdf)
    {
        sql(path,
            "INSERT INTO DOKUMENT_BLOB_FORMAT (DOKUMENT_TYP, DOKUMENT_KLUCZ, DATA_DOKUMENTU, DOKUMENT_NUMER, PDF, "
            "KWOTA_DOKUMENTU, DATA_ZAPISU) VALUES (:T, :K, :D, :N, :P, 123.45, :Z)",
            {{"T", d.typ},
             {"K", d.klucz},
             {"D", today.addDays(-d.daysAgo)},
             {"N", d.numer},
             {"P", pdf},
             {"Z", d.zapisu}});
    }

    // a row already on the platform, with the save time the test gives, not the trigger's stamp
    void insertB2B(const TDoc& d, const QByteArray& pdf)
    {
        sql(b2bPath, "ALTER TRIGGER DOKUMENT_BLOB_FORMAT_TRIG INACTIVE");
        insert(b2bPath, d, pdf);
        sql(b2bPath, "ALTER TRIGGER DOKUMENT_BLOB_FORMAT_TRIG ACTIVE");
    }

    // key -> (DOKUMENT_NUMER, PDF, DATA_ZAPISU) of the B2B table
    QMap<QString, QVariantList> b2bRows()
    {
        QMap<QString, QVariantList> m;
        for (const auto& r : sql(b2bPath, "SELECT DOKUMENT_TYP, DOKUMENT_KLUCZ, DOKUMENT_NUMER, PDF, DATA_ZAPISU, "
                                          "KWOTA_DOKUMENTU FROM DOKUMENT_BLOB_FORMAT"))
            m.insert(r[0].toString() + r[1].toString(), r.mid(2));
        return m;
    }

    // keys of the ERP rows stamped as copied
    QStringList stamped()
    {
        QStringList keys;
        for (const auto& r : sql(erpPath, "SELECT DOKUMENT_TYP, DOKUMENT_KLUCZ FROM DOKUMENT_BLOB_FORMAT "
                                          "WHERE DATA_ZAPISU_B2B IS NOT NULL"))
            keys << r[0].toString() + r[1].toString();
        keys.sort();
        return keys;
    }

    QStringList manyDocuments(int n)
    {
        QStringList keys;
        for (int k = 1; k <= n; ++k) {
            insert(erpPath, {"FA", k, 1, saved}, QByteArray(100, char(k)));
            keys << QStringLiteral("FA%1").arg(k);
        }
        keys.sort();
        return keys;
    }

    // The save time and the due time reach the platform with all four decimals, and a save time
    // that changed only in its fourth decimal is copied again. `run` is one run of the profile.
    void copiesTimeStampsToTheLastDecimal(const std::function<void()>& run)
    {
        insert(erpPath, {"FA", 1, 1, "2026-03-01 07:05:09.1234", "FV/1"}, "pdf");
        sql(erpPath, "UPDATE DOKUMENT_BLOB_FORMAT SET DATA_PLATNOSCI = '2026-03-15 23:59:59.9999'");
        struct Step {
            const char* name;
            QString erpChange;
            bool copied;
            QString saved; // the B2B row's DATA_ZAPISU after the run
        };
        const Step steps[] = {
            {"new", {}, true, "2026-03-01 07:05:09.1234"},
            {"unchanged", {}, false, "2026-03-01 07:05:09.1234"},
            {"fourth decimal changed", "UPDATE DOKUMENT_BLOB_FORMAT SET DATA_ZAPISU = '2026-03-01 07:05:09.1235'", true,
             "2026-03-01 07:05:09.1235"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            if (!step.erpChange.isEmpty())
                sql(erpPath, step.erpChange);
            // a copy puts the ERP number back over this mark
            // (with the platform's stamping trigger, when active, held off for the mark)
            const bool stamping =
                !sql(b2bPath, "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'DOKUMENT_BLOB_FORMAT_TRIG' "
                              "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0")
                     .isEmpty();
            if (stamping)
                sql(b2bPath, "ALTER TRIGGER DOKUMENT_BLOB_FORMAT_TRIG INACTIVE");
            sql(b2bPath, "UPDATE DOKUMENT_BLOB_FORMAT SET DOKUMENT_NUMER = 'old'");
            if (stamping)
                sql(b2bPath, "ALTER TRIGGER DOKUMENT_BLOB_FORMAT_TRIG ACTIVE");

            run();

            EXPECT_EQ(stamped(), QStringList{"FA1"});
            const auto number = sql(b2bPath, "SELECT DOKUMENT_NUMER FROM DOKUMENT_BLOB_FORMAT");
            ASSERT_EQ(number.size(), 1);
            EXPECT_EQ(number[0][0].toString(), step.copied ? "FV/1" : "old");
            const auto b2b =
                sql(b2bPath, "SELECT CAST(DATA_ZAPISU AS VARCHAR(24)), CAST(DATA_PLATNOSCI AS VARCHAR(24)) "
                             "FROM DOKUMENT_BLOB_FORMAT");
            ASSERT_EQ(b2b.size(), 1);
            EXPECT_EQ(b2b[0][0].toString(), step.saved);
            EXPECT_EQ(b2b[0][1].toString(), "2026-03-15 23:59:59.9999");
        }
    }

    QVariant erpAttachmentId(TDatabaseRole& r)
    {
        db::Transaction tr(r.Database(), true);
        db::Query q(tr, "select CURRENT_CONNECTION from rdb$database");
        q.execute();
        q.next();
        return q.value(0);
    }
};

} // namespace

TEST_F(DocumentImagesTest, CopiesNewAndChangedDocumentsOfTheWindowAndStampsThem)
{
    const QByteArray pdf("%PDF-1.4 nowy", 13);
    insert(erpPath, {"FA", 1, 8, saved}, pdf);             // outside the window
    insert(erpPath, {"FA", 2, 7, saved}, pdf);             // today-7 is not after today-7
    insert(erpPath, {"FA", 3, 6, saved.addSecs(60)}, pdf); // changed since the last copy
    insertB2B({"FA", 3, 6, saved, "stary"}, "stary");
    insert(erpPath, {"FA", 4, 6, saved}, pdf); // unchanged, stamped after its copy
    insertB2B({"FA", 4, 6, saved, "B2B"}, "B2B");
    const QDateTime stampOf4 = saved.addSecs(30);
    sql(erpPath, "UPDATE DOKUMENT_BLOB_FORMAT SET DATA_ZAPISU_B2B = :S WHERE DOKUMENT_KLUCZ = 4", {{"S", stampOf4}});
    insert(erpPath, {"FA", 7, 6, saved}, pdf); // copied, but its stamp was never committed
    insertB2B({"FA", 7, 6, saved, "B2B"}, "B2B");
    insert(erpPath, {"PA", 5, 0, saved}, pdf);      // new
    insert(erpPath, {"PA", 6, 0, QVariant()}, pdf); // new, never saved with a time

    SyncDocumentImages();

    // three copies and one stamp alone
    EXPECT_EQ(logLines(),
              (QStringList{"Liczba możliwych pozycji do synchronizacji : 5;", "Przetworzono : 4 pozycji;"}));
    const auto b2b = b2bRows();
    EXPECT_EQ(b2b.keys(), (QStringList{"FA3", "FA4", "FA7", "PA5", "PA6"}));
    EXPECT_EQ(b2b["FA3"][1].toByteArray(), pdf);
    EXPECT_EQ(b2b["FA3"][2].toDateTime(), saved.addSecs(60)); // the ERP's time, not the platform's stamp
    EXPECT_EQ(b2b["FA3"][3].value<db::Decimal>().toString(), "123.45");
    EXPECT_EQ(b2b["FA4"][0].toString(), "B2B");
    EXPECT_EQ(b2b["FA7"][0].toString(), "B2B");
    EXPECT_TRUE(b2b["PA6"][2].isNull());
    EXPECT_EQ(stamped(), (QStringList{"FA3", "FA4", "FA7", "PA5", "PA6"}));
    EXPECT_EQ(
        sql(erpPath, "SELECT DATA_ZAPISU_B2B FROM DOKUMENT_BLOB_FORMAT WHERE DOKUMENT_KLUCZ = 4")[0][0].toDateTime(),
        stampOf4);
    // the B2B table is left without its trigger and its key
    EXPECT_FALSE(b2bTriggerExists());
    EXPECT_EQ(DbSynTools::GetPrimaryKeyName("DOKUMENT_BLOB_FORMAT", B2BDatabase().Database()), "");

    // a second run finds both sides equal
    const auto stamps = sql(erpPath, "SELECT DATA_ZAPISU_B2B FROM DOKUMENT_BLOB_FORMAT ORDER BY DOKUMENT_KLUCZ");
    SyncDocumentImages();
    EXPECT_EQ(logLines().mid(2),
              (QStringList{"Liczba możliwych pozycji do synchronizacji : 5;", "Przetworzono : 0 pozycji;"}));
    EXPECT_EQ(sql(erpPath, "SELECT DATA_ZAPISU_B2B FROM DOKUMENT_BLOB_FORMAT ORDER BY DOKUMENT_KLUCZ"), stamps);
}

TEST_F(DocumentImagesTest, TimeStampsAreCopiedAndComparedToTheLastDecimal)
{
    copiesTimeStampsToTheLastDecimal([] { SyncDocumentImages(); });
}

TEST_F(DocumentImagesTest, CommitsEveryTenCopies)
{
    const QStringList keys = manyDocuments(25);
    // what another connection sees while the walk is at row 12: the first ten copies and stamps
    QList<int> seenAt12;
    SetDocumentRowObserver([&](int recNo) {
        if (recNo == 12)
            seenAt12 = {
                int(sql(b2bPath, "SELECT COUNT(*) FROM DOKUMENT_BLOB_FORMAT")[0][0].toInt()),
                int(sql(erpPath, "SELECT COUNT(*) FROM DOKUMENT_BLOB_FORMAT WHERE DATA_ZAPISU_B2B IS NOT NULL")[0][0]
                        .toInt())};
    });
    SyncDocumentImages();
    EXPECT_EQ(logLines(), (QStringList{"Liczba możliwych pozycji do synchronizacji : 25;", "Przetworzono : 9 pozycji;",
                                       "Przetworzono : 19 pozycji;", "Przetworzono : 25 pozycji;"}));
    EXPECT_EQ(seenAt12, (QList<int>{10, 10}));
    QStringList copied = b2bRows().keys();
    copied.sort();
    EXPECT_EQ(copied, keys);
    EXPECT_EQ(stamped(), keys);
}

TEST_F(DocumentImagesTest, ARefusedDocumentIsNotStampedAndKeepsTheOthersOfItsBatch)
{
    sql(b2bPath,
        "ALTER TABLE DOKUMENT_BLOB_FORMAT ADD CONSTRAINT DOKUMENT_MA_NUMER CHECK (DOKUMENT_NUMER IS NOT NULL)");
    for (int k = 1; k <= 5; ++k)
        insert(erpPath, {"FA", k, 1, saved, k == 3 ? QVariant() : QVariant("FV")}, QByteArray(5120, 'p'));

    SyncDocumentImages();

    QStringList good = {"FA1", "FA2", "FA4", "FA5"};
    EXPECT_EQ(b2bRows().keys(), good);
    EXPECT_EQ(stamped(), good);
    const QStringList log = logLines();
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log.first(), "Liczba możliwych pozycji do synchronizacji : 5;");
    EXPECT_TRUE(log[1].startsWith("Wystąpił błąd wykonania polecenia SQL :")) << log[1].toStdString();
    EXPECT_TRUE(log[2].startsWith("SQL=UPDATE OR INSERT INTO DOKUMENT_BLOB_FORMAT ( DOKUMENT_TYP, DOKUMENT_KLUCZ, "))
        << log[2].toStdString();
    EXPECT_TRUE(log.contains("parametr : PDF; wartość : <blob 5120 bajtów>;"));
    EXPECT_EQ(log.last(), "Przetworzono : 4 pozycji;");
}

TEST_F(DocumentImagesTest, ADaysSettingThatIsNoWholeNumberOrNegativeStopsBeforeAnyCopy)
{
    insert(erpPath, {"FA", 1, 1, saved}, "pdf");
    const QString noNumber = QStringLiteral("Wartość PDF_DAY \"%1\" nie jest liczbą całkowitą dni");
    const QString negative = QStringLiteral("Wartość PDF_DAY \"%1\" nie może być ujemna");
    const std::pair<QString, QString> cases[] = {{"abc", noNumber},      {"", noNumber},   {"7.5", noNumber},
                                                 {"7 OR 1=1", noNumber}, {"-5", negative}, {" -1", negative}};
    for (const auto& [bad, message] : cases) {
        SCOPED_TRACE(bad.toStdString());
        SaveSynServiceSettings("PDF_DAY", bad);
        try {
            SyncDocumentImages();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), message.arg(bad));
        }
    }
    EXPECT_TRUE(b2bRows().isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(DocumentDaysFromSetting(" 30 "), 30);
    EXPECT_EQ(DocumentDaysFromSetting("0"), 0);
}

TEST_F(DocumentImagesTest, WithoutTheTriggerTheKeyStaysAndWithNothingToCopyTheTableIsUntouched)
{
    // nothing in the window: the count line only, the trigger and key stay
    insert(erpPath, {"FA", 1, 30, saved}, "pdf");
    SyncDocumentImages();
    EXPECT_EQ(logLines(), QStringList{"Liczba możliwych pozycji do synchronizacji : 0;"});
    EXPECT_TRUE(b2bTriggerExists());

    sql(b2bPath, "DROP TRIGGER DOKUMENT_BLOB_FORMAT_TRIG");
    insert(erpPath, {"FA", 2, 1, saved}, "pdf");
    SyncDocumentImages();
    EXPECT_EQ(b2bRows().keys(), QStringList{"FA2"});
    EXPECT_EQ(DbSynTools::GetPrimaryKeyName("DOKUMENT_BLOB_FORMAT", B2BDatabase().Database()),
              "PK_B2B_DOKUMENT_BLOB_FORMAT");
}

TEST_F(DocumentImagesTest, ALostConnectionIsReopenedAndTheWalkResumesAfterTheLastCommit)
{
    for (TDatabaseRole* broken : {&ErpDatabase(), &B2BDatabase()}) {
        const bool erp = broken == &ErpDatabase();
        SCOPED_TRACE(erp ? "ERP" : "B2B");
        freshDatabases(erp ? "-erp" : "-b2b");
        pauses.clear();
        QFile::remove(dir.file(LogFileName("exe_0_", now)));
        const QStringList keys = manyDocuments(25);
        const QVariant id = erpAttachmentId(*broken);
        bool done = false;
        SetDocumentRowObserver([&](int recNo) {
            if (recNo != 15 || done)
                return;
            done = true;
            // the server shuts the attachment down, as a dropped link would end it
            sql(erp ? erpPath : b2bPath, "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID", {{"ID", id}});
        });

        SyncDocumentImages();

        EXPECT_EQ(pauses, QList<int>{1500});
        const QStringList log = logLines();
        ASSERT_EQ(log.size(), 5) << log.join('\n').toStdString();
        EXPECT_EQ(log[1], "Przetworzono : 9 pozycji;");
        EXPECT_TRUE(log[2].startsWith("Wyjątek podczas synchronizacji pozycji (15): ")) << log[2].toStdString();
        EXPECT_EQ(log[3], "Przetworzono : 19 pozycji;");
        EXPECT_EQ(log[4], "Przetworzono : 25 pozycji;");
        QStringList copied = b2bRows().keys();
        copied.sort();
        EXPECT_EQ(copied, keys);
        EXPECT_EQ(stamped(), keys);
    }
}

TEST_F(DocumentImagesTest, AConnectionThatKeepsDroppingDoesNotRepeatTheWalkForEver)
{
    const QStringList keys = manyDocuments(25);
    SetDocumentRowObserver([&](int recNo) {
        if (recNo == 15)
            sql(erpPath, "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID",
                {{"ID", erpAttachmentId(ErpDatabase())}});
    });
    // three replays of the second batch, then the fourth loss ends the run with the database's name
    try {
        SyncDocumentImages();
        ADD_FAILURE() << "the run went on";
    } catch (const DbSynTools::EConnectionLost& e) {
        EXPECT_EQ(e.Database(), erpPath);
        EXPECT_EQ(QString::fromUtf8(e.what()), "Przerwano synchronizację dokumentów : połączenie z bazą " + erpPath +
                                                   " zerwane 4 razy w jednej partii");
    }
    EXPECT_EQ(pauses, (QList<int>{1500, 1500, 1500}));
    QStringList copied = b2bRows().keys();
    EXPECT_EQ(copied.size(), 10);
    EXPECT_EQ(stamped().size(), 10);
    EXPECT_EQ(logLines().filter("Wyjątek podczas synchronizacji pozycji (15): ").size(), 4);

    // the next run opens its databases again and loses nothing
    EXPECT_FALSE(ErpDatabase().Connected());
    open(ErpDatabase());
    SetDocumentRowObserver({});
    SyncDocumentImages();
    copied = b2bRows().keys();
    copied.sort();
    EXPECT_EQ(copied, keys);
    EXPECT_EQ(stamped(), keys);
}

namespace {

// The service's profile: per format under the kind's switches, a document at a time.
class DocumentImagesServiceTest : public DocumentImagesTest {
protected:
    QMap<QString, QString> options() const override
    {
        return {{"PDF_DAY", "7"}, {"FAPDF", "1"}, {"FAJPK", "0"}, {"PAPDF", "1"}, {"PAJPK", "1"}};
    }
};

} // namespace

TEST_F(DocumentImagesServiceTest, CopiesTheSwitchedFormatsAndSkipsABadKind)
{
    insert(erpPath, {"FAK", 1, 1, saved, "ZLY"}, "pdf-zly"); // a kind that does not fit
    insert(erpPath, {"FA", 2, 1, saved, "FV/2"}, "pdf-fa2");
    sql(erpPath, "UPDATE DOKUMENT_BLOB_FORMAT SET JPK_XML = 'xml-fa2' WHERE DOKUMENT_KLUCZ = 2");
    insertB2B({"FA", 2, 1, saved.addSecs(-60), "FV/2"}, "stary");
    sql(b2bPath, "UPDATE DOKUMENT_BLOB_FORMAT SET JPK_XML = 'xml-b2b' WHERE DOKUMENT_KLUCZ = 2");
    insert(erpPath, {"KP", 3, 1, saved, "KP/3"}, "pdf-kp"); // no switches
    insert(erpPath, {"PA", 4, 1, saved, "PA/4"}, "pdf-pa"); // XML switched on but empty

    SyncDocumentImages(ServiceDocumentCopyProfile());

    // the list has no order of its own: each document's lines, ended by its stamp or its error
    QStringList documents;
    QString current;
    for (const QString& l : logLines()) {
        const bool stamp = l.startsWith("Update / data zapisu w ERP : ");
        current += (stamp ? QStringLiteral("Update / data zapisu w ERP : <teraz>;") : l) + "\n";
        if (stamp || l == "ERROR;DOKUMENT_TYP niezgodny z formatem!;") {
            documents << current;
            current.clear();
        }
    }
    EXPECT_TRUE(current.isEmpty()) << current.toStdString();
    documents.sort();
    EXPECT_EQ(documents,
              (QStringList{"ERROR;DOKUMENT_TYP niezgodny z formatem!;\n", "Update / data zapisu w ERP : <teraz>;\n",
                           "Zapis obrazu dokumentu w formacie : PDF : FV/2;\n"
                           "Update / data zapisu w ERP : <teraz>;\n",
                           "Zapis obrazu dokumentu w formacie : PDF : PA/4;\n"
                           "Zapis obrazu dokumentu w formacie : XML : PA/4;\n"
                           "ERROR;Brak danych dla formatu : JPK_XML;\n"
                           "Update / data zapisu w ERP : <teraz>;\n"}));
    QMap<QString, QString> images;
    for (const auto& r : sql(b2bPath, "SELECT DOKUMENT_TYP, DOKUMENT_KLUCZ, PDF, JPK_XML FROM DOKUMENT_BLOB_FORMAT"))
        images.insert(r[0].toString() + r[1].toString(),
                      QString::fromLatin1(r[2].toByteArray()) + "|" +
                          (r[3].isNull() ? QStringLiteral("<null>") : QString::fromLatin1(r[3].toByteArray())));
    // FA's XML is switched off: the platform's own XML stays
    EXPECT_EQ(images, (QMap<QString, QString>{{"FA2", "pdf-fa2|xml-b2b"}, {"PA4", "pdf-pa|<null>"}}));
    // the bad kind is left for the next run; a kind without switches is stamped all the same
    EXPECT_EQ(stamped(), (QStringList{"FA2", "KP3", "PA4"}));
}

TEST_F(DocumentImagesServiceTest, ARefusedFormatLeavesTheDocumentUnstamped)
{
    insert(erpPath, {"FA", 1, 1, saved, "FV/1"}, "pdf-1");
    insert(erpPath, {"FA", 2, 1, saved, "FV/2"}, "pdf-2");
    sql(b2bPath, "ALTER TABLE DOKUMENT_BLOB_FORMAT ADD CONSTRAINT NO_FV1 CHECK (DOKUMENT_NUMER <> 'FV/1')");
    SyncDocumentImages(ServiceDocumentCopyProfile());
    EXPECT_EQ(b2bRows().keys(), QStringList{"FA2"});
    EXPECT_EQ(stamped(), QStringList{"FA2"});
    EXPECT_TRUE(logLines().filter("NO_FV1").size() >= 1);
}

TEST_F(DocumentImagesServiceTest, TimeStampsAreCopiedAndComparedToTheLastDecimal)
{
    // a platform without its own stamp, so that the save time compared is the one the copy wrote
    sql(b2bPath, "ALTER TRIGGER DOKUMENT_BLOB_FORMAT_TRIG INACTIVE");
    copiesTimeStampsToTheLastDecimal([] { SyncDocumentImages(ServiceDocumentCopyProfile()); });
}

TEST_F(DocumentImagesServiceTest, AnEmptyWindowSaysSo)
{
    insert(erpPath, {"FA", 1, 30, saved, "FV/1"}, "pdf-1");
    SyncDocumentImages(ServiceDocumentCopyProfile());
    EXPECT_EQ(logLines(), QStringList{"Brak danych do synchronizacji.;"});
    // the service leaves the platform's table as it is
    EXPECT_TRUE(b2bTriggerExists());
}
