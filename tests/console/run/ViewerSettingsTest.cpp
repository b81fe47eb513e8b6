/*
 * Tests how a user's viewer settings are loaded into a local table, with defaults filled only into
 * empty fields and nothing written back to SYN_VIEWER_GUI_UZYTKOWNIK, how the sample action table
 * is built, and how the preview box is laid out from both tables. The fixture makes user code 3
 * current, and each test loads settings for that same code. storedRows counts the rows saved in
 * the settings table.
 */
#include "console/core/run/ViewerSettings.h"

#include "console/support/ConsoleFixture.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/LogicEngine.h"
#include "console/ui/run/ViewerSettingsWidgets.h"
#include "console/ui/widgets/ImageListBox.h"

#include <gtest/gtest.h>

namespace {

class ViewerSettingsTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Matches the user code passed to LoadViewerSettings in every test.
        Core().Kod_uzytkownika = 3;
    }
    int storedRows() { return rows("select count(*) from SYN_VIEWER_GUI_UZYTKOWNIK").at(0).at(0).toInt(); }
};

} // namespace

TEST_F(ViewerSettingsTest, AUserWithoutARowGetsTheDefaultsAndNothingIsStored)
{
    TLocalTable local;
    LoadViewerSettings(3, local);
    ASSERT_EQ(local.RecordCount(), 1);
    const struct {
        const char* column;
        QVariant value;
    } expected[] = {
        {"UZYTKOWNIK", 3},
        {"VIEW_BUTTON_HEIGHT", 70},
        {"VIEW_BUTTON_WIDTH", 70},
        {"VIEW_BUTTON_FONT_SIZE", 8},
        {"VIEW_BUTTON_FONT_NAME", "Veranda"},
        {"VIEW_BUTTON_TEXT_WIDTH", 70},
        {"VIEW_BUTTON_TEXT_VISIBLE", 1},
        {"VIEW_BUTTON_TEXT_ALIGN", 2},
        {"VIEW_BUTTON_IMAGE_ALIGN", 0},
        {"VIEW_HEADER_VISIBLE", 1},
        {"VIEW_HEADER_HEIGHT", 25},
        {"VIEW_HEADER_BUTTON_HEIGHT", 20},
        {"VIEW_HEADER_NAVI_TYPE", 1},
        {"VIEW_FOOTER_VISIBLE", 1},
        {"VIEW_FOOTER_HEIGHT", 25},
        {"VIEW_FOOTER_BUTTON_HEIGHT", 20},
        {"VIEW_FOOTER_NAVI_TYPE", 1},
    };
    for (const auto& e : expected)
        EXPECT_EQ(local.FieldByName(e.column).toString(), e.value.toString()) << e.column;
    // This column gets no default and stays null.
    EXPECT_TRUE(local.FieldByName("VIEW_BUTTON_TEXT_POSITION").isNull());
    // The defaults exist only in the local table; loading them stores no row.
    EXPECT_EQ(storedRows(), 0);
    // no table: nothing happens
    ValidDefaultSettingsForViewer(nullptr);
}

TEST_F(ViewerSettingsTest, StoredValuesStayAndOnlyEmptyFieldsAreFilled)
{
    // A stored zero counts as a value: height 0 and header visibility 0 stay, and only the columns
    // left null, such as the button width, get defaults.
    exec("insert into SYN_VIEWER_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, VIEW_BUTTON_HEIGHT, VIEW_BUTTON_FONT_NAME, "
         "VIEW_HEADER_VISIBLE) values (1, 3, 0, 'Tahoma', 0)");
    TLocalTable local;
    LoadViewerSettings(3, local);
    ASSERT_EQ(local.RecordCount(), 1);
    EXPECT_EQ(local.FieldByName("VIEW_BUTTON_HEIGHT").toInt(), 0);
    EXPECT_EQ(local.FieldByName("VIEW_BUTTON_FONT_NAME").toString(), "Tahoma");
    EXPECT_EQ(local.FieldByName("VIEW_HEADER_VISIBLE").toInt(), 0);
    EXPECT_EQ(local.FieldByName("VIEW_BUTTON_WIDTH").toInt(), 70);
}

TEST_F(ViewerSettingsTest, TheSampleTableHoldsExactlyFourButtons)
{
    // Starting from an unrelated column and a row holding 99 shows that the sample data replaces
    // the table's earlier rows, so two calls still leave four rows tagged 0 to 3.
    TLocalTable actions({TLocalColumn{"OTHER", db::FieldInfo::Kind::Integer}});
    actions.AppendRow({99});
    RandomDataForViewerActionTable(actions);
    RandomDataForViewerActionTable(actions); // again: still four
    ASSERT_EQ(actions.RecordCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions.Value(i, "ITEM_TAG").toInt(), i);
        EXPECT_EQ(actions.Value(i, "ITEM_CAPTION").toString(), QStringLiteral("Przycisk %1").arg(i));
        EXPECT_EQ(actions.Value(i, "ITEM_HINT").toString(), QStringLiteral("Przycisk %1").arg(i));
        EXPECT_EQ(actions.Value(i, "ITEM_VISIBLE").toInt(), 1);
        EXPECT_TRUE(actions.Value(i, "ITEM_HOT_KEY").toString().isEmpty());
    }
    // The table's controls are left enabled after the sample data is built.
    EXPECT_FALSE(actions.ControlsDisabled());
}

TEST_F(ViewerSettingsTest, ThePreviewShowsTheSampleButtonsOneRowHigh)
{
    TLocalTable record;
    LoadViewerSettings(3, record);
    TLocalTable actions;
    RandomDataForViewerActionTable(actions);
    ImageListBox box;
    box.resize(500, 300);
    // Tag 77 belongs to an item from an earlier preview, which must be removed, so only the four
    // sample items remain.
    box.AddItem()->SetTag(77); // an earlier preview's item goes

    LoadViewerGUIForSettings(&box, actions, record);
    ASSERT_EQ(box.ItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(box.Item(i)->Tag(), i);
        EXPECT_EQ(box.Item(i)->PlainCaption(), QStringLiteral("Przycisk %1").arg(i));
        EXPECT_EQ(box.Item(i)->Hint(), QStringLiteral("Przycisk %1").arg(i));
    }
    // 70 × 70 buttons, caption under the picture
    EXPECT_EQ(box.ItemWidth(), 70);
    EXPECT_EQ(box.ItemHorizontalSpacing(), 4);
    EXPECT_TRUE(box.Header().Visible);
    EXPECT_EQ(box.Header().Height, 25);
    EXPECT_EQ(box.Footer().NavigatorSize, 20);
    // With the default settings the height is header 25 plus footer 25 plus a spacing of 4 above
    // and below one row of items.
    EXPECT_EQ(box.height(), 25 + 25 + 2 * 4 + box.ItemHeight());

    // header and footer hidden: one button row
    record.Edit();
    record.SetFieldValue("VIEW_HEADER_VISIBLE", 0);
    record.SetFieldValue("VIEW_FOOTER_VISIBLE", 0);
    record.Post();
    LoadViewerGUIForSettings(&box, actions, record);
    // With header and footer hidden the height shrinks to one item row plus the two spacings.
    EXPECT_EQ(box.height(), box.ItemHeight() + 2 * box.ItemHorizontalSpacing());
    EXPECT_FALSE(box.Header().Visible);
}
