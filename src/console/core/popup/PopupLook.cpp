/*
 * Loads, defaults, validates and saves the user's popup settings row, and turns font measurements
 * into button geometry, wrapped captions, window sizes and screen positions. LoadPopupSettings
 * copies the row, CheckPopuSettings writes and saves a default row when none came back, and
 * ValidatePopupSettings fills empty fields; each of these leaves the record in edit mode. The
 * layout functions keep no state: SetPopupButtonSettings fills a TPopupButtonLayout that
 * PopupFormSize then reads. The position functions take window and screen sizes and move a window
 * back onto the screen when it would stick out.
 */
#include "console/core/popup/PopupLook.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"

#include <algorithm>
#include <cstdlib>

std::span<const TPopupGUIColumn> PopupGUIColumns()
{
    // A function-local static array, built on the first call, so the returned span stays valid for
    // the whole program. A null Default marks the two columns whose values the caller supplies.
    static const TPopupGUIColumn Columns[] = {
        {"KLUCZ", QVariant()},
        {"UZYTKOWNIK", QVariant()},
        {"POPUP_TOP_SPACE_HEIGHT", 1},
        {"POPUP_BOTTOM_SPACE_HEIGHT", 1},
        {"POPUP_HORIZONTAL_SPACE", 1},
        {"POPUP_VERTICAL_SPACE", 1},
        {"POPUP_BACKGROUND_COLOR", 13624831},
        {"POPUP_BUTTON_FONT_NAME", QStringLiteral("Verdana")},
        {"POPUP_BUTTON_FONT_SIZE", 7},
        {"POPUP_BUTTON_FONT_COLOR", QStringLiteral("0")},
        {"POPUP_BUTTON_FONT_STYLE", QStringLiteral("0")},
        {"POPUP_BUTTON_TEXT_ALIGN", 4},
        {"POPUP_BUTTON_TEXT_VISIBLE", 1},
        {"POPUP_BUTTON_WIDTH", 255},
        {"POPUP_BUTTON_HEIGHT", 32},
        {"POPUP_COLUMNS", 1},
        {"POPUP_SHOW_ONLY_ONE", 0},
        {"POPUP_SHOW_TRANSPARENT", 0},
        {"POPUP_DRAW_BORDER", 1},
        {"POPUP_BORDER_COLOR", 0},
        {"POPUP_BORDER_SIZE", 2},
    };
    return Columns;
}

namespace {

void editRecord(TLocalTable& local)
{
    // Edits the current row when there is one and appends a row otherwise, so the caller always
    // has a record in insert or edit state.
    if (local.RecordCount() == 0)
        local.Append();
    else
        local.Edit();
}

bool empty(const QVariant& Value)
{
    // Only a null or an empty string counts as empty; a stored numeric 0 is kept.
    return Value.isNull() || (Value.typeId() == QMetaType::QString && Value.toString().isEmpty());
}

} // namespace

void SetDefaultPopupSettings(TLocalTable& local, int UserId)
{
    // Counted before editRecord can append. An empty table gives KLUCZ 1; with 3 rows the current
    // row is edited and gets KLUCZ 4.
    const int count = local.RecordCount();
    editRecord(local);
    for (const TPopupGUIColumn& c : PopupGUIColumns()) {
        // Columns that the local table lacks are skipped, so a table with fewer columns still
        // takes the remaining defaults.
        if (local.ColumnIndex(c.Name) < 0)
            continue;
        if (c.Name == QLatin1String("KLUCZ"))
            local.SetFieldValue(c.Name, count + 1);
        else if (c.Name == QLatin1String("UZYTKOWNIK"))
            local.SetFieldValue(c.Name, UserId);
        else
            local.SetFieldValue(c.Name, c.Default);
    }
    // Post stores the values in the local table, and Edit reopens the record so that callers find
    // it in edit mode.
    local.Post();
    local.Edit();
}

