/*
 * Paints popup buttons from a TPopupButtonLayout. PictureRect and CaptionRect split each item's
 * rectangle according to the picture and caption alignment, and ChildArrowRect reserves room for
 * the arrow of a button that opens a child popup. paintEvent draws each item's fill, frame,
 * picture, arrow and caption. The item under the mouse comes from the base class's ItemMouseEnter
 * signal, is kept until the cursor leaves, and gets a hover fill; the selected item gets a
 * stronger fill.
 */
#include "console/ui/popup/PopupListBox.h"

#include "console/ui/popup/PopupLookWidgets.h"

#include <QApplication>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

TPopupListBox::TPopupListBox(QWidget* parent) : ImageListBox(parent)
{
    // Move events with no button pressed are needed for the hover highlight.
    setMouseTracking(true);
    // the list's own fill; the window around it takes the border colour
    setPalette(QApplication::palette());
    // paintEvent fills the base itself unless the list box is transparent, so a grabbed background
    // behind it can show through.
    setAutoFillBackground(false);
    connect(this, &ImageListBox::ItemMouseEnter, this, [this](int Index) {
        m_hot = Index;
        update();
    });
}

void TPopupListBox::leaveEvent(QEvent* Event)
{
    // Without this reset, the last hovered item would keep its fill after the cursor leaves.
    m_hot = -1;
    update();
    ImageListBox::leaveEvent(Event);
}

QRect TPopupListBox::PictureRect(const QRect& r) const
{
    const TPopupButtonLayout& l = Layout;
    // The item's height caps the picture width, then the vertical margins are taken off, never
    // going below 0. For example, width 32, height 40 and margins 2 and 2 give a side of 28,
    // placed (40-28)/2 = 6 px below the top.
    const int side = std::max(0, std::min(l.PictureWidth, r.height()) - l.PictureMarginTop - l.PictureMarginBottom);
    switch (l.PictureAlign) {
    case TPopupAlign::Left:
        return QRect(r.left() + l.PictureMarginLeft, r.top() + (r.height() - side) / 2, side, side);
    case TPopupAlign::Right:
        // QRect's right() is inclusive, hence the + 1 so the picture ends exactly at the margin.
        return QRect(r.right() - l.PictureMarginRight - side + 1, r.top() + (r.height() - side) / 2, side, side);
    case TPopupAlign::Top:
    case TPopupAlign::Bottom:
        break;
    }
    // For a picture above or below the text, the margin box is cut at the caption's edge so the
    // two never overlap; with no visible caption the picture keeps the whole box.
    const QRect caption = CaptionRect(r);
    QRect area = r.adjusted(l.PictureMarginLeft, l.PictureMarginTop, -l.PictureMarginRight, -l.PictureMarginBottom);
    if (!caption.isEmpty()) {
        if (l.PictureAlign == TPopupAlign::Bottom)
            area.setTop(std::max(area.top(), caption.bottom() + 1));
        else
            area.setBottom(std::min(area.bottom(), caption.top() - 1));
    }
    return area;
}

QRect TPopupListBox::CaptionRect(const QRect& r) const
{
    const TPopupButtonLayout& l = Layout;
    if (!l.TextVisible)
        return QRect();
    // The caption is at least one line of the list box's font tall; this height is used only for
    // captions above or below the picture.
    const int textHeight = std::max(l.CaptionHeight, fontMetrics().height());
    switch (l.CaptionAlign) {
    // A caption to the right of the picture starts after a picture column min(PictureWidth,
    // height) wide plus both margins; the Left case mirrors this with the picture at the item's
    // right.
    case TPopupAlign::Right: {
        const QRect picture(r.left() + l.PictureMarginLeft, r.top(), std::min(l.PictureWidth, r.height()), r.height());
        const int left = picture.right() + l.PictureMarginRight + l.CaptionMarginLeft;
        return QRect(left, r.top() + l.CaptionMarginTop, r.right() - l.CaptionMarginRight - left,
                     r.height() - l.CaptionMarginTop - l.CaptionMarginBottom);
    }
    case TPopupAlign::Left: {
        const int pictureLeft = r.right() - l.PictureMarginRight - std::min(l.PictureWidth, r.height());
        return QRect(r.left() + l.CaptionMarginLeft, r.top() + l.CaptionMarginTop,
                     pictureLeft - l.PictureMarginLeft - l.CaptionMarginRight - r.left() - l.CaptionMarginLeft,
                     r.height() - l.CaptionMarginTop - l.CaptionMarginBottom);
    }
    case TPopupAlign::Top:
        return QRect(r.left() + l.CaptionMarginLeft, r.top() + l.CaptionMarginTop,
                     r.width() - l.CaptionMarginLeft - l.CaptionMarginRight, textHeight);
    case TPopupAlign::Bottom:
        return QRect(r.left() + l.CaptionMarginLeft, r.bottom() - l.CaptionMarginBottom - textHeight + 1,
                     r.width() - l.CaptionMarginLeft - l.CaptionMarginRight, textHeight);
    }
    return QRect();
}

