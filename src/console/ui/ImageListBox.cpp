/*
 * Draws a flow of picture buttons with optional captions, a header bar and a footer bar. The box
 * owns its items through unique_ptr; each item reports its visible changes to its owner through
 * itemChanged. BeginUpdate and EndUpdate nest a counter that holds back relayout and repaint until
 * the outermost end. There is no stored layout: itemRects recomputes every rectangle from
 * visibility, size, spacing and column settings each time one is needed. Three indices (selection,
 * hover, pressed) are kept in step with inserts and deletes. Mouse and arrow keys act only on
 * visible, enabled items, and emit the box's signals.
 */
#include "console/ui/ImageListBox.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

// ---- items

int ImageListBoxItem::Index() const
{
    // A linear search; it gives -1 for an item the box no longer holds.
    return m_owner->itemOf(this);
}

void ImageListBoxItem::changed()
{
    m_owner->itemChanged();
}

void ImageListBoxItem::SetTag(int Tag)
{
    // Tag, hint and file name are not drawn, so setting them triggers no repaint.
    m_tag = Tag;
}

void ImageListBoxItem::SetCaption(const QString& Caption)
{
    m_caption = Caption;
    changed();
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
    // An empty or undecodable input returns false and leaves the current picture in place.
    if (Bytes.isEmpty() || !image.loadFromData(Bytes))
        return false;
    SetPicture(image);
    return true;
}

// ---- the list

ImageListBox::ImageListBox(QWidget* parent) : QWidget(parent)
{
    // StrongFocus lets the arrow keys arrive here; mouse tracking delivers moves without a pressed
    // button, which hover needs.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

ImageListBox::~ImageListBox() = default;

ImageListBoxItem* ImageListBox::Item(int Index) const
{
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
    // Out-of-range positions are clamped: with 3 items, Index 7 appends at 3.
    Index = std::clamp(Index, 0, ItemCount());
    auto* item = new ImageListBoxItem(this);
    m_items.insert(m_items.begin() + Index, std::unique_ptr<ImageListBoxItem>(item));
    // The selection keeps pointing at the same item: selected 2, inserting at 1 makes it 3. A
    // selection of -1 stays -1.
    if (m_itemIndex >= Index)
        ++m_itemIndex;
    // Hover and pressed are dropped because their indices may now point at other items.
    m_hover = m_pressed = -1;
    itemChanged();
    return item;
}

void ImageListBox::DeleteItem(int Index)
{
    if (!Item(Index))
        return;
    m_items.erase(m_items.begin() + Index);
    // Deleting the selected item clears the selection; a selection after it moves down by one.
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
    ++m_updates;
}

void ImageListBox::EndUpdate()
{
    // Only the outermost EndUpdate relayouts, and surplus calls at zero are ignored.
    if (m_updates > 0 && --m_updates == 0)
        itemChanged();
}

void ImageListBox::itemChanged()
{
    if (m_updates > 0)
        return;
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
    // An invalid index clears the selection. No ItemSelect is emitted; only user actions emit it.
    m_itemIndex = Item(Index) ? Index : -1;
    update();
}

void ImageListBox::SetItemWidth(int Width)
{
    // Sizes are at least 1, and spacings, columns and rows at least 0.
    m_itemWidth = std::max(1, Width);
    itemChanged();
}

void ImageListBox::SetItemHeight(int Height)
{
    m_itemHeight = std::max(1, Height);
    itemChanged();
}

void ImageListBox::SetItemHorizontalSpacing(int Spacing)
{
    m_hSpacing = std::max(0, Spacing);
    itemChanged();
}

void ImageListBox::SetItemVerticalSpacing(int Spacing)
{
    m_vSpacing = std::max(0, Spacing);
    itemChanged();
}

void ImageListBox::SetColumns(int Columns)
{
    // Zero columns means rows wrap at the width; rows is only ever tested for the value 1.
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
    m_textVisible = Visible;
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
    QRect area = rect();
    // Visible bars shrink the item area by their heights.
    if (m_header.Visible)
        area.setTop(area.top() + m_header.Height);
    if (m_footer.Visible)
        area.setBottom(area.bottom() - m_footer.Height);
    return area;
}

std::vector<QRect> ImageListBox::itemRects() const
{
    // Hidden items keep an empty QRect, so the vector stays indexed by item index.
    std::vector<QRect> rects(m_items.size());
    const QRect area = itemsArea();
    int x = area.left() + m_hSpacing;
    int y = area.top() + m_vSpacing;
    int inRow = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->Visible())
            continue;
        // With no column count, a row wraps when the next item would cross the right edge, unless
        // rows is 1. Example: right edge 99, width 40, spacing 5: items go at 5 and 50, and the
        // third (95+40>99) wraps.
        const bool rowFull =
            m_columns > 0 ? inRow == m_columns : m_rows != 1 && inRow > 0 && x + m_itemWidth > area.right();
        if (rowFull) {
            x = area.left() + m_hSpacing;
            y += m_itemHeight + m_vSpacing;
            inRow = 0;
        }
        rects[i] = QRect(x, y, m_itemWidth, m_itemHeight);
        x += m_itemWidth + m_hSpacing;
        ++inRow;
    }
    return rects;
}