void ValidatePopupSettings(TLocalTable& local)
{
    editRecord(local);
    // Columns with a null default (KLUCZ, UZYTKOWNIK) are never filled here, and non-empty values
    // stay.
    for (const TPopupGUIColumn& c : PopupGUIColumns())
        if (!c.Default.isNull() && local.ColumnIndex(c.Name) >= 0 && empty(local.FieldByName(c.Name)))
            local.SetFieldValue(c.Name, c.Default);
    local.Post();
    local.Edit();
}

bool SavePopupSettings(TLocalTable& PopupSettings)
{
    // The row is matched on UZYTKOWNIK. The result is whatever RunInUsersTransaction reports.
    return RunInUsersTransaction([&](db::Transaction& tr) {
        UpdateOrInsertRecord(PopupSettings, Core().DM->T_POPUP_GUI.TableName, {QStringLiteral("UZYTKOWNIK")},
                             {QStringLiteral("KLUCZ")}, tr);
    });
}

void CheckPopuSettings(TLocalTable& PopupSettings)
{
    // Only an empty table gets the defaults. A loaded row is left for ValidatePopupSettings to
    // complete.
    if (PopupSettings.RecordCount() > 0)
        return;
    SetDefaultPopupSettings(PopupSettings, Core().Kod_uzytkownika);
    // SetDefaultPopupSettings ends in edit mode, so the row is posted again before it is saved.
    PopupSettings.Post();
    SavePopupSettings(PopupSettings);
}

void LoadPopupSettings(TLocalTable& local)
{
    if (!Core().DM)
        throw std::logic_error("no data module");
    // Field definitions come first, so the ColumnIndex checks in the default and validate steps
    // find the columns.
    GetLocalTableFieldsDefinition(Core().DM->T_POPUP_GUI, local);
    WithUsersTransaction([&](db::Transaction& Users) {
        CopyMasterTable(local, Core().DM->T_POPUP_GUI.TableName, QStringLiteral("UZYTKOWNIK"), Core().Kod_uzytkownika,
                        true, Users);
    });
    // The check and the validation work on the first copied record.
    local.First();
    CheckPopuSettings(local);
    ValidatePopupSettings(local);
}

int PopupIntValue(const TLocalTable& local, const QString& Column)
{
    const QVariant v = local.FieldByName(Column);
    // Null reads as 0, so flags are off and POPUP_COLUMNS is 0; PopupFormSize treats any count
    // below 1 as 1.
    return v.isNull() ? 0 : v.toInt();
}

int SetPopupColumnsCount(const TLocalTable& local)
{
    return PopupIntValue(local, QStringLiteral("POPUP_COLUMNS"));
}

bool IsTransparentPopup(const TLocalTable& local)
{
    // Only exactly 1 counts as true; 2 or -1 are false.
    return PopupIntValue(local, QStringLiteral("POPUP_SHOW_TRANSPARENT")) == 1;
}

bool IsShowOnePopup(const TLocalTable& local)
{
    return PopupIntValue(local, QStringLiteral("POPUP_SHOW_ONLY_ONE")) == 1;
}

int SetAlignPopupTextType(int Align)
{
    if (Align >= 1 && Align <= 4)
        return Align;
    // Example: 0 becomes 1 (above), while 7 or -1 become 4 (right).
    return Align == 0 ? 1 : 4;
}