QRect TPopupListBox::ChildArrowRect(const QRect& Item) const
{
    // A 5 x 9 box whose right edge sits 6 px inside the item, centred vertically on the item.
    return QRect(Item.right() - 10, Item.center().y() - 4, 5, 9);
}

void TPopupListBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!Transparent())
        painter.fillRect(rect(), palette().base());
    const QPalette& pal = palette();
    for (int i = 0; i < ItemCount(); ++i) {
        const ImageListBoxItem* item = Item(i);
        const QRect r = ItemRect(i);
        if (r.isEmpty())
            continue;
        // A separator gets only a line inset 4 px on each side, with no frame or fill.
        if (IsPopupSeparator(item)) {
            painter.setPen(pal.mid().color());
            painter.drawLine(r.left() + 4, r.center().y(), r.right() - 4, r.center().y());
            continue;
        }
        // The selection's fill wins over the hover fill; the hover fill is paler and only enabled
        // items get it.
        if (i == ItemIndex())
            painter.fillRect(r, pal.highlight().color().lighter(160));
        else if (i == m_hot && item->Enabled())
            painter.fillRect(r, pal.highlight().color().lighter(185));
        painter.setPen(pal.mid().color());
        // The rectangle is shrunk by one so the frame's right and bottom lines fall inside the
        // item.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        const QRect pictureArea = PictureRect(r);
        if (!item->Picture().isNull() && pictureArea.isValid()) {
            // The picture is scaled to fit the area with its proportions kept, then centred in it;
            // a disabled item's picture is drawn in grey.
            QImage picture = item->Picture().scaled(pictureArea.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (!item->Enabled())
                picture = picture.convertToFormat(QImage::Format_Grayscale8);
            painter.drawImage(QPoint(pictureArea.left() + (pictureArea.width() - picture.width()) / 2,
                                     pictureArea.top() + (pictureArea.height() - picture.height()) / 2),
                              picture);
        }
        QRect captionArea = CaptionRect(r);
        if (OpensChildPopup(item)) {
            const QRect arrow = ChildArrowRect(r);
            // The caption stops 2 px before the arrow, so the text never runs under it.
            captionArea.setRight(std::min(captionArea.right(), arrow.left() - 2));
            painter.save();
            // Without antialiasing, the small triangle keeps sharp edges.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::NoPen);
            painter.setBrush(pal.color(QPalette::WindowText));
            painter.drawPolygon(
                QPolygon({arrow.topLeft(), QPoint(arrow.right(), arrow.center().y()), arrow.bottomLeft()}));
            painter.restore();
        }
        if (captionArea.isValid()) {
            int flags = Qt::AlignVCenter | Qt::AlignLeft;
            switch (Layout.TextAlign) {
            case TPopupAlign::Top:
                flags = Qt::AlignTop | Qt::AlignHCenter;
                break;
            case TPopupAlign::Bottom:
                flags = Qt::AlignBottom | Qt::AlignHCenter;
                break;
            case TPopupAlign::Right:
                flags = Qt::AlignVCenter | Qt::AlignRight;
                break;
            case TPopupAlign::Left:
                break;
            }
            painter.setPen(item->Enabled() ? pal.color(QPalette::WindowText)
                                           : pal.color(QPalette::Disabled, QPalette::WindowText));
            painter.drawText(captionArea, flags, item->Caption());
        }
    }
}
