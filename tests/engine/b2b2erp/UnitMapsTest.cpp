/*
 * Tests LoadUnitMaps against the fixture's ERP database. It covers the unit map built from the
 * JM_REST_PARSER rows, the VAT map, the log lines the load writes, and how MapUnitName answers
 * afterwards. Each case changes the mapping rows through erp() before it loads. A later load
 * replaces everything the earlier one built.
 */
#include "engine/b2b2erp/UnitMaps.h"

#include "engine/ImportFixture.h"

namespace {

class UnitMapsTest : public ImportFixture {};

// Returns the what() text of a std::exception thrown by f, or an empty string when f returns
// normally. Exceptions of other types pass through.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

TEST_F(UnitMapsTest, DefaultMappingRows)
{
    LoadUnitMaps();
    EXPECT_EQ(UnitMap().Count, 10u);
    EXPECT_EQ(VatMap().Values[0], QStringLiteral("15"));
    EXPECT_EQ(VatMap().Values[1], QStringLiteral("15"));
    EXPECT_EQ(VatMap().Values[2], QStringLiteral("0"));
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Podatki VAT przygotowane do konwersji;")));
    EXPECT_TRUE(log.contains(QStringLiteral("szt11;")));
    EXPECT_TRUE(log.contains(QStringLiteral("10 jednostek miary przygotowanych do konwersji;")))
        << log.join('\n').toStdString();

    const std::pair<QString, QString> names[] = {
        {"szt", "11"}, {"t", "20"}, {"seg.", "19"},  {"SZT", "0"}, // the platform's names match exactly
        {"szt ", "0"}, {"", "0"},   {"paleta", "0"},
    };
    // Matching is exact: another letter case, a trailing blank, an empty name or an unknown name
    // all give "0".
    for (const auto& [name, key] : names)
        EXPECT_EQ(MapUnitName(name), key) << name.toStdString();
}

TEST_F(UnitMapsTest, FirstOfTwoRowsWithTheSamePlatformNameWins)
{
    // A second row for the platform name 'szt' raises Count from 10 to 11, yet 'szt' still maps to
    // 11.
    erp("insert into JM_REST_PARSER (TYP, JM_DURAZOVA, JM_REST) values (0, 'kg', 'szt')");
    LoadUnitMaps();
    EXPECT_EQ(MapUnitName("szt"), QStringLiteral("11"));
    EXPECT_EQ(UnitMap().Count, 11u);
}

TEST_F(UnitMapsTest, UnitCodesTravelAsParameters)
{
    // a code with an apostrophe would break a statement made by splicing it in
    erp("insert into JEDNOSTKI_MIAR (KLUCZ, OZNACZENIE_JEDNOSTKI) values (31, 'o''k')");
    erp("insert into JM_REST_PARSER (TYP, JM_DURAZOVA, JM_REST) values (0, 'o''k', 'ok')");
    LoadUnitMaps();
    EXPECT_EQ(MapUnitName("ok"), QStringLiteral("31"));
}

TEST_F(UnitMapsTest, AnErpUnitTheErpLacksStopsTheLoading)
{
    erp("insert into JM_REST_PARSER (TYP, JM_DURAZOVA, JM_REST) values (0, 'paleta', 'pal')");
    // Loading throws rather than map an ERP unit that has no key in JEDNOSTKI_MIAR, and the
    // message names that unit.
    EXPECT_EQ(ErrorOf([] { LoadUnitMaps(); }), QStringLiteral("Brak ID dla paleta"));
}

TEST_F(UnitMapsTest, NoMappingRows)
{
    LoadUnitMaps();
    erp("delete from JM_REST_PARSER");
    LoadUnitMaps();
    // nothing of the earlier load survives
    EXPECT_EQ(UnitMap().Count, 0u);
    EXPECT_EQ(VatMap().Values[0], QString());
    EXPECT_EQ(MapUnitName("szt"), QStringLiteral("0"));
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Brak VAT do konwersji;")));
    EXPECT_TRUE(log.contains(QStringLiteral("Brak jednostek miary do konwersji;")));
}
