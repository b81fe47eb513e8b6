/*
 * Shows picture items with HTML captions, laid out as a scrolling grid or a single row, with
 * optional header and footer bars that each carry four navigator buttons. The list owns its items
 * through unique_ptr. Item setters that affect drawing call back into itemChanged, which stays
 * silent while BeginUpdate/EndUpdate calls are nested. Layout is never stored: itemRects
 * recomputes it from the look, the column and row settings and m_scroll, and hit testing,
 * scrolling limits, picture and caption placement and painting all derive from it. Selection,
 * hover and pressed state are item indices that are kept in step across inserts and deletes.
 * Selections made by the user go through selectByUser, which scrolls the item into view and emits
 * ItemSelect.
 */
#include "console/ui/widgets/ImageListBox.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

// ---- items

int ImageListBoxItem::Index() const
{
    // Found by a linear search of the owner's list, so this returns -1 if the owner no longer
    // holds this item.
    return m_owner->itemOf(this);
}

void ImageListBoxItem::changed()
{
    m_owner->itemChanged();
}

// Like SetHint and SetFileName, this stores the value without calling changed, so no relayout or
// repaint follows.
void ImageListBoxItem::SetTag(int Tag)
{
    m_tag = Tag;
}

void ImageListBoxItem::SetCaption(const QString& Caption)
{
    m_caption = Caption;
    changed();
}

void ImageListBoxItem::SetCaptionFont(const QFont& Font, const QColor& Color)
{
    m_captionFont = Font;
    m_captionColor = Color;
    changed();
}

QString ImageListBoxItem::PlainCaption() const
{
    // The caption is parsed as HTML, so tags and entities do not reach the plain text that letter
    // lookup in usedKey matches against.
    QTextDocument doc;
    doc.setHtml(m_caption);
    // the centring fillers are no part of the text
    return doc.toPlainText().replace(QChar(0x00A0), QLatin1Char(' ')).simplified();
}

void ImageListBoxItem::SetHint(const QString& Hint)
{
    m_hint = Hint;
}

void ImageListBoxItem::SetEnabled(bool Enabled)
{
    m_enabled = Enabled;
    changed();
}

void ImageListBoxItem::SetVisible(bool Visible)
{
    m_visible = Visible;
    changed();
}

void ImageListBoxItem::SetFileName(const QString& FileName)
{
    m_fileName = FileName;
}

void ImageListBoxItem::SetPicture(const QImage& Picture)
{
    m_picture = Picture;
    changed();
}

bool ImageListBoxItem::LoadPicture(const QByteArray& Bytes)
{
    QImage image;
    // On failure the current picture is kept and nothing is repainted.
    if (Bytes.isEmpty() || !image.loadFromData(Bytes))
        return false;
    SetPicture(image);
    return true;
}

// ---- the list

ImageListBox::ImageListBox(QWidget* parent) : QWidget(parent)
{
    // Strong focus lets arrow keys and letter lookup reach keyPressEvent. Mouse tracking lets
    // hover follow the pointer without a button held.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // until a look is given: pictures fill their items, captions take no room
    m_look.ItemWidth = 75;
    m_look.ItemHeight = 70;
    m_look.ItemHorizontalSpacing = 4;
    m_look.ItemVerticalSpacing = 2;
    // This is large enough that PictureRect's std::min always picks the area's size, so a picture
    // fills whatever room its item has.
    m_look.ImageWidth = m_look.ImageHeight = INT_MAX / 4;
    m_look.ImageAlign = alClient;
}

ImageListBox::~ImageListBox() = default;

ImageListBoxItem* ImageListBox::Item(int Index) const
{
    // Any index outside the range gives null, including -1 for "no selection". Many callers use
    // this as their bounds check.
    if (Index < 0 || Index >= ItemCount())
        return nullptr;
    return m_items[size_t(Index)].get();
}

ImageListBoxItem* ImageListBox::AddItem()
{
    return InsertItem(ItemCount());
}

ImageListBoxItem* ImageListBox::InsertItem(int Index)
{
    // An index out of range becomes an append or prepend. For example, InsertItem(10) on 3 items
    // inserts at 3.
    Index = std::clamp(Index, 0, ItemCount());
    auto* item = new ImageListBoxItem(this);
    m_items.insert(m_items.begin() + Index, std::unique_ptr<ImageListBoxItem>(item));
    // The selection moves with its item: if item 2 is selected and an item is inserted at 2, the
    // selection becomes 3. Hover and pressed indices might now point at the wrong item, so they
    // are dropped.
    if (m_itemIndex >= Index)
        ++m_itemIndex;
    m_hover = m_pressed = -1;
    itemChanged();
    return item;
}

void ImageListBox::DeleteItem(int Index)
{
    if (!Item(Index))
        return;
    m_items.erase(m_items.begin() + Index);
    // Deleting the selected item clears the selection without emitting ItemSelect.
    if (m_itemIndex == Index)
        m_itemIndex = -1;
    else if (m_itemIndex > Index)
        --m_itemIndex;
    m_hover = m_pressed = -1;
    itemChanged();
}

