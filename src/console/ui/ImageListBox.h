// The console's list of picture buttons: the menu sections, the button bars and the background
// picture are such lists. An item carries the tag that links it to its action row, a caption, a
// hint, a picture, enabled and visible flags and a free text; whoever fills the list decides
// their look. Items are drawn plainly: the picture above the caption.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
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
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& Caption);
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
    QString m_hint;
    bool m_enabled = true;
    bool m_visible = true;
    QString m_fileName;
    QImage m_picture;
};

class ImageListBox : public QWidget {
    Q_OBJECT
public:
    // A header or footer band: shown or not, its height and its caption.
    struct Bar {
        bool Visible = false;
        int Height = 25;
        QString Caption;
        Qt::Alignment CaptionAlignment = Qt::AlignCenter;
        int CaptionLeft = 0; // pixels added on the left of the caption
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

    int ItemWidth() const { return m_itemWidth; }
    void SetItemWidth(int Width);
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int Height);
    int ItemHorizontalSpacing() const { return m_hSpacing; }
    void SetItemHorizontalSpacing(int Spacing);
    int ItemVerticalSpacing() const { return m_vSpacing; }
    void SetItemVerticalSpacing(int Spacing);
    // Items run in rows of Columns; with Columns 0 and Rows 1 all stand in one row, otherwise
    // each row takes as many as the width holds.
    int Columns() const { return m_columns; }
    void SetColumns(int Columns);
    int Rows() const { return m_rows; }
    void SetRows(int Rows);
    bool TextVisible() const { return m_textVisible; }
    void SetTextVisible(bool Visible);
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

    std::vector<std::unique_ptr<ImageListBoxItem>> m_items;
    int m_itemIndex = -1;
    int m_hover = -1;
    int m_pressed = -1;
    int m_updates = 0;
    int m_itemWidth = 75;
    int m_itemHeight = 70;
    int m_hSpacing = 4;
    int m_vSpacing = 2;
    int m_columns = 0;
    int m_rows = 0;
    bool m_textVisible = true;
    bool m_showHint = true;
    bool m_transparent = false;
    Bar m_header;
    Bar m_footer;
};
