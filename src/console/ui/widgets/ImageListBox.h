// The console's list of picture buttons: the menu sections, the button bars and the background
// picture are such lists. An item carries the tag that links it to its action row, an HTML
// caption with its font, a hint, a picture, enabled and visible flags and a free text. All items
// share one appearance (console/core/AppGUILayout.h): sizes, the places of picture and caption,
// margins; the fills of the states, the header and footer bars with their navigators are the
// list's look.
#pragma once

#include "console/core/menu/AppGUILayout.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class ImageListBox;

class ImageListBoxItem {
public:
    ImageListBoxItem(const ImageListBoxItem&) = delete;
    ImageListBoxItem& operator=(const ImageListBoxItem&) = delete;

    ImageListBox* Owner() const { return m_owner; }
    int Index() const; // position in the owner's items

    int Tag() const { return m_tag; }
    void SetTag(int Tag);
    // HTML
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& Caption);
    // the caption's font and colour; an invalid colour: the palette's text
    QFont CaptionFont() const { return m_captionFont; }
    QColor CaptionColor() const { return m_captionColor; }
    void SetCaptionFont(const QFont& Font, const QColor& Color);
    // the caption as plain text (the keyboard looks items up by it)
    QString PlainCaption() const;
    QString Hint() const { return m_hint; }
    void SetHint(const QString& Hint);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool Enabled);
    bool Visible() const { return m_visible; }
    void SetVisible(bool Visible);
    // the item's own text: the form bars keep the name of the control a button stands for
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& FileName);

    const QImage& Picture() const { return m_picture; }
    void SetPicture(const QImage& Picture);
    // Decodes stored bytes in any format QImage reads; false (picture kept) when they are none.
    bool LoadPicture(const QByteArray& Bytes);

private:
    friend class ImageListBox;
    explicit ImageListBoxItem(ImageListBox* Owner) : m_owner(Owner) {}
    void changed();

    ImageListBox* m_owner;
    int m_tag = 0;
    QString m_caption;
    QFont m_captionFont;
    QColor m_captionColor;
    QString m_hint;
    bool m_enabled = true;
    bool m_visible = true;
    QString m_fileName;
    QImage m_picture;
};

class ImageListBox : public QWidget {
    Q_OBJECT
public:
    // A fill: a gradient from From to To; with mirror colours the lower half runs from
    // MirrorFrom to MirrorTo. An invalid From: the palette's.
    struct Fill {
        QColor From;
        QColor To;
        QColor MirrorFrom;
        QColor MirrorTo;
        QColor Border;
        int Rounding = 0;
        int Shadow = -1;
    };
    // The fills of an item by its state.
    struct ItemLook {
        Fill Normal;
        Fill Selected;
        Fill Disabled;
        Fill Hover;
    };
    // The buttons of a bar's navigator: previous section, previous item, next item, next section.
    enum NavButton { nbPriorSection, nbPriorItem, nbNextItem, nbNextSection };
    // A header or footer band: shown or not, its height, its caption and its navigator at the
    // centre right.
    struct Bar {
        bool Visible = false;
        int Height = 25;
        QString Caption;
        Qt::Alignment CaptionAlignment = Qt::AlignCenter;
        int CaptionLeft = 0; // pixels added on the left of the caption
        QFont Font;
        QColor FontColor;
        Fill Background;
        bool NavigatorVisible = false;
        int NavigatorSize = 20;
        TNavigatorShape NavigatorShape = nsRounded;
        QColor NavigatorColor;
        QColor NavigatorDisabledColor;
        QColor NavigatorHoverColor;
        QColor NavigatorPressedColor;
        int NavigatorBorder = 0;
        // hints of the next item, previous item, next section and previous section buttons
        QStringList NavigatorHints;
    };

    explicit ImageListBox(QWidget* parent = nullptr);
    ~ImageListBox() override;