void ImageListBox::ClearItems()
{
    m_items.clear();
    m_itemIndex = m_hover = m_pressed = -1;
    itemChanged();
}

void ImageListBox::BeginUpdate()
{
    // This is a nesting counter. Only the outermost EndUpdate flushes the pending change.
    ++m_updates;
}

void ImageListBox::EndUpdate()
{
    // An extra EndUpdate at zero is ignored rather than driving the counter negative.
    if (m_updates > 0 && --m_updates == 0)
        itemChanged();
}

void ImageListBox::itemChanged()
{
    if (m_updates > 0)
        return;
    // updateGeometry makes parent layouts re-read sizeHint, which depends on item count and
    // visibility.
    updateGeometry();
    update();
}

int ImageListBox::itemOf(const ImageListBoxItem* Item) const
{
    for (int i = 0; i < ItemCount(); ++i)
        if (m_items[size_t(i)].get() == Item)
            return i;
    return -1;
}

void ImageListBox::SetItemIndex(int Index)
{
    // An invalid index clears the selection. Unlike selectByUser, this neither scrolls nor emits
    // ItemSelect.
    m_itemIndex = Item(Index) ? Index : -1;
    update();
}

void ImageListBox::SetItemWidth(int Width)
{
    m_look.ItemWidth = std::max(1, Width);
    itemChanged();
}

void ImageListBox::SetItemHeight(int Height)
{
    m_look.ItemHeight = std::max(1, Height);
    itemChanged();
}

void ImageListBox::SetItemHorizontalSpacing(int Spacing)
{
    m_look.ItemHorizontalSpacing = std::max(0, Spacing);
    itemChanged();
}

void ImageListBox::SetItemVerticalSpacing(int Spacing)
{
    m_look.ItemVerticalSpacing = std::max(0, Spacing);
    itemChanged();
}

void ImageListBox::SetAppearance(const TItemAppearance& Appearance)
{
    m_look = Appearance;
    // a button of no size would take no place and no click
    m_look.ItemWidth = std::max(1, m_look.ItemWidth);
    m_look.ItemHeight = std::max(1, m_look.ItemHeight);
    m_look.ItemHorizontalSpacing = std::max(0, m_look.ItemHorizontalSpacing);
    m_look.ItemVerticalSpacing = std::max(0, m_look.ItemVerticalSpacing);
    // New sizes change the content extent, so the current offset is clamped again to the new
    // maxScroll.
    SetScrollOffset(m_scroll);
    itemChanged();
}

void ImageListBox::SetLooks(const ItemLook& Look)
{
    m_itemLook = Look;
    update();
}

void ImageListBox::SetBackground(const Fill& Background)
{
    m_background = Background;
    update();
}

void ImageListBox::SetColumns(int Columns)
{
    m_columns = std::max(0, Columns);
    itemChanged();
}

void ImageListBox::SetRows(int Rows)
{
    m_rows = std::max(0, Rows);
    itemChanged();
}

void ImageListBox::SetTextVisible(bool Visible)
{
    m_look.TextVisible = Visible;
    itemChanged();
}

void ImageListBox::SetShowHint(bool Show)
{
    m_showHint = Show;
}

void ImageListBox::SetTransparent(bool Transparent)
{
    m_transparent = Transparent;
    update();
}

void ImageListBox::SetHeader(const Bar& Header)
{
    m_header = Header;
    itemChanged();
}

void ImageListBox::SetFooter(const Bar& Footer)
{
    m_footer = Footer;
    itemChanged();
}

QRect ImageListBox::itemsArea() const
{
    // The item area is the whole widget minus the header and footer bands, each taken off only
    // when its bar is visible.
    QRect area = rect();
    if (m_header.Visible)
        area.setTop(area.top() + m_header.Height);
    if (m_footer.Visible)
        area.setBottom(area.bottom() - m_footer.Height);
    return area;
}

bool ImageListBox::oneRow() const
{
    // Only this combination scrolls horizontally. Every other setting scrolls vertically.
    return m_rows == 1 && m_columns == 0;
}

// With fixed columns, that count is used. A single row holds every visible item. Otherwise the
// count is as many items as fit across: a width of 400 with item 75 and spacing 4 gives (400-4)/79
// = 5.
int ImageListBox::perRow() const
{
    if (m_columns > 0)
        return m_columns;
    int visible = 0;
    for (const auto& item : m_items)
        visible += item->Visible() ? 1 : 0;
    if (m_rows == 1)
        return std::max(1, visible);
    const int step = m_look.ItemWidth + m_look.ItemHorizontalSpacing;
    return std::max(1, (itemsArea().width() - m_look.ItemHorizontalSpacing) / std::max(1, step));
}