void SetPopupButtonSettings(TPopupButtonLayout& L, int TextAlign, int ItemWidth, int ItemHeight, bool TextVisible,
                            int TextHeight, int BlankWidth)
{
    // The incoming caption height is kept because kinds 1 and 2 use it as a picture margin before
    // they overwrite CaptionHeight.
    const int currentCaptionHeight = L.CaptionHeight;
    L.ItemVerticalSpacing = 1;
    L.ItemHorizontalSpacing = 1;
    L.PictureMarginLeft = L.PictureMarginTop = L.PictureMarginRight = L.PictureMarginBottom = 5;
    L.CaptionMarginLeft = L.CaptionMarginTop = L.CaptionMarginRight = L.CaptionMarginBottom = 5;
    L.PictureLeftOffset = 0;
    L.CaptionLeftOffset = 0;
    // At first the picture and the caption take the whole item; the switch then narrows them by
    // kind.
    L.ItemHeight = ItemHeight;
    L.ItemWidth = ItemWidth;
    L.PictureWidth = ItemWidth;
    L.PictureHeight = ItemHeight;
    L.CaptionWidth = ItemWidth;
    L.TextVisible = TextVisible;
    const int h = TextHeight;
    const int w = BlankWidth;

    // Kinds 1 and 2 stack the caption and the picture vertically. 3, 4 and any other value put
    // them side by side, and other values are handled like 4.
    switch (TextAlign) {
    case 1:
    case 2:
        if (TextAlign == 1) {
            L.PictureAlign = TPopupAlign::Bottom;
            if (!TextVisible)
                break;
            L.CaptionAlign = TPopupAlign::Top;
            L.TextAlign = TPopupAlign::Top;
            // Example: TextHeight 14 and a 32-pixel picture give ItemHeight 46.
            L.ItemHeight = h + L.PictureHeight;
            L.PictureMarginTop = currentCaptionHeight;
            L.CaptionMarginLeft = 2;
            L.CaptionMarginTop = 3;
        } else {
            L.PictureAlign = TPopupAlign::Top;
            if (!TextVisible)
                break;
            L.CaptionAlign = TPopupAlign::Bottom;
            L.TextAlign = TPopupAlign::Bottom;
            L.PictureMarginTop = 2;
            L.CaptionMarginTop = 5;
            L.ItemHeight = L.PictureHeight + h;
            L.PictureMarginBottom = currentCaptionHeight;
            L.CaptionMarginLeft = 3;
        }
        L.CaptionLeftOffset = w;
        // Example: h 14 with a top margin of 3 gives a caption height of 11.
        L.CaptionHeight = h - L.CaptionMarginTop;
        L.CaptionWidth = L.ItemWidth - L.CaptionMarginLeft - L.CaptionMarginRight;
        // Example, kind 1: 32 + 3 - 5 = 30. Kind 2: 32 + 5 - 5 = 32.
        L.CaptionTop = L.PictureHeight + L.CaptionMarginTop - L.CaptionMarginBottom;
        // PictureWidth still equals the passed ItemWidth here, so 255 becomes 256.
        L.ItemWidth = L.PictureWidth + L.ItemHorizontalSpacing;
        break;
    case 3:
    case 4:
    default:
        // Kind 3 puts the picture on the right and the caption on its left. Kind 4 and other
        // values do the opposite.
        L.PictureAlign = TextAlign == 3 ? TPopupAlign::Right : TPopupAlign::Left;
        L.PictureLeftOffset = 5;
        if (TextAlign == 3)
            L.PictureMarginLeft = 5;
        // The picture becomes square, its width taken from the height.
        L.PictureWidth = L.PictureHeight;
        if (!TextVisible)
            break;
        L.CaptionAlign = TextAlign == 3 ? TPopupAlign::Left : TPopupAlign::Right;
        L.TextAlign = TextAlign == 3 ? TPopupAlign::Right : TPopupAlign::Left;
        L.CaptionMarginLeft = 3;
        L.CaptionMarginTop = 3;
        // Example: a 32-pixel picture with margins 5 and 5 gives ItemHeight 42.
        L.ItemHeight = L.PictureHeight + L.PictureMarginBottom + L.PictureMarginTop;
        L.CaptionLeftOffset = w + L.PictureWidth;
        L.CaptionHeight = L.ItemHeight - L.CaptionMarginTop - L.CaptionMarginBottom;
        // Example, kind 4, ItemWidth 255, picture 32: 255 - 5 - 32 - 5 - 3 - 5 = 205.
        L.CaptionWidth = L.ItemWidth - L.PictureMarginLeft - L.PictureWidth - L.PictureMarginRight -
                         L.CaptionMarginLeft - L.CaptionMarginRight;
        // Continuing with a blank width of 4: 4 + 5 + 5 + 3 + 5 + 1 + 32 + 205 = 260.
        L.ItemWidth = w + L.PictureMarginLeft + L.PictureMarginRight + L.CaptionMarginLeft + L.CaptionMarginRight +
                      L.ItemHorizontalSpacing + L.PictureWidth + L.CaptionWidth;
        break;
    }
    // captions hidden, above or below: the item is the picture and its spacing
    if (!TextVisible && (TextAlign == 1 || TextAlign == 2)) {
        // Example: a 32-pixel picture and bottom margin 5 give 37.
        L.ItemHeight = L.PictureHeight + L.PictureMarginBottom;
        L.ItemWidth = L.PictureWidth + L.ItemHorizontalSpacing;
    }
}

