/*
 * Fills an ImageListBox preview from two tables. The box gets one item per action row, tagged from
 * ITEM_TAG, and then takes its header, footer, font and button geometry from the current row of
 * the viewer record. Captions and hints come per item from the action table by tag. Last, the
 * box's height is set to the header, the footer and a single row of items.
 */
#include "console/ui/run/ViewerSettingsWidgets.h"

#include "console/core/menu/AppGUI.h"
#include "console/core/menu/AppGUILayout.h"
#include "console/ui/menu/TextMetricsWidgets.h"
#include "console/ui/widgets/ImageListBox.h"

namespace {

int intOf(const TLocalTable& Record, const QString& Column)
{
    return Record.FieldByName(Column).toInt();
}

// Bar is taken by value, so the box's other bar fields are kept and only these four are
// overwritten. Column names are the prefix plus a suffix: "VIEW_FOOTER" gives
// "VIEW_FOOTER_HEIGHT".
ImageListBox::Bar barOf(ImageListBox::Bar Bar, const TLocalTable& Record, const QString& Prefix)
{
    Bar.Visible = IsYes(Record.FieldByName(Prefix + "_VISIBLE"));
    Bar.Height = intOf(Record, Prefix + "_HEIGHT");
    Bar.NavigatorSize = intOf(Record, Prefix + "_BUTTON_HEIGHT");
    Bar.NavigatorShape = GetNavigatorButtonType(intOf(Record, Prefix + "_NAVI_TYPE"));
    return Bar;
}

} // namespace

void LoadViewerGUIForSettings(ImageListBox* ListBox, TLocalTable& ActionTable, TLocalTable& RecordTable)
{
    // A null list box leaves both tables untouched.
    if (!ListBox)
        return;
    ListBox->ClearItems();
    if (!ActionTable.Active())
        ActionTable.Open();
    const int tagColumn = ActionTable.ColumnIndex(QStringLiteral("ITEM_TAG"));
    for (int row = 0; row < ActionTable.RecordCount(); ++row)
        ListBox->AddItem()->SetTag(ActionTable.Value(row, tagColumn).toInt());

    ListBox->SetHeader(barOf(ListBox->Header(), RecordTable, QStringLiteral("VIEW_HEADER")));
    ListBox->SetFooter(barOf(ListBox->Footer(), RecordTable, QStringLiteral("VIEW_FOOTER")));

    TFontData font;
    AssignFontProperties(
        font, RecordTable.FieldByName("VIEW_BUTTON_FONT_NAME"), RecordTable.FieldByName("VIEW_BUTTON_FONT_SIZE"),
        RecordTable.FieldByName("VIEW_BUTTON_FONT_COLOR"), RecordTable.FieldByName("VIEW_BUTTON_FONT_STYLE"));
    const TQtTextMetrics metrics;
    const TAlign textAlign = SetAlignType(intOf(RecordTable, "VIEW_BUTTON_TEXT_ALIGN"));
    const int textHeight = ScaledTextHight(metrics, font, textAlign);
    // Only the value 1 counts as visible; any other number leaves captions and hints unset.
    const bool textVisible = intOf(RecordTable, "VIEW_BUTTON_TEXT_VISIBLE") == 1;
    const TItemAppearance look =
        SetButtonProperties(metrics, intOf(RecordTable, "VIEW_BUTTON_WIDTH"), intOf(RecordTable, "VIEW_BUTTON_HEIGHT"),
                            SetAlignType(intOf(RecordTable, "VIEW_BUTTON_IMAGE_ALIGN")), textVisible, textAlign, font,
                            intOf(RecordTable, "VIEW_BUTTON_TEXT_WIDTH"), textHeight);

    const QFont qfont = FontOf(font);
    // An unassigned font gives an invalid QColor as the ink.
    const QColor ink = font.Assigned ? WinColor(font.Color) : QColor();
    ListBox->BeginUpdate();
    for (int i = 0; i < ListBox->ItemCount(); ++i) {
        ImageListBoxItem* item = ListBox->Item(i);
        QString caption, hint;
        bool enabled = true;
        // Items whose tag yields no caption are skipped and keep their defaults; the shared
        // appearance is applied only when some item passes.
        if (!SetGUIBottonCaptionHint(caption, hint, enabled, ActionTable, item->Tag()))
            continue;
        ListBox->SetAppearance(look);
        item->SetEnabled(enabled);
        item->SetCaptionFont(qfont, ink);
        if (textVisible) {
            item->SetCaption(SetButtonCaption(metrics, font, textAlign, look.TextWidth, caption));
            item->SetHint(hint);
        }
    }
    ListBox->EndUpdate();
    const ImageListBox::Bar& header = ListBox->Header();
    const ImageListBox::Bar& footer = ListBox->Footer();
    // With a header of 30 shown, the footer hidden, spacing 4 and an item height of 50, the height
    // is 30 + 0 + 8 + 50 = 88.
    const int height = (header.Visible ? header.Height : 0) + (footer.Visible ? footer.Height : 0) +
                       2 * ListBox->ItemHorizontalSpacing() + ListBox->ItemHeight();
    // Inside a layout, a plain resize would be undone by the layout, so the height is fixed
    // instead.
    if (ListBox->parentWidget() && ListBox->parentWidget()->layout())
        ListBox->setFixedHeight(height);
    else
        ListBox->resize(ListBox->width(), height);
}