QRect ImageListBox::ItemRect(int Index) const
{
    if (!Item(Index))
        return {};
    // The whole layout is recomputed for each call.
    return itemRects()[size_t(Index)];
}

int ImageListBox::ItemAt(const QPoint& Pos) const
{
    const std::vector<QRect> rects = itemRects();
    // Empty rects are skipped so hidden items are never hit; the first matching item wins.
    for (size_t i = 0; i < rects.size(); ++i)
        if (!rects[i].isEmpty() && rects[i].contains(Pos))
            return int(i);
    return -1;
}

QString ImageListBox::HintAt(const QPoint& Pos) const
{
    const ImageListBoxItem* item = Item(ItemAt(Pos));
    return m_showHint && item ? item->Hint() : QString();
}

QSize ImageListBox::sizeHint() const
{
    int visible = 0;
    for (const auto& item : m_items)
        visible += item->Visible() ? 1 : 0;
    // With no column count, sizeHint puts all visible items in one row. With 5 visible and 2
    // columns, that gives 3 rows of 2 columns.
    const int perRow = m_columns > 0 ? m_columns : std::max(1, visible);
    const int rows = std::max(1, (visible + perRow - 1) / perRow);
    const int columns = std::max(1, std::min(perRow, visible));
    int height = rows * (m_itemHeight + m_vSpacing) + m_vSpacing;
    if (m_header.Visible)
        height += m_header.Height;
    if (m_footer.Visible)
        height += m_footer.Height;
    return {columns * (m_itemWidth + m_hSpacing) + m_hSpacing, height};
}

bool ImageListBox::usable(int Index) const
{
    const ImageListBoxItem* item = Item(Index);
    return item && item->Visible() && item->Enabled();
}

void ImageListBox::selectByUser(int Index)
{
    // Reselecting the current item emits nothing.
    if (Index == m_itemIndex)
        return;
    m_itemIndex = Index;
    update();
    emit ItemSelect(Index);
}

// ---- drawing