QSize PopupFormSize(const TPopupButtonLayout& L, int Columns, int BorderWidth, const QList<bool>& Separators,
                    int ExtraHeight)
{
    // A count of zero or less becomes 1, which also keeps the row division below from dividing by
    // zero.
    const int columns = std::max(Columns, 1);
    // Example: 1 column of 256 pixels, border 2, spacing 1: 256 + 4 + 2 = 262.
    const int width = columns * L.ItemWidth + 2 * BorderWidth + (columns + 1) * L.ItemVerticalSpacing;
    int content = L.ItemVerticalSpacing;
    if (!Separators.isEmpty()) {
        // The number of rows rounded up, never more than the item count. Example: 5 items in 2
        // columns make 3 rows, and the flags of items 0 to 2 decide whether each row counts as a
        // separator or an item.
        const int rows = std::min<int>((int(Separators.size()) - 1) / columns + 1, int(Separators.size()));
        for (int i = 0; i < rows; ++i)
            content += Separators.at(i) ? L.SeparatorSpacing : L.ItemHeight + L.ItemVerticalSpacing;
    }
    int height = content + 2 * BorderWidth + ExtraHeight;
    // Never shorter than one item plus its spacing, even for an empty list.
    height = std::max(height, L.ItemHeight + L.ItemVerticalSpacing);
    return QSize(width, height);
}

QString SetCustomButtonCaption(const std::function<int(const QString&)>& TextWidthOf, int FontHeight, int TextWidth,
                               int TextHeight, const QString& itCaption)
{
    QString caption = itCaption;
    // Line breaks become blanks, so the caption is broken only where this function breaks it.
    caption.replace(QLatin1Char('\r'), QLatin1Char(' '));
    caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // a font without height gives one line
    const int lines = FontHeight == 0 ? 1 : TextHeight / std::abs(FontHeight);
    // A caption that fits returns as one paragraph, however many lines there is room for.
    if (TextWidthOf(caption) < TextWidth)
        return QStringLiteral("<p>") + caption.toHtmlEscaped() + QStringLiteral("</p>");
    int length = int(caption.size());
    // Finds the shortest prefix that reaches the area's width. If no prefix does, the length stays
    // the full caption.
    for (int i = 1; i <= caption.size(); ++i)
        if (TextWidthOf(caption.left(i)) >= TextWidth) {
            length = i;
            break;
        }
    // a caption area of two characters or less still moves on
    const int step = std::max(length - 2, 1);
    const int last = std::max(length - 1, 1);
    QString result;
    qsizetype pos = 0;
    for (int line = 1; line <= lines; ++line) {
        QString part;
        if (line < lines) {
            part = caption.mid(pos, step);
            pos += step;
            // A hyphen is added only when a word is cut, that is when neither the part's last
            // character nor the next character is a blank.
            if (pos < caption.size() && !part.isEmpty() && part.back() != QLatin1Char(' ') &&
                caption.at(pos) != QLatin1Char(' '))
                part += QLatin1Char('-');
        } else {
            // The last line takes at most last characters; any text after them is not shown.
            part = caption.mid(pos, last);
            pos += std::max(length, 1);
        }
        result += QStringLiteral("<p>") + part.toHtmlEscaped() + QStringLiteral("</p>");
    }
    return result;
}