std::vector<QRect> ImageListBox::itemRects() const
{
    const int w = m_look.ItemWidth, h = m_look.ItemHeight;
    const int hs = m_look.ItemHorizontalSpacing, vs = m_look.ItemVerticalSpacing;
    // Hidden items keep an empty QRect, so rects stays index-aligned with m_items.
    std::vector<QRect> rects(m_items.size());
    const QRect area = itemsArea();
    // The offset shifts x in single-row mode and y otherwise.
    const int left = area.left() + hs - (oneRow() ? m_scroll : 0);
    int x = left;
    int y = area.top() + vs - (oneRow() ? 0 : m_scroll);
    int inRow = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->Visible())
            continue;
        // Fixed columns wrap after m_columns items. Free flow wraps when the next item would pass
        // the right edge, but never when m_rows is 1. The first item of a row never wraps, so an
        // item wider than the area still gets a place.
        const bool rowFull = m_columns > 0 ? inRow == m_columns : m_rows != 1 && inRow > 0 && x + w > area.right();
        if (rowFull) {
            x = left;
            y += h + vs;
            inRow = 0;
        }
        rects[i] = QRect(x, y, w, h);
        x += w + hs;
        ++inRow;
    }
    return rects;
}

int ImageListBox::maxScroll() const
{
    const QRect area = itemsArea();
    int extent = 0;
    // Adding m_scroll back gives each edge in unscrolled coordinates.
    for (const QRect& r : itemRects())
        if (!r.isEmpty())
            extent =
                std::max(extent, oneRow() ? r.right() + m_scroll - area.left() : r.bottom() + m_scroll - area.top());
    extent += oneRow() ? m_look.ItemHorizontalSpacing : m_look.ItemVerticalSpacing;
    // The +1 turns QRect's inclusive right() or bottom() into a length. For example, vertically
    // with area top 0 and height 100, a last bottom of 150 at scroll 0 and spacing 2: 152 + 1 -
    // 100 = 53.
    return std::max(0, extent + 1 - (oneRow() ? area.width() : area.height()));
}

void ImageListBox::SetScrollOffset(int Offset)
{
    // The offset is 0 when the content fits. A repaint happens only when the offset actually
    // changes.
    const int offset = std::clamp(Offset, 0, maxScroll());
    if (offset == m_scroll)
        return;
    m_scroll = offset;
    update();
}

void ImageListBox::MakeVisible(int Index)
{
    const QRect r = ItemRect(Index);
    if (r.isEmpty())
        return;
    const QRect area = itemsArea();
    // The scroll moves by the overhang plus one spacing, so the item ends one gap from the edge.
    // For example, an area bottom of 99, an item bottom of 120 and spacing 2 add 23.
    // SetScrollOffset clamps the result.
    if (oneRow()) {
        if (r.left() < area.left())
            SetScrollOffset(m_scroll - (area.left() - r.left()) - m_look.ItemHorizontalSpacing);
        else if (r.right() > area.right())
            SetScrollOffset(m_scroll + (r.right() - area.right()) + m_look.ItemHorizontalSpacing);
    } else {
        if (r.top() < area.top())
            SetScrollOffset(m_scroll - (area.top() - r.top()) - m_look.ItemVerticalSpacing);
        else if (r.bottom() > area.bottom())
            SetScrollOffset(m_scroll + (r.bottom() - area.bottom()) + m_look.ItemVerticalSpacing);
    }
}

