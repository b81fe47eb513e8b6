// The popups' list box.
#pragma once

#include "console/core/popup/PopupLook.h"
#include "console/ui/widgets/ImageListBox.h"

// The popups' list box: each button drawn with the picture and caption where the layout puts
// them; a separator as a line.
class TPopupListBox : public ImageListBox {
    Q_OBJECT
public:
    explicit TPopupListBox(QWidget* parent = nullptr);
    TPopupButtonLayout Layout;
    int LayoutKind = 4;
    // the picture's and the caption's areas inside an item's rectangle
    QRect PictureRect(const QRect& Item) const;
    QRect CaptionRect(const QRect& Item) const;
    // the arrow of a button that opens a child popup, at the item's right
    QRect ChildArrowRect(const QRect& Item) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    int m_hot = -1;
};