    int ItemCount() const { return int(m_items.size()); }
    ImageListBoxItem* Item(int Index) const; // nullptr outside the items
    ImageListBoxItem* AddItem();
    // at Index, brought into 0..ItemCount
    ImageListBoxItem* InsertItem(int Index);
    void DeleteItem(int Index);
    void ClearItems();
    // Changes in between are drawn once, at the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // The selected item; -1 when none. Setting it signals nothing; the selection follows its
    // item when others are inserted or deleted, and is lost when the item goes.
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int Index);
    ImageListBoxItem* SelectedItem() const { return Item(m_itemIndex); }

    int ItemWidth() const { return m_look.ItemWidth; }
    void SetItemWidth(int Width);
    int ItemHeight() const { return m_look.ItemHeight; }
    void SetItemHeight(int Height);
    int ItemHorizontalSpacing() const { return m_look.ItemHorizontalSpacing; }
    void SetItemHorizontalSpacing(int Spacing);
    int ItemVerticalSpacing() const { return m_look.ItemVerticalSpacing; }
    void SetItemVerticalSpacing(int Spacing);
    // Items run in rows of Columns; with Columns 0 and Rows 1 all stand in one row, otherwise
    // each row takes as many as the width holds.
    int Columns() const { return m_columns; }
    void SetColumns(int Columns);
    int Rows() const { return m_rows; }
    void SetRows(int Rows);
    bool TextVisible() const { return m_look.TextVisible; }
    void SetTextVisible(bool Visible);
    // Sizes and places shared by the items; the setters above change their part of it.
    const TItemAppearance& Appearance() const { return m_look; }
    void SetAppearance(const TItemAppearance& Appearance);
    const ItemLook& Looks() const { return m_itemLook; }
    void SetLooks(const ItemLook& Look);
    // the list's own fill
    const Fill& Background() const { return m_background; }
    void SetBackground(const Fill& Background);
    // typing the first letter of a caption selects the next such item; the arrow keys move the
    // selection along a row and up or down a column
    bool KeyboardLookup() const { return m_lookup; }
    void SetKeyboardLookup(bool On) { m_lookup = On; }
    // A form's bar: keys the list does not use go on to the form (Esc, F12, its hot keys).
    // Off where KeyDown's receivers handle the keys themselves.
    bool HandsOnUnusedKeys() const { return m_handOnKeys; }
    void SetHandsOnUnusedKeys(bool On) { m_handOnKeys = On; }
    // Item hints as tool tips.
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool Show);
    // No background of its own: what lies behind shows through.
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool Transparent);

    const Bar& Header() const { return m_header; }
    void SetHeader(const Bar& Header);
    const Bar& Footer() const { return m_footer; }
    void SetFooter(const Bar& Footer);

    // Where an item stands (empty for a hidden item or none), and the item at a point (-1).
    QRect ItemRect(int Index) const;
    // the area the item's picture is stretched into, and its caption's rectangle
    QRect PictureRect(int Index) const;
    QRect CaptionRect(int Index) const;
    // where a navigator button of the header or footer stands (empty when not shown)
    QRect NavigatorRect(bool Footer, NavButton Button) const;
    // Items scrolled out of sight along the one row (one row) or downwards (otherwise), pixels.
    int ScrollOffset() const { return m_scroll; }
    void SetScrollOffset(int Offset);
    // scrolls so that the item is in sight
    void MakeVisible(int Index);
    // what a navigator button does: the next or previous usable item, or the first usable item of
    // the next or previous row
    void Navigate(NavButton Button);
    int ItemAt(const QPoint& Pos) const;
    // the tool tip at a point: the hint of the item there, when hints are shown
    QString HintAt(const QPoint& Pos) const;

    QSize sizeHint() const override;

signals:
    void Click();
    void MouseDown(Qt::MouseButton Button, const QPoint& Pos);
    void KeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    // a click or a key selected another item
    void ItemSelect(int Index);
    void ItemMouseDown(int Index, Qt::MouseButton Button);
    void ItemClick(int Index);
    void ItemDblClick(int Index);
    // the mouse came over an item
    void ItemMouseEnter(int Index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // arrows and the lookup letters; false for the keys the list leaves alone
    bool usedKey(QKeyEvent* event);
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class ImageListBoxItem;
    void itemChanged();
    int itemOf(const ImageListBoxItem* Item) const;
    QRect itemsArea() const;
    std::vector<QRect> itemRects() const; // per item, empty when hidden
    bool usable(int Index) const;         // visible and enabled
    void selectByUser(int Index);
    void drawItem(class QPainter& Painter, int Index, const QRect& Rect) const;
    void drawBar(class QPainter& Painter, const Bar& Which, const QRect& Band, bool IsFooter) const;
    bool oneRow() const;
    int maxScroll() const;
    int perRow() const; // items in a row (at least 1)
    int usableFrom(int Index, int Step) const;
    // the next usable item straight below (Step 1) or above (-1) the selected one; -1 when none
    int usableInColumn(int Step) const;
    std::pair<bool, int> navigatorAt(const QPoint& Pos) const; // button -1: none

    std::vector<std::unique_ptr<ImageListBoxItem>> m_items;
    int m_itemIndex = -1;
    int m_hover = -1;
    int m_pressed = -1;
    int m_updates = 0;
    TItemAppearance m_look;
    ItemLook m_itemLook;
    Fill m_background;
    int m_columns = 0;
    int m_rows = 0;
    int m_scroll = 0;
    bool m_lookup = true;
    bool m_handOnKeys = false;
    // the navigator button under the mouse and the one pressed: footer flag and button, -1 none
    std::pair<bool, int> m_navHover{false, -1};
    std::pair<bool, int> m_navPressed{false, -1};
    bool m_showHint = true;
    bool m_transparent = false;
    Bar m_header;
    Bar m_footer;
};