QRect ImageListBox::PictureRect(int Index) const
{
    const QRect r = ItemRect(Index);
    if (r.isEmpty())
        return {};
    const TItemAppearance& a = m_look;
    // Start from the item rect minus the four image margins.
    QRect area = r.adjusted(a.ImageMarginLeft, a.ImageMarginTop, -a.ImageMarginRight, -a.ImageMarginBottom);
    // the picture keeps clear of its caption: under it the bottom margin counts from the caption's
    // top, beside it the picture ends where the caption begins
    const QRect caption = CaptionRect(Index);
    if (!caption.isEmpty()) {
        if (a.CaptionPlace == cpTop && a.TextTop > 0 && a.ImageAlign == alTop)
            area.setBottom(r.top() + a.TextTop - 1);
        else if (a.CaptionPlace == cpCenterLeft)
            area.setRight(std::min(area.right(), caption.left() - 1));
        else if (a.CaptionPlace == cpCenterRight)
            area.setLeft(std::max(area.left(), caption.right() + 1));
    }
    // Margins or a caption that leave no room give no picture area at all.
    if (area.width() <= 0 || area.height() <= 0)
        return {};
    // The size is capped by the area. For example, a 67x50 area with ImageWidth and ImageHeight of
    // 32 gives 32x32, centred at x = left + (67-32)/2 = left + 17. Align values not listed here,
    // such as alClient, stay centred.
    const QSize size(std::min(a.ImageWidth, area.width()), std::min(a.ImageHeight, area.height()));
    QPoint at(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
    switch (a.ImageAlign) {
    case alTop:
        at.setY(area.top());
        break;
    case alBottom:
        at.setY(area.bottom() + 1 - size.height());
        break;
    case alLeft:
        at.setX(area.left());
        break;
    case alRight:
        at.setX(area.right() + 1 - size.width());
        break;
    default:
        break;
    }
    return {at, size};
}

QRect ImageListBox::CaptionRect(int Index) const
{
    const QRect r = ItemRect(Index);
    const TItemAppearance& a = m_look;
    // Hidden text or a non-positive text size gives an empty rect. PictureRect then ignores the
    // caption and the caption is not drawn.
    if (r.isEmpty() || !a.TextVisible || a.TextWidth <= 0 || a.TextHeight <= 0)
        return {};
    switch (a.CaptionPlace) {
    case cpCenterLeft:
        return {r.left() + a.TextLeft, r.top() + (r.height() - a.TextHeight) / 2, a.TextWidth, a.TextHeight};
    case cpCenterRight: // the picture at the right: the caption keeps the same distance from it
        // The caption's x mirrors TextLeft from the item's right edge. For example, ItemWidth 75,
        // TextLeft 4 and TextWidth 40 start the caption at r.left() + 31.
        return {r.left() + a.ItemWidth - a.TextLeft - a.TextWidth, r.top() + (r.height() - a.TextHeight) / 2,
                a.TextWidth, a.TextHeight};
    default:
        return {r.left() + a.TextLeft, r.top() + a.TextTop, a.TextWidth, a.TextHeight};
    }
}

QRect ImageListBox::ItemRect(int Index) const
{
    if (!Item(Index))
        return {};
    // Each call lays out every item, so one lookup costs a pass over the whole list.
    return itemRects()[size_t(Index)];
}

int ImageListBox::ItemAt(const QPoint& Pos) const
{
    // the bars lie over the items
    if ((m_header.Visible && Pos.y() < m_header.Height) || (m_footer.Visible && Pos.y() >= height() - m_footer.Height))
        return -1;
    const std::vector<QRect> rects = itemRects();
    for (size_t i = 0; i < rects.size(); ++i)
        if (!rects[i].isEmpty() && rects[i].contains(Pos))
            return int(i);
    return -1;
}

QString ImageListBox::HintAt(const QPoint& Pos) const
{
    if (!m_showHint)
        return {};
    const auto [footer, button] = navigatorAt(Pos);
    // A navigator button under the pointer takes precedence over any item beneath it.
    if (button >= 0) {
        const Bar& bar = footer ? m_footer : m_header;
        static const int order[] = {3, 1, 0, 2}; // hints: next item, prior item, next section, prior section
        // The button value from navigatorAt indexes order directly. A hint list shorter than the
        // position it gives yields no hint.
        const int k = order[button];
        return k < bar.NavigatorHints.size() ? bar.NavigatorHints.at(k) : QString();
    }
    const ImageListBoxItem* item = Item(ItemAt(Pos));
    return item ? item->Hint() : QString();
}

QSize ImageListBox::sizeHint() const
{
    int visible = 0;
    for (const auto& item : m_items)
        visible += item->Visible() ? 1 : 0;
    // Without fixed columns the hint asks for one row of all visible items. For example, 5 items
    // at 75x70 with spacing 4 and 2 give 5*79+4 = 399 by 72+2 = 74. With 2 columns, the same items
    // give 162 by 3*72+2 = 218. No visible items still reserve one item cell.
    const int inRow = m_columns > 0 ? m_columns : std::max(1, visible);
    const int rows = std::max(1, (visible + inRow - 1) / inRow);
    const int columns = std::max(1, std::min(inRow, visible));
    const TItemAppearance& a = m_look;
    int height = rows * (a.ItemHeight + a.ItemVerticalSpacing) + a.ItemVerticalSpacing;
    if (m_header.Visible)
        height += m_header.Height;
    if (m_footer.Visible)
        height += m_footer.Height;
    return {columns * (a.ItemWidth + a.ItemHorizontalSpacing) + a.ItemHorizontalSpacing, height};
}

bool ImageListBox::usable(int Index) const
{
    const ImageListBoxItem* item = Item(Index);
    // Hidden, disabled and missing items cannot be selected, hovered, clicked or navigated to.
    return item && item->Visible() && item->Enabled();
}

void ImageListBox::selectByUser(int Index)
{
    // Re-selecting the same item does nothing, so ItemSelect fires only when the selection
    // changes.
    if (Index == m_itemIndex)
        return;
    m_itemIndex = Index;
    MakeVisible(Index);
    update();
    emit ItemSelect(Index);
}

int ImageListBox::usableFrom(int Index, int Step) const
{
    // The walk stops at either end without wrapping round, and returns -1 if it meets no usable
    // item.
    for (int i = Index; i >= 0 && i < ItemCount(); i += Step)
        if (usable(i))
            return i;
    return -1;
}

int ImageListBox::usableInColumn(int Step) const
{
    std::vector<int> visible;
    for (int i = 0; i < ItemCount(); ++i)
        if (m_items[size_t(i)]->Visible())
            visible.push_back(i);
    const int count = int(visible.size());
    const auto at = std::find(visible.begin(), visible.end(), m_itemIndex);
    // nothing selected: down starts at the top, up at the bottom
    if (at == visible.end()) {
        for (int k = Step > 0 ? 0 : count - 1; k >= 0 && k < count; k += Step)
            if (usable(visible[size_t(k)]))
                return visible[size_t(k)];
        return -1;
    }
    const int n = perRow();
    // Moves by perRow positions in visible order, skipping unusable items in the same column. For
    // example, with 4 per row, visible position 5 tries 9, then 13. In single-row mode perRow
    // covers every item, so up and down find nothing.
    for (int k = int(at - visible.begin()) + Step * n; k >= 0 && k < count; k += Step * n)
        if (usable(visible[size_t(k)]))
            return visible[size_t(k)];
    return -1;
}

void ImageListBox::Navigate(NavButton Button)
{
    int target = -1;
    const int current = m_itemIndex;
    switch (Button) {
    case nbNextItem:
        // With no selection current is -1, so this starts at item 0.
        target = usableFrom(current + 1, 1);
        break;
    case nbPriorItem:
        target = usableFrom(current < 0 ? ItemCount() - 1 : current - 1, -1);
        break;
    case nbNextSection:
    case nbPriorSection: {
        // the rows in order of the visible items
        std::vector<int> visible;
        for (int i = 0; i < ItemCount(); ++i)
            if (m_items[size_t(i)]->Visible())
                visible.push_back(i);
        const int n = perRow();
        int pos = 0;
        // pos counts the visible items before current, and its row is pos / n.
        while (pos < int(visible.size()) && visible[size_t(pos)] < current)
            ++pos;
        // With no selection, "next" aims at row 0 and "prior" at the last row. For example, 10
        // visible items at 4 per row give prior (9/4)+1-1 = row 2. A row with no usable item
        // passes the search on to the next row in the same direction.
        const int row = current < 0 ? (Button == nbNextSection ? -1 : int(visible.size() - 1) / n + 1) : pos / n;
        const int wanted = row + (Button == nbNextSection ? 1 : -1);
        for (int r = wanted; r >= 0 && r * n < int(visible.size()) && target < 0; r += Button == nbNextSection ? 1 : -1)
            for (int k = r * n; k < std::min(int(visible.size()), (r + 1) * n) && target < 0; ++k)
                if (usable(visible[size_t(k)]))
                    target = visible[size_t(k)];
        break;
    }
    }
    if (target >= 0)
        selectByUser(target);
}

// ---- drawing

namespace {

// a disabled button's picture: grey, keeping its transparency
QImage greyed(const QImage& Picture)
{
    // Converting to ARGB32 lets each scan line be read as QRgb pixels. qGray gives a weighted
    // brightness, and the alpha is copied unchanged.
    QImage grey = Picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return grey;
}

QPainterPath outline(const QRectF& R, int Rounding)
{
    QPainterPath path;
    if (Rounding > 0)
        path.addRoundedRect(R, Rounding, Rounding);
    else
        path.addRect(R);
    return path;
}

// the fill; false when it has no colours of its own
bool paintFill(QPainter& Painter, const QRect& R, const ImageListBox::Fill& F)
{
    // Without a From colour the caller draws its own default look.
    if (!F.From.isValid() || R.isEmpty())
        return false;
    Painter.save();
    Painter.setPen(Qt::NoPen);
    // A missing To gives a flat fill in From.
    const QColor to = F.To.isValid() ? F.To : F.From;
    const QPainterPath path = outline(QRectF(R), F.Rounding);
    // The clip gives the gradients the rounded corners.
    Painter.setClipPath(path, Qt::IntersectClip);
    if (F.MirrorFrom.isValid()) {
        // Mirror mode fills the upper half From to To and the lower half MirrorFrom to MirrorTo.
        // An odd height gives the lower half the extra pixel: 41 splits into 20 and 21.
        const QRect upper(R.left(), R.top(), R.width(), R.height() / 2);
        const QRect lower(R.left(), upper.bottom() + 1, R.width(), R.height() - upper.height());
        QLinearGradient g1(upper.topLeft(), upper.bottomLeft());
        g1.setColorAt(0, F.From);
        g1.setColorAt(1, to);
        Painter.fillRect(upper, g1);
        QLinearGradient g2(lower.topLeft(), lower.bottomLeft());
        g2.setColorAt(0, F.MirrorFrom);
        g2.setColorAt(1, F.MirrorTo.isValid() ? F.MirrorTo : F.MirrorFrom);
        Painter.fillRect(lower, g2);
    } else {
        QLinearGradient g(R.topLeft(), R.bottomLeft());
        g.setColorAt(0, F.From);
        g.setColorAt(1, to);
        Painter.fillRect(R, g);
    }
    Painter.restore();
    // The border is drawn after restore, outside the clip. The half-pixel inset puts a one-pixel
    // pen on pixel centres.
    if (F.Border.isValid()) {
        Painter.save();
        Painter.setPen(F.Border);
        Painter.setBrush(Qt::NoBrush);
        Painter.drawPath(outline(QRectF(R).adjusted(0.5, 0.5, -0.5, -0.5), F.Rounding));
        Painter.restore();
    }
    return true;
}

void drawShape(QPainter& Painter, const QRectF& R, TNavigatorShape Shape)
{
    if (Shape == nsRounded)
        Painter.drawEllipse(R);
    else if (Shape == nsRoundRect)
        Painter.drawRoundedRect(R, R.width() / 4, R.height() / 4);
    else
        Painter.drawRect(R);
}

// the marks of the navigator buttons: chevrons, double for sections
void drawArrow(QPainter& Painter, const QRectF& R, ImageListBox::NavButton Button)
{
    const bool next = Button == ImageListBox::nbNextItem || Button == ImageListBox::nbNextSection;
    const bool twice = Button == ImageListBox::nbNextSection || Button == ImageListBox::nbPriorSection;
    // For example, at width 18, d = 3: each chevron is 3 wide and 6 tall, and a double one is
    // drawn at the centre plus and minus 2.
    const qreal d = R.width() / 6;
    const QPointF c = R.center();
    const qreal dir = next ? 1 : -1;
    for (int k = 0; k < (twice ? 2 : 1); ++k) {
        const qreal x = c.x() + (twice ? (k == 0 ? -d / 1.5 : d / 1.5) : 0);
        QPainterPath p;
        p.moveTo(x - dir * d / 2, c.y() - d);
        p.lineTo(x + dir * d / 2, c.y());
        p.lineTo(x - dir * d / 2, c.y() + d);
        Painter.drawPath(p);
    }
}

} // namespace

std::pair<bool, int> ImageListBox::navigatorAt(const QPoint& Pos) const
{
    // Header buttons are tested before footer ones. Rects of hidden bars are empty and never
    // contain the point.
    for (bool footer : {false, true})
        for (int b = nbPriorSection; b <= nbNextSection; ++b)
            if (NavigatorRect(footer, NavButton(b)).contains(Pos))
                return {footer, b};
    return {false, -1};
}

QRect ImageListBox::NavigatorRect(bool Footer, NavButton Button) const
{
    const Bar& bar = Footer ? m_footer : m_header;
    if (!bar.Visible || !bar.NavigatorVisible || Button < nbPriorSection || Button > nbNextSection)
        return {};
    // Square buttons are no taller than the bar. At least 1 pixel is kept even when the size or
    // height is 0 or negative.
    const int size = std::clamp(bar.NavigatorSize, 1, std::max(1, bar.Height));
    const QRect band = Footer ? QRect(0, height() - bar.Height, width(), bar.Height) : QRect(0, 0, width(), bar.Height);
    const int gap = 2;
    // Four buttons with 2-pixel gaps are packed against the right edge. For example, at width 300
    // and size 16, left = 299 - 72 + 1 = 228, so the button with value 3 spans 282 to 297.
    const int left = band.right() - 4 * (size + gap) + 1;
    return {left + int(Button) * (size + gap), band.top() + (band.height() - size) / 2, size, size};
}

void ImageListBox::drawBar(QPainter& Painter, const Bar& B, const QRect& Band, bool IsFooter) const
{
    // A bar fill with no colours of its own falls back to the palette's button brush.
    if (!paintFill(Painter, Band, B.Background))
        Painter.fillRect(Band, palette().button());
    Painter.save();
    Painter.setFont(B.Font);
    Painter.setPen(B.FontColor.isValid() ? B.FontColor : palette().color(QPalette::ButtonText));
    Painter.drawText(Band.adjusted(B.CaptionLeft + 4, 0, 0, 0), int(B.CaptionAlignment), B.Caption);
    Painter.restore();
    if (!B.NavigatorVisible)
        return;
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    for (int b = nbPriorSection; b <= nbNextSection; ++b) {
        const QRect r = NavigatorRect(IsFooter, NavButton(b));
        const bool hot = m_navHover == std::pair<bool, int>(IsFooter, b);
        const bool down = m_navPressed == std::pair<bool, int>(IsFooter, b);
        QColor face = B.NavigatorColor.isValid() ? B.NavigatorColor : palette().color(QPalette::Button);
        // Face colour priority is disabled (when the list is empty), then pressed, then hover,
        // then the base colour. A missing colour drops to the next choice.
        if (ItemCount() == 0 && B.NavigatorDisabledColor.isValid())
            face = B.NavigatorDisabledColor;
        else if (down && B.NavigatorPressedColor.isValid())
            face = B.NavigatorPressedColor;
        else if (hot && B.NavigatorHoverColor.isValid())
            face = B.NavigatorHoverColor;
        Painter.setBrush(face);
        Painter.setPen(B.NavigatorBorder > 0 ? QPen(palette().color(QPalette::Mid), B.NavigatorBorder)
                                             : QPen(Qt::NoPen));
        const QRectF rf = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
        drawShape(Painter, rf, B.NavigatorShape);
        Painter.setBrush(Qt::NoBrush);
        // The chevron uses the bar's caption colour, so it matches the caption text.
        Painter.setPen(QPen(B.FontColor.isValid() ? B.FontColor : palette().color(QPalette::ButtonText), 1.5));
        drawArrow(Painter, rf, NavButton(b));
    }
    Painter.restore();
}

void ImageListBox::drawItem(QPainter& Painter, int Index, const QRect& r) const
{
    const ImageListBoxItem& item = *m_items[size_t(Index)];
    if (r.isEmpty())
        return;
    const QPalette& pal = palette();
    // Fill priority is disabled, then selected, then hover, then normal. A disabled item never
    // shows selection or hover through its fill.
    const Fill& fill = !item.Enabled()        ? m_itemLook.Disabled
                       : Index == m_itemIndex ? m_itemLook.Selected
                       : Index == m_hover     ? m_itemLook.Hover
                                              : m_itemLook.Normal;
    // Without fill colours the palette stands in: highlight for the selection, a lighter highlight
    // for an enabled hovered item, and a Mid outline around every item.
    if (!paintFill(Painter, r, fill)) {
        if (Index == m_itemIndex)
            Painter.fillRect(r, pal.highlight());
        else if (Index == m_hover && item.Enabled())
            Painter.fillRect(r, pal.highlight().color().lighter(170));
        Painter.setPen(pal.mid().color());
        Painter.drawRect(r.adjusted(0, 0, -1, -1));
    }

    const QRect pictureArea = PictureRect(Index);
    if (!item.Picture().isNull() && pictureArea.isValid()) {
        const Qt::AspectRatioMode mode = m_look.Stretch ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio;
        QImage picture = item.Picture();
        // Stretch scales to the area keeping the aspect ratio. Otherwise only an oversized picture
        // is shrunk, to exactly the area's size. For example, 100x50 into 60x40 gives 60x30 with
        // Stretch and 60x40 without.
        if (m_look.Stretch || picture.width() > pictureArea.width() || picture.height() > pictureArea.height())
            picture = picture.scaled(pictureArea.size(), mode, Qt::SmoothTransformation);
        // Greying happens after scaling, so only the smaller image is converted.
        if (!item.Enabled())
            picture = greyed(picture);
        QPoint at(pictureArea.left() + (pictureArea.width() - picture.width()) / 2,
                  pictureArea.top() + (pictureArea.height() - picture.height()) / 2);
        if (m_look.ImageAlign == alTop)
            at.setY(pictureArea.top());
        else if (m_look.ImageAlign == alBottom)
            at.setY(pictureArea.bottom() + 1 - picture.height());
        Painter.drawImage(at, picture);
    }

    const QRect textArea = CaptionRect(Index);
    if (textArea.isEmpty() || item.Caption().isEmpty())
        return;
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultStyleSheet(QStringLiteral("p{margin:0}"));
    doc.setDefaultFont(item.CaptionFont());
    QTextOption option = doc.defaultTextOption();
    // Only alRight right-aligns the caption. Every other value aligns left.
    option.setAlignment(m_look.TextAlign == alRight ? Qt::AlignRight : Qt::AlignLeft);
    // the caption comes in its lines already
    option.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(item.Caption());
    doc.setTextWidth(textArea.width());
    QAbstractTextDocumentLayout::PaintContext context;
    // The document draws its default text in PaintContext's Text colour. Colours set inside the
    // caption's HTML are not replaced by it.
    const QColor ink = !item.Enabled()                 ? pal.color(QPalette::Disabled, QPalette::WindowText)
                       : item.CaptionColor().isValid() ? item.CaptionColor()
                                                       : pal.color(QPalette::WindowText);
    context.palette.setColor(QPalette::Text, ink);
    const int top = m_look.CaptionPlace == cpTop
                        ? textArea.top()
                        : textArea.top() + std::max(0, (textArea.height() - int(doc.size().height())) / 2);
    Painter.save();
    // the caption's rectangle reaches past the item by a blank on each side: clipped to the item, a
    // caption as wide as its rectangle lost its first and last pixels
    Painter.setClipRect(textArea);
    Painter.translate(textArea.left(), top);
    context.clip = QRectF(0, 0, textArea.width(), textArea.height());
    doc.documentLayout()->draw(&Painter, context);
    Painter.restore();
}

void ImageListBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A transparent list paints no background.
    if (!m_transparent && !paintFill(painter, rect(), m_background))
        painter.fillRect(rect(), palette().window());
    const std::vector<QRect> rects = itemRects();
    painter.save();
    // Scrolled items are clipped to itemsArea, so they never paint over the bars, which are drawn
    // last.
    painter.setClipRect(itemsArea());
    for (int i = 0; i < ItemCount(); ++i)
        drawItem(painter, i, rects[size_t(i)]);
    painter.restore();
    if (m_header.Visible)
        drawBar(painter, m_header, QRect(0, 0, width(), m_header.Height), false);
    if (m_footer.Visible)
        drawBar(painter, m_footer, QRect(0, height() - m_footer.Height, width(), m_footer.Height), true);
}