namespace {

// a disabled button's picture: grey, keeping its transparency
QImage greyed(const QImage& Picture)
{
    // Converting to ARGB32 makes each scan line an array of QRgb.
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

} // namespace

void ImageListBox::drawItem(QPainter& Painter, int Index, const QRect& r) const
{
    const ImageListBoxItem& item = *m_items[size_t(Index)];
    // Hidden items have empty rects and are not drawn.
    if (r.isEmpty())
        return;
    const QPalette& pal = palette();
    // The selection highlight takes precedence over hover, and hover shows only on enabled items.
    if (Index == m_itemIndex)
        Painter.fillRect(r, pal.highlight());
    else if (Index == m_hover && item.Enabled())
        Painter.fillRect(r, pal.highlight().color().lighter(170));
    Painter.setPen(pal.mid().color());
    Painter.drawRect(r.adjusted(0, 0, -1, -1));

    QRect pictureArea = r.adjusted(3, 3, -3, -3);
    QRect textArea;
    if (m_textVisible && !item.Caption().isEmpty()) {
        // The caption band is at most half the picture area or two lines: height 60 with line
        // spacing 16 gives min(30, 32) = 30.
        const int textHeight = std::min(pictureArea.height() / 2, 2 * fontMetrics().lineSpacing());
        textArea = QRect(pictureArea.left(), pictureArea.bottom() - textHeight + 1, pictureArea.width(), textHeight);
        pictureArea.setBottom(textArea.top() - 1);
    }
    if (!item.Picture().isNull() && pictureArea.isValid()) {
        // The picture is scaled to fit with its aspect ratio kept, then centred in what remains.
        QImage picture = item.Picture().scaled(pictureArea.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!item.Enabled())
            picture = greyed(picture);
        const QPoint at(pictureArea.left() + (pictureArea.width() - picture.width()) / 2,
                        pictureArea.top() + (pictureArea.height() - picture.height()) / 2);
        Painter.drawImage(at, picture);
    }
    if (textArea.isValid()) {
        Painter.setPen(item.Enabled() ? pal.color(QPalette::WindowText)
                                      : pal.color(QPalette::Disabled, QPalette::WindowText));
        Painter.drawText(textArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, item.Caption());
    }
}

void ImageListBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A transparent box skips its background fill.
    if (!m_transparent)
        painter.fillRect(rect(), palette().window());
    const auto drawBar = [&](const Bar& bar, const QRect& band) {
        painter.fillRect(band, palette().button());
        painter.setPen(palette().color(QPalette::ButtonText));
        // CaptionLeft indents the caption from the bar's left edge.
        painter.drawText(band.adjusted(bar.CaptionLeft, 0, 0, 0), int(bar.CaptionAlignment), bar.Caption);
    };
    if (m_header.Visible)
        drawBar(m_header, QRect(0, 0, width(), m_header.Height));
    if (m_footer.Visible)
        drawBar(m_footer, QRect(0, height() - m_footer.Height, width(), m_footer.Height));
    const std::vector<QRect> rects = itemRects();
    // Items are drawn after the bars.
    for (int i = 0; i < ItemCount(); ++i)
        drawItem(painter, i, rects[size_t(i)]);
}

// ---- input

void ImageListBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    // MouseDown is emitted for every press, even outside the items.
    emit MouseDown(event->button(), pos);
    const int index = ItemAt(pos);
    // Only visible, enabled items can be pressed, and a press also selects the item.
    m_pressed = usable(index) ? index : -1;
    if (m_pressed >= 0) {
        selectByUser(m_pressed);
        emit ItemMouseDown(m_pressed, event->button());
    }
}

void ImageListBox::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int pressed = m_pressed;
    m_pressed = -1;
    // ItemClick needs the release over the pressed item; Click needs only a release inside the
    // widget.
    if (pressed >= 0 && ItemAt(pos) == pressed)
        emit ItemClick(pressed);
    if (rect().contains(pos))
        emit Click();
}

void ImageListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = ItemAt(event->position().toPoint());
    if (usable(index))
        emit ItemDblClick(index);
}

void ImageListBox::mouseMoveEvent(QMouseEvent* event)
{
    int index = ItemAt(event->position().toPoint());
    if (!usable(index))
        index = -1;
    // Repaints and ItemMouseEnter happen only when the hovered item changes.
    if (index == m_hover)
        return;
    m_hover = index;
    update();
    if (index >= 0)
        emit ItemMouseEnter(index);
}

void ImageListBox::leaveEvent(QEvent*)
{
    m_hover = -1;
    update();
}

void ImageListBox::keyPressEvent(QKeyEvent* event)
{
    emit KeyDown(event->key(), event->modifiers());
    // KeyDown is already emitted; arrows with any modifier do not move the selection.
    if (event->modifiers() != Qt::NoModifier)
        return;
    int step = 0;
    if (event->key() == Qt::Key_Right)
        step = 1;
    else if (event->key() == Qt::Key_Left)
        step = -1;
    if (step == 0)
        return;
    // With nothing selected, Left starts past the end and lands on the last usable item, and Right
    // starts at -1 and lands on the first. Unusable items are skipped, and at an edge the
    // selection stays.
    int index = m_itemIndex < 0 && step < 0 ? ItemCount() : m_itemIndex;
    for (index += step; index >= 0 && index < ItemCount(); index += step)
        if (usable(index)) {
            selectByUser(index);
            return;
        }
}

bool ImageListBox::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = HintAt(help->pos());
        if (!hint.isEmpty())
            QToolTip::showText(help->globalPos(), hint, this, ItemRect(ItemAt(help->pos())));
        else
            QToolTip::hideText();
        // Tooltip events are consumed here and never reach QWidget.
        return true;
    }
    return QWidget::event(event);
}
