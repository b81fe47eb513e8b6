// The mapping rows the console's mapping window creates are the rows the import reads.
#include "console/core/settings/Jm.h"
#include "engine/ImportFixture.h"
#include "engine/b2b2erp/UnitMaps.h"

namespace {

// Builds the ERP database with the mapping table that the console creates, in place of the one the
// fixture SQL brings.
class MappingRowsTest : public ImportFixture {
protected:
    void SetUp() override
    {
        // the ERP fixture brings its own mapping table: the console's creation starts without it
        erpPath = testsupport::makeDatabase(erpDir.file("ERP.FDB"), QStringLiteral("erp.sql,erp_products.sql"));
        for (const char* sql :
             {"DROP TRIGGER JM_REST_PARSER_TRIG", "DROP TABLE JM_REST_PARSER", "DROP GENERATOR JM_REST_PARSER_GEN"})
            testsupport::runSql(erpPath, QString::fromLatin1(sql));
        // The table is created and committed over a separate attachment, detached before the
        // fixture's own setup opens the database.
        db::Attachment att;
        att.connect(erpPath, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att);
        Jm::CreateTABLE_JM_REST_PARSER(tr);
        tr.commit();
        att.detach();
        ImportFixture::SetUp();
    }
};

// LoadUnitMaps must give the ten units in row order with ERP keys 11 to 20, and the three VAT
// values.
TEST_F(MappingRowsTest, LoadUnitMapsGetsTheTenUnitsWithTheirErpKeysAndTheThreeVatRows)
{
    LoadUnitMaps();
    const struct {
        const char* erp;
        const char* rest;
        const char* key;
    } units[] = {{"szt", "szt", "11"},   {"m", "m", "12"},   {"kg", "kg", "13"}, {"kpl", "kpl", "14"},
                 {"opak", "opak", "15"}, {"l.", "l.", "16"}, {"m3", "m3", "17"}, {"km", "km", "18"},
                 {"seg.", "seg.", "19"}, {"t", "t", "20"}};
    // Asserting the count first keeps the loop from indexing past the loaded entries.
    ASSERT_EQ(UnitMap().Count, std::size(units));
    for (std::size_t i = 0; i < std::size(units); ++i) {
        const TUnitMapEntry& e = UnitMap().Entries[i];
        EXPECT_EQ(e.JM_DURAZOVA, QString::fromLatin1(units[i].erp)) << i;
        EXPECT_EQ(e.JM_REST, QString::fromLatin1(units[i].rest)) << i;
        EXPECT_EQ(e.ErpKey, QString::fromLatin1(units[i].key)) << i;
    }
    EXPECT_EQ(VatMap().Values, (std::array<QString, 3>{"15", "15", "0"}));
    // MapUnitName gives the unit's ERP key: "opak" maps to "15".
    EXPECT_EQ(MapUnitName(QStringLiteral("opak")), QStringLiteral("15"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("10 jednostek miary przygotowanych do konwersji;")))
        << logLines().join('\n').toStdString();
}

} // namespace