// ---- input

void ImageListBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Focus comes first, so keys work right after a click. MouseDown is emitted for every press
    // and button.
    setFocus(Qt::MouseFocusReason);
    emit MouseDown(event->button(), pos);
    const auto [footer, button] = navigatorAt(pos);
    if (button >= 0 && event->button() == Qt::LeftButton) {
        // A left press on a navigator button only arms it. Navigate runs on release.
        m_navPressed = {footer, button};
        update();
        return;
    }
    const int index = ItemAt(pos);
    // Selection changes on press. A press on an unusable item leaves the selection as it is.
    m_pressed = usable(index) ? index : -1;
    if (m_pressed >= 0) {
        selectByUser(m_pressed);
        emit ItemMouseDown(m_pressed, event->button());
    }
}

void ImageListBox::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_navPressed.second >= 0) {
        const auto pressed = m_navPressed;
        m_navPressed = {false, -1};
        update();
        const auto [footer, button] = navigatorAt(pos);
        // The action fires only when release happens over the same button, so dragging off cancels
        // it.
        if (std::pair<bool, int>(footer, button) == pressed)
            Navigate(NavButton(button));
        return;
    }
    const int pressed = m_pressed;
    m_pressed = -1;
    // ItemClick needs release over the pressed item. Click follows any release inside the widget,
    // even over empty space.
    if (pressed >= 0 && ItemAt(pos) == pressed)
        emit ItemClick(pressed);
    if (rect().contains(pos))
        emit Click();
}

void ImageListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = ItemAt(event->position().toPoint());
    // Selection has already changed on the first press, so this only reports the double click.
    if (usable(index))
        emit ItemDblClick(index);
}

void ImageListBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const auto [footer, button] = navigatorAt(pos);
    const std::pair<bool, int> nav(footer, button);
    if (nav != m_navHover) {
        m_navHover = nav;
        update();
    }
    // Over a navigator button, item hover is cleared.
    int index = nav.second >= 0 ? -1 : ItemAt(pos);
    if (!usable(index))
        index = -1;
    if (index == m_hover)
        return;
    m_hover = index;
    update();
    // ItemMouseEnter fires once per change of hovered item, never for leaving into empty space.
    if (index >= 0)
        emit ItemMouseEnter(index);
}

void ImageListBox::leaveEvent(QEvent*)
{
    m_hover = -1;
    m_navHover = {false, -1};
    update();
}

void ImageListBox::keyPressEvent(QKeyEvent* event)
{
    emit KeyDown(event->key(), event->modifiers());
    // KeyDown goes out for every key. A key the list does not consume is passed on to the parent
    // only when m_handOnKeys is set; otherwise it stays accepted.
    if (!usedKey(event) && m_handOnKeys)
        event->ignore();
}

bool ImageListBox::usedKey(QKeyEvent* event)
{
    // Ctrl, Alt or Meta, alone or with Shift, leave the key to others.
    if (event->modifiers() & ~Qt::KeypadModifier & ~Qt::ShiftModifier)
        return false;
    int step = 0;
    if (event->key() == Qt::Key_Right)
        step = 1;
    else if (event->key() == Qt::Key_Left)
        step = -1;
    if (step != 0 && event->modifiers() == Qt::NoModifier) {
        // With no selection, Right starts at item 0 and Left at the last item. Arrow keys count as
        // used even when no item is found.
        const int index = usableFrom((m_itemIndex < 0 && step < 0 ? ItemCount() : m_itemIndex) + step, step);
        if (index >= 0)
            selectByUser(index);
        return true;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        const int index = usableInColumn(event->key() == Qt::Key_Down ? 1 : -1);
        if (index >= 0)
            selectByUser(index);
        return true;
    }
    const QString typed = event->text();
    if (!m_lookup || typed.size() != 1 || !typed.at(0).isPrint() || typed.at(0).isSpace())
        return false;
    // the next item after the selected one whose caption begins with the letter, round the end
    for (int k = 1; k <= ItemCount(); ++k) {
        // The search starts after the selection and wraps round. For example, with 5 items and 3
        // selected it tries 4, 0, 1, 2, 3. With no items the loop does not run, so there is no
        // modulo by zero.
        const int i = (std::max(m_itemIndex, -1) + k) % ItemCount();
        if (usable(i) && m_items[size_t(i)]->PlainCaption().startsWith(typed, Qt::CaseInsensitive)) {
            selectByUser(i);
            return true;
        }
    }
    return false;
}

void ImageListBox::wheelEvent(QWheelEvent* event)
{
    // The vertical wheel is preferred, and horizontal is used only when vertical is 0.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    const int step =
        oneRow() ? m_look.ItemWidth + m_look.ItemHorizontalSpacing : m_look.ItemHeight + m_look.ItemVerticalSpacing;
    const int before = m_scroll;
    // Each event scrolls one item plus spacing, whatever the delta's size.
    SetScrollOffset(m_scroll - (delta > 0 ? step : delta < 0 ? -step : 0));
    // At either end nothing moves and the event is ignored, so a parent can scroll instead.
    event->setAccepted(before != m_scroll);
}

void ImageListBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size changes maxScroll, so the current offset is clamped again.
    SetScrollOffset(m_scroll);
}

bool ImageListBox::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = HintAt(help->pos());
        // Returning true consumes every tooltip event. When no hint applies, a showing tooltip is
        // hidden.
        if (!hint.isEmpty())
            QToolTip::showText(help->globalPos(), hint, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
