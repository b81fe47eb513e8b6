/*
 * Turns a popup look record into fonts, colours, sizes and list box items. PopupFont and
 * SetPopupUserSettings read the record into a font and a TPopupButtonLayout, which is copied into
 * a TPopupListBox. AddButtonsToListBox turns query rows into items using that layout and font, and
 * SetFormSize sizes the window for those items. SetTransparentPicture grabs the background and
 * PopupOnScreen shows the window. Separators and buttons with children are told apart by the
 * item's file name, "-" or ">", which the list box's painting reads back.
 */
#include "console/ui/popup/PopupLookWidgets.h"

#include "console/core/popup/PopupGUI.h"
#include "console/ui/popup/PopupListBox.h"
#include "console/ui/popup/PopupWindowTools.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>

using namespace PopupWindowTools;

namespace {

// The action name that makes a row a separator instead of a button.
const QString kSeparator = QStringLiteral("acSeparator");
// a separator item's own text
const QString kSeparatorMark = QStringLiteral("-");
const QString kChildrenMark = QStringLiteral(">");

QColor colourOf(int Value)
{
    // The record's colour value holds red in its low byte: 0x00FF8000 gives red 0x00, green 0x80
    // and blue 0xFF.
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

// The caption height of a font: a line beside the picture, about three lines above or below it.
int scaledTextHeight(const QFont& Font, int Kind)
{
    const int h = QFontMetrics(Font).height();
    // Kinds 3 and 4 take one line of the font. The others use a factor picked by point size,
    // clamped to 6..12; for example, a 14 pt font with height 16 uses 2.65 and gives 42.
    if (Kind == 3 || Kind == 4)
        return h;
    static const double k[] = {2.95, 2.85, 2.75, 2.75, 2.75, 2.7, 2.65};
    const int size = std::clamp(Font.pointSize(), 6, 12);
    return int(std::nearbyint(h * k[size - 6]));
}

} // namespace

QFont PopupFont(const TLocalTable& PopupSettings, QColor* Colour)
{
    QFont font(PopupSettings.FieldByName(QStringLiteral("POPUP_BUTTON_FONT_NAME")).toString());
    font.setPointSize(std::max(1, PopupIntValue(PopupSettings, QStringLiteral("POPUP_BUTTON_FONT_SIZE"))));
    // The style arrives as text. "5" sets bold and underline, while text that is not a number
    // gives 0, a plain font.
    const int style = PopupSettings.FieldByName(QStringLiteral("POPUP_BUTTON_FONT_STYLE")).toString().toInt();
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    if (Colour)
        *Colour = colourOf(PopupIntValue(PopupSettings, QStringLiteral("POPUP_BUTTON_FONT_COLOR")));
    return font;
}

void SetPopupFormDesign(QWidget* PopupForm, QWidget* MovePanel, const TLocalTable& PopupSettings)
{
    const QColor border = colourOf(PopupIntValue(PopupSettings, QStringLiteral("POPUP_BORDER_COLOR")));
    const int width = borderOf(PopupSettings);
    QPalette pal = PopupForm->palette();
    pal.setColor(QPalette::Window, border);
    PopupForm->setPalette(pal);
    PopupForm->setAutoFillBackground(true);
    // The layout's margins are as wide as the border, leaving a band of the window's border colour
    // around its content.
    if (QLayout* layout = PopupForm->layout())
        layout->setContentsMargins(width, width, width, width);
    if (MovePanel) {
        MovePanel->setFixedHeight(POPUP_MOVE_PANEL_HEIGHT);
        QPalette bar = MovePanel->palette();
        bar.setColor(QPalette::Window, border);
        // the close button's glyph stands out from the bar
        bar.setColor(QPalette::ButtonText, border.lightness() < 128 ? Qt::white : Qt::black);
        bar.setColor(QPalette::Button, border);
        MovePanel->setPalette(bar);
        MovePanel->setAutoFillBackground(true);
        MovePanel->update();
    }
}

TPopupButtonLayout SetPopupUserSettings(ImageListBox* ListBox, const TLocalTable& PopupSettings)
{
    QColor colour;
    const QFont font = PopupFont(PopupSettings, &colour);
    const QFontMetrics metrics(font);
    TPopupButtonLayout layout;
    const int kind = SetAlignPopupTextType(PopupIntValue(PopupSettings, QStringLiteral("POPUP_BUTTON_TEXT_ALIGN")));
    SetPopupButtonSettings(layout, kind, PopupIntValue(PopupSettings, QStringLiteral("POPUP_BUTTON_WIDTH")),
                           PopupIntValue(PopupSettings, QStringLiteral("POPUP_BUTTON_HEIGHT")),
                           PopupIntValue(PopupSettings, QStringLiteral("POPUP_BUTTON_TEXT_VISIBLE")) == 1,
                           scaledTextHeight(font, kind), metrics.horizontalAdvance(QLatin1Char(' ')));
    layout.ItemVerticalSpacing = PopupIntValue(PopupSettings, QStringLiteral("POPUP_VERTICAL_SPACE"));
    layout.ItemHorizontalSpacing = PopupIntValue(PopupSettings, QStringLiteral("POPUP_HORIZONTAL_SPACE"));
    // this list box draws a separator as high as a button
    layout.SeparatorSpacing = layout.ItemHeight + layout.ItemVerticalSpacing;
    // Only a TPopupListBox keeps the full layout; any other list box gets just the sizes, spacing,
    // font and colour set below.
    if (auto* popupList = qobject_cast<TPopupListBox*>(ListBox))
        popupList->Layout = layout;
    ListBox->setFont(font);
    QPalette pal = ListBox->palette();
    pal.setColor(QPalette::WindowText, colour);
    ListBox->setPalette(pal);
    ListBox->SetItemWidth(layout.ItemWidth);
    ListBox->SetItemHeight(layout.ItemHeight);
    ListBox->SetTextVisible(layout.TextVisible);
    ListBox->SetItemVerticalSpacing(layout.ItemVerticalSpacing);
    ListBox->SetItemHorizontalSpacing(layout.ItemHorizontalSpacing);
    return layout;
}

QString PopupCaptionText(const QString& Html)
{
    // For example, "<p>a</p><p>x &amp;lt; y</p>" gives "a", a line break and "x &lt; y". "&amp;"
    // is decoded last so it cannot form a new entity that an earlier step would decode again.
    QString text = Html;
    if (text.startsWith(QLatin1String("<p>")))
        text.remove(0, 3);
    if (text.endsWith(QLatin1String("</p>")))
        text.chop(4);
    QStringList lines = text.split(QStringLiteral("</p><p>"));
    for (QString& line : lines) {
        line.replace(QLatin1String("&lt;"), QLatin1String("<"));
        line.replace(QLatin1String("&gt;"), QLatin1String(">"));
        line.replace(QLatin1String("&quot;"), QLatin1String("\""));
        line.replace(QLatin1String("&amp;"), QLatin1String("&"));
    }
    return lines.join(QLatin1Char('\n'));
}

bool IsPopupSeparator(const ImageListBoxItem* Item)
{
    return Item && Item->FileName() == kSeparatorMark && !Item->Enabled();
}

bool OpensChildPopup(const ImageListBoxItem* Item)
{
    return Item && Item->FileName() == kChildrenMark;
}

void AddButtonsToListBox(ImageListBox* ListBox, TLocalTable& local, const TPopupButtonLayout& Layout, const QFont& Font)
{
    local.DisableControls();
    QList<int> rows;
    for (int r = 0; r < local.RecordCount(); ++r)
        rows << r;
    // A stable sort, so rows with the same ITEM_ORDER keep their table order; rows are read by
    // index, so the table itself is not reordered.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return rowInt(local, a, "ITEM_ORDER") < rowInt(local, b, "ITEM_ORDER"); });
    for (int r : rows) {
        if (rowInt(local, r, "ITEM_USER") != 1)
            continue;
        ImageListBoxItem* item = ListBox->AddItem();
        item->SetTag(rowInt(local, r, "ITEM_TAG"));
        // A separator keeps its tag but gets no caption, hint or picture.
        if (rowText(local, r, "ACTION_NAME") == kSeparator) {
            item->SetFileName(kSeparatorMark);
            item->SetEnabled(false);
            continue;
        }
        item->SetCaption(wrapped(rowText(local, r, "ITEM_CAPTION"), Font, Layout));
        item->SetHint(rowText(local, r, "ITEM_HINT"));
        setPicture(item, rowText(local, r, "PARENT_FORM"), rowText(local, r, "CONTROL"),
                   rowText(local, r, "ACTION_NAME"));
        if (rowInt(local, r, "HAS_CHILDREN") != 0)
            item->SetFileName(kChildrenMark);
    }
    local.EnableControls();
}

void SetFormSize(QWidget* AForm, ImageListBox* AListBox, const TPopupButtonLayout& Layout, int Columns, int BorderWidth,
                 int MovePanelHeight)
{
    QList<bool> separators;
    for (int i = 0; i < AListBox->ItemCount(); ++i)
        separators << IsPopupSeparator(AListBox->Item(i));
    const QSize size = PopupFormSize(Layout, Columns, BorderWidth, separators, MovePanelHeight);
    AForm->setFixedSize(size);
}

void SetTransparentPicture(QWidget* PopupForm, ImageListBox* PopupListBox)
{
    // The owner is repainted first, so the grab below shows it as it currently looks.
    if (QWidget* owner = popupOwner())
        owner->repaint();
    const bool visible = PopupForm->isVisible();
    // The popup is hidden during the grab, so the pixels are those under it and not the popup
    // itself.
    if (visible)
        PopupForm->hide();
    const QPoint at = PopupListBox->mapToGlobal(QPoint(0, 0));
    QPixmap under;
    // Uses the screen under the list box's top-left corner, or the primary screen; window 0 grabs
    // from the whole screen at those global coordinates.
    if (QScreen* screen =
            QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at) : QGuiApplication::primaryScreen())
        under = screen->grabWindow(0, at.x(), at.y(), PopupListBox->width(), PopupListBox->height());
    if (visible)
        PopupForm->show();
    QWidget* back = PopupListBox->parentWidget();
    // Without a parent, or after a failed grab, the list box keeps its current look.
    if (!back || under.isNull())
        return;
    QPalette pal = back->palette();
    pal.setBrush(QPalette::Window, QBrush(under));
    back->setPalette(pal);
    back->setAutoFillBackground(true);
    // The list box then skips its own base fill, letting the parent's grabbed picture show
    // through.
    PopupListBox->SetTransparent(true);
    PopupListBox->update();
}

void PopupOnScreen(QWidget* PopupForm, ImageListBox* PopupListBox)
{
    if (PopupListBox->ItemCount() == 0)
        return;
    PopupListBox->show();
    PopupForm->show();
    if (PopupListBox->ItemIndex() < 0)
        PopupListBox->SetItemIndex(0);
    PopupForm->raise();
    // Raised and activated so the popup, and then its list box, receives the keyboard.
    PopupForm->activateWindow();
    PopupListBox->setFocus();
}