QPoint MainPopupPosition(QPoint Cursor, QSize Size, QSize Screen, int TaskBar)
{
    // At least 10 pixels from the left and 20 from the top.
    int left = std::max(Cursor.x(), 10);
    int top = std::max(Cursor.y(), 20);
    // Example: screen width 1920, cursor x 1800, width 262 gives left 1648.
    if (Cursor.x() + Size.width() + 10 > Screen.width())
        left = Screen.width() - Size.width() - 10;
    // Example: screen height 1080, task bar 40, height 300, cursor y 900: 900 + 300 + 10 - 40 =
    // 1170 > 1080, so top is 1080 - 40 - 300 - 20 = 720.
    if (Cursor.y() + Size.height() + 10 - TaskBar > Screen.height())
        top = Screen.height() - TaskBar - Size.height() - 20;
    return QPoint(left, top);
}

QPoint ChildPopupInPlacePosition(QPoint Cursor, QSize Size, QSize Screen)
{
    int top = Cursor.y();
    // The left edge stays at the cursor; only the top moves, up to where the window ends at the
    // screen bottom.
    if (Cursor.y() + Size.height() + 20 > Screen.height())
        top = Screen.height() - Size.height();
    return QPoint(Cursor.x(), top);
}

QPoint ChildPopupBesidePosition(QPoint MainPos, QSize MainSize, int MainItemIndex, int MainItemHeight,
                                int MainVerticalSpacing, int ChildColumns, QSize Size, QSize Screen)
{
    // A negative index counts as 0. Example: index 5 with 2 columns gives row 2, so top = y + 2 *
    // (spacing + item height).
    const int row = std::max(MainItemIndex, 0) / std::max(ChildColumns, 1);
    int top = MainPos.y() + row * (MainVerticalSpacing + MainItemHeight);
    int left = MainPos.x() + MainSize.width() + 10;
    // Placed to the right of the main popup when it fits, otherwise to its left.
    if (MainPos.x() + MainSize.width() + Size.width() + 10 > Screen.width())
        left = MainPos.x() - Size.width() - 10;
    if (top + Size.height() + 20 > Screen.height())
        top = Screen.height() - Size.height() - 20;
    return QPoint(left, top);
}

QPoint EditMenuPosition(QPoint Cursor, QSize Size, QSize Screen)
{
    int left = Cursor.x();
    int top = Cursor.y();
    // Flipped to the other side of the cursor rather than pushed against the screen edge.
    if (Cursor.x() + Size.width() + 10 > Screen.width())
        left = Cursor.x() - Size.width();
    if (Cursor.y() + Size.height() + 20 > Screen.height())
        top = Cursor.y() - Size.height();
    return QPoint(left, top);
}

QPoint AddButtonPosition(QSize Size, QSize Screen)
{
    // Centred on a screen whose origin is taken as (0, 0).
    return QPoint((Screen.width() - Size.width()) / 2, (Screen.height() - Size.height()) / 2);
}

QPoint AddButtonBesidePosition(QSize Size, QRect Popup, QRect Screen)
{
    constexpr int gap = 10;
    // Clamps at into [low, high]; when high is below low, low wins.
    const auto within = [](int at, int low, int high) { return std::max(low, std::min(at, high)); };
    // QRect::right() is left + width - 1, so +1 gives the exclusive edge; lastLeft is the largest
    // left that keeps the dialog on Screen.
    const int lastLeft = Screen.right() + 1 - Size.width();
    const int lastTop = Screen.bottom() + 1 - Size.height();
    const int top = within(Popup.top(), Screen.top(), lastTop);
    const int left = within(Popup.left(), Screen.left(), lastLeft);
    // The sides are tried in the order right, left, above, below, and the first that fits wins.
    if (Popup.right() + 1 + gap <= lastLeft)
        return {Popup.right() + 1 + gap, top};
    if (Popup.left() - gap - Size.width() >= Screen.left())
        return {Popup.left() - gap - Size.width(), top};
    if (Popup.top() - gap - Size.height() >= Screen.top())
        return {left, Popup.top() - gap - Size.height()};
    if (Popup.bottom() + 1 + gap <= lastTop)
        return {left, Popup.bottom() + 1 + gap};
    // Adds Screen's top-left, so a screen that does not start at the origin still centres
    // correctly.
    return Screen.topLeft() + QPoint((Screen.width() - Size.width()) / 2, (Screen.height() - Size.height()) / 2);
}
