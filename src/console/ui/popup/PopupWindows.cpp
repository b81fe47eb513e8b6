#include "console/ui/popup/PopupWindows.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

QObject* g_sender = nullptr;

const QString kSeparator = QStringLiteral("acSeparator");
// a separator item's own text
const QString kSeparatorMark = QStringLiteral("-");

// The popups belong to the application's main window when there is one.
QWidget* popupOwner()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MainForm"))
            return w;
    return nullptr;
}

// The window a new popup window is made for: the main window, or the modal window open over it.
// A popup of a window that a modal one blocks would take neither the mouse nor the keys. The
// popups go when that modal window closes, since it takes its own windows with it.
QWidget* popupParent()
{
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal)
        return popupOwner();
    const char* const hooked = "popupsCloseWithIt";
    if (!modal->property(hooked).toBool()) {
        modal->setProperty(hooked, true);
        QObject::connect(modal, &QDialog::finished, modal, [] { HidePopupMenu(); });
    }
    return modal;
}

QColor colourOf(int Value)
{
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

QSize screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(800, 600);
}

int borderOf(const TLocalTable& Look)
{
    return PopupIntValue(Look, QStringLiteral("POPUP_BORDER_SIZE"));
}

// The user's look: loaded, with a default row written when there is none, validated.
void loadLook(TLocalTable& Look)
{
    try {
        LoadPopupSettings(Look);
    } catch (...) {
        Error();
        if (Look.Columns().isEmpty())
            Look = TLocalTable(QList<TLocalColumn>());
        SetDefaultPopupSettings(Look, Core().Kod_uzytkownika);
        ValidatePopupSettings(Look);
    }
}

void setPicture(ImageListBoxItem* Item, const QString& Form, const QString& Control, const QString& Action)
{
    try {
        const QByteArray bytes = GetPopupIconAsStream(Form, Control, Action);
        if (!bytes.isEmpty())
            Item->LoadPicture(bytes);
    } catch (...) {
        // a button without its picture still works
    }
}

// The caption height of a font: a line beside the picture, about three lines above or below it.
int scaledTextHeight(const QFont& Font, int Kind)
{
    const int h = QFontMetrics(Font).height();
    if (Kind == 3 || Kind == 4)
        return h;
    static const double k[] = {2.95, 2.85, 2.75, 2.75, 2.75, 2.7, 2.65};
    const int size = std::clamp(Font.pointSize(), 6, 12);
    return int(std::nearbyint(h * k[size - 6]));
}

QString wrapped(const QString& Caption, const QFont& Font, const TPopupButtonLayout& Layout)
{
    const QFontMetrics metrics(Font);
    // a point-size font's height is negative: the lines are counted on its pixel size
    const QString html =
        SetCustomButtonCaption([&](const QString& s) { return metrics.horizontalAdvance(s); },
                               -QFontInfo(Font).pixelSize(), Layout.CaptionWidth, Layout.CaptionHeight, Caption);
    return PopupCaptionText(html);
}

// The actions a form offers its popups: the children of its "PopupActionList".
QList<QAction*> popupActions(QObject* Form)
{
    if (!Form)
        return {};
    QObject* list = Form->findChild<QObject*>(QStringLiteral("PopupActionList"));
    if (!list)
        return {};
    return list->findChildren<QAction*>(Qt::FindDirectChildrenOnly);
}

QString rowText(const TLocalTable& Rows, int Row, const char* Column)
{
    const int c = Rows.ColumnIndex(QString::fromLatin1(Column));
    return c < 0 ? QString() : Rows.Value(Row, c).toString();
}

int rowInt(const TLocalTable& Rows, int Row, const char* Column)
{
    const int c = Rows.ColumnIndex(QString::fromLatin1(Column));
    return c < 0 ? 0 : Rows.Value(Row, c).toInt();
}

// Runs the action with the popup as the sender; false when it raised.
bool runAction(QAction* Action, QObject* Popup)
{
    QObject* previous = g_sender;
    g_sender = Popup;
    bool ok = true;
    try {
        Action->trigger();
    } catch (...) {
        ok = false;
    }
    g_sender = previous;
    return ok;
}

void releaseLater(QWidget* Window)
{
    Window->hide();
    Window->deleteLater();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Look applied to the windows

TPopupListBox::TPopupListBox(QWidget* parent) : ImageListBox(parent)
{
    setMouseTracking(true);
    // the list's own fill; the window around it takes the border colour
    setPalette(QApplication::palette());
    setAutoFillBackground(false);
    connect(this, &ImageListBox::ItemMouseEnter, this, [this](int Index) {
        m_hot = Index;
        update();
    });
}

void TPopupListBox::leaveEvent(QEvent* Event)
{
    m_hot = -1;
    update();
    ImageListBox::leaveEvent(Event);
}

QRect TPopupListBox::PictureRect(const QRect& r) const
{
    const TPopupButtonLayout& l = Layout;
    const int side = std::max(0, std::min(l.PictureWidth, r.height()) - l.PictureMarginTop - l.PictureMarginBottom);
    switch (l.PictureAlign) {
    case TPopupAlign::Left:
        return QRect(r.left() + l.PictureMarginLeft, r.top() + (r.height() - side) / 2, side, side);
    case TPopupAlign::Right:
        return QRect(r.right() - l.PictureMarginRight - side + 1, r.top() + (r.height() - side) / 2, side, side);
    case TPopupAlign::Top:
    case TPopupAlign::Bottom:
        break;
    }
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
    const int textHeight = std::max(l.CaptionHeight, fontMetrics().height());
    switch (l.CaptionAlign) {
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
        if (IsPopupSeparator(item)) {
            painter.setPen(pal.mid().color());
            painter.drawLine(r.left() + 4, r.center().y(), r.right() - 4, r.center().y());
            continue;
        }
        if (i == ItemIndex())
            painter.fillRect(r, pal.highlight().color().lighter(160));
        else if (i == m_hot && item->Enabled())
            painter.fillRect(r, pal.highlight().color().lighter(185));
        painter.setPen(pal.mid().color());
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        const QRect pictureArea = PictureRect(r);
        if (!item->Picture().isNull() && pictureArea.isValid()) {
            QImage picture = item->Picture().scaled(pictureArea.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (!item->Enabled())
                picture = picture.convertToFormat(QImage::Format_Grayscale8);
            painter.drawImage(QPoint(pictureArea.left() + (pictureArea.width() - picture.width()) / 2,
                                     pictureArea.top() + (pictureArea.height() - picture.height()) / 2),
                              picture);
        }
        const QRect captionArea = CaptionRect(r);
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

QFont PopupFont(const TLocalTable& PopupSettings, QColor* Colour)
{
    QFont font(PopupSettings.FieldByName(QStringLiteral("POPUP_BUTTON_FONT_NAME")).toString());
    font.setPointSize(std::max(1, PopupIntValue(PopupSettings, QStringLiteral("POPUP_BUTTON_FONT_SIZE"))));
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

void AddButtonsToListBox(ImageListBox* ListBox, TLocalTable& local, const TPopupButtonLayout& Layout, const QFont& Font)
{
    local.DisableControls();
    QList<int> rows;
    for (int r = 0; r < local.RecordCount(); ++r)
        rows << r;
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return rowInt(local, a, "ITEM_ORDER") < rowInt(local, b, "ITEM_ORDER"); });
    for (int r : rows) {
        if (rowInt(local, r, "ITEM_USER") != 1)
            continue;
        ImageListBoxItem* item = ListBox->AddItem();
        item->SetTag(rowInt(local, r, "ITEM_TAG"));
        if (rowText(local, r, "ACTION_NAME") == kSeparator) {
            item->SetFileName(kSeparatorMark);
            item->SetEnabled(false);
            continue;
        }
        item->SetCaption(wrapped(rowText(local, r, "ITEM_CAPTION"), Font, Layout));
        item->SetHint(rowText(local, r, "ITEM_HINT"));
        setPicture(item, rowText(local, r, "PARENT_FORM"), rowText(local, r, "CONTROL"),
                   rowText(local, r, "ACTION_NAME"));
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
    if (QWidget* owner = popupOwner())
        owner->repaint();
    const bool visible = PopupForm->isVisible();
    if (visible)
        PopupForm->hide();
    const QPoint at = PopupListBox->mapToGlobal(QPoint(0, 0));
    QPixmap under;
    if (QScreen* screen =
            QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at) : QGuiApplication::primaryScreen())
        under = screen->grabWindow(0, at.x(), at.y(), PopupListBox->width(), PopupListBox->height());
    if (visible)
        PopupForm->show();
    QWidget* back = PopupListBox->parentWidget();
    if (!back || under.isNull())
        return;
    QPalette pal = back->palette();
    pal.setBrush(QPalette::Window, QBrush(under));
    back->setPalette(pal);
    back->setAutoFillBackground(true);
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
    PopupForm->activateWindow();
    PopupListBox->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Main and child popup

TPopupWindow::TPopupWindow(const QString& Name, const QString& ListName, QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(Name);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    pnlMove = new QWidget(this);
    pnlMove->setObjectName(QStringLiteral("pnlMove"));
    pnlMove->setCursor(Qt::SizeAllCursor);
    pnlMove->installEventFilter(this);
    auto* bar = new QHBoxLayout(pnlMove);
    bar->setContentsMargins(0, 0, 2, 0);
    bar->addStretch();
    sbClose = new QToolButton(pnlMove);
    sbClose->setObjectName(QStringLiteral("sbClose"));
    sbClose->setText(QStringLiteral("×"));
    sbClose->setAutoRaise(true);
    sbClose->setToolTip(QStringLiteral("Ukryj menu podręczne"));
    sbClose->setFixedSize(16, 16);
    bar->addWidget(sbClose);
    layout->addWidget(pnlMove);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlPopup"));
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    List = new TPopupListBox(panel);
    List->setObjectName(ListName);
    List->setCursor(Qt::PointingHandCursor);
    List->SetShowHint(true);
    inner->addWidget(List);
    layout->addWidget(panel, 1);

    loadLook(localVisualSettings);
    SetPopupFormDesign(this, pnlMove, localVisualSettings);

    connect(List, &ImageListBox::ItemMouseEnter, this, [this](int Index) { List->SetItemIndex(Index); });
    connect(List, &ImageListBox::ItemMouseDown, this, [this](int, Qt::MouseButton Button) {
        if (Button == Qt::LeftButton)
            GetAndExecuteAction();
    });
    connect(List, &ImageListBox::MouseDown, this, [this](Qt::MouseButton Button, const QPoint&) {
        if (Button == Qt::RightButton)
            openEditMenu();
    });
    connect(List, &ImageListBox::KeyDown, this, [this](int Key, Qt::KeyboardModifiers) {
        QKeyEvent e(QEvent::KeyPress, Key, Qt::NoModifier);
        keyPressEvent(&e);
    });
}

void TPopupWindow::FreeFormVariables()
{
    ParentForm = nullptr;
    localQueryData = TLocalTable();
    localVisualSettings = TLocalTable();
}

void TPopupWindow::fill(TLocalTable& Rows)
{
    Layout = SetPopupUserSettings(List, localVisualSettings);
    List->ClearItems();
    AddButtonsToListBox(List, Rows, Layout, List->font());
    const int columns = SetPopupColumnsCount(localVisualSettings);
    List->SetColumns(std::max(columns, 1));
    SetFormSize(this, List, Layout, columns, borderOf(localVisualSettings), POPUP_MOVE_PANEL_HEIGHT);
}

void TPopupWindow::build(TLocalTable& AQueryButtonData, QObject* AParentForm)
{
    ParentForm = AParentForm;
    ParentControlName = AQueryButtonData.FieldByName(QStringLiteral("CONTROL")).toString();
    localQueryData = AQueryButtonData;
    List->BeginUpdate();
    fill(localQueryData);
    List->EndUpdate();
}

void TPopupWindow::ReloadPopupMenu(TLocalTable& APopupData, TUpdatePopup UpdatePopup, int itemindex)
{
    hide();
    List->BeginUpdate();
    try {
        fill(APopupData);
        if (IsTransparentBackground())
            SetTransparentPicture(this, List);
        SavePopupRecords(APopupData);
        RefreshParentFormPopupData(ParentForm, &APopupData);
    } catch (...) {
        List->EndUpdate();
        List->SetItemIndex(SetPopupItemIndex(UpdatePopup, itemindex));
        show();
        throw;
    }
    List->EndUpdate();
    List->SetItemIndex(SetPopupItemIndex(UpdatePopup, itemindex));
    show();
}

bool TPopupWindow::event(QEvent* Event)
{
    if (Event->type() == QEvent::WindowDeactivate)
        deactivated();
    return QWidget::event(Event);
}

void TPopupWindow::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_Escape:
        if (popupType() == ptMain)
            DeleteMainPopupForm();
        else
            DeleteExtPopupForm();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (List->SelectedItem())
            GetAndExecuteAction();
        return;
    default:
        QWidget::keyPressEvent(Event);
    }
}

bool TPopupWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != pnlMove)
        return QWidget::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(Event);
        if (e->button() != Qt::LeftButton)
            break;
        m_following = !(windowHandle() && windowHandle()->startSystemMove());
        m_dragFrom = e->globalPosition().toPoint() - pos();
        if (!m_following && IsTransparentBackground())
            SetTransparentPicture(this, List);
        return true;
    }
    case QEvent::MouseMove:
        if (m_following) {
            move(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint() - m_dragFrom);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_following) {
            m_following = false;
            if (IsTransparentBackground())
                SetTransparentPicture(this, List);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TPopupWindow::openEditMenu()
{
    DeleteExtraPopupForm();
    App().frmSettingsPopup = new TfrmSettingsPopup(popupParent());
    App().frmSettingsPopup->CreateSettingsPopupMenu(popupType());
}

TfrmPopupMain::TfrmPopupMain(QWidget* Owner)
    : TPopupWindow(QStringLiteral("frmPopupMain"), QStringLiteral("PopupMain"), Owner)
{
    connect(sbClose, &QToolButton::clicked, this, [] { DeleteMainPopupForm(); });
}

TfrmPopupMain::~TfrmPopupMain()
{
    if (App().frmPopupMain == this)
        App().frmPopupMain = nullptr;
}

void TfrmPopupMain::showEvent(QShowEvent* Event)
{
    SetPopupFormDesign(this, pnlMove, localVisualSettings);
    TPopupWindow::showEvent(Event);
}

void TfrmPopupMain::CreateMainPopupMenu(TLocalTable& AQueryButtonData, QObject* AParentForm)
{
    build(AQueryButtonData, AParentForm);
    move(MainPopupPosition(QCursor::pos(), size(), screenSize(), GetTaskBarWindowsHeight()));
    ShowOnlyOne = IsShowOnePopup(localVisualSettings);
    if (IsTransparentBackground())
        SetTransparentPicture(this, List);
    PopupOnScreen(this, List);
}

void TfrmPopupMain::deactivated()
{
    if (DeactivateHandler && App().frmPopupMain == this)
        DeleteMainPopupForm();
}

void TfrmPopupMain::GetAndExecuteAction()
{
    const QList<QAction*> actions = popupActions(ParentForm);
    const ImageListBoxItem* item = List->SelectedItem();
    if (!item || actions.isEmpty())
        return;
    const int row = localQueryData.Find({QStringLiteral("ITEM_TAG")}, {item->Tag()});
    if (row < 0)
        return;
    const QString name = rowText(localQueryData, row, "ACTION_NAME").toUpper();
    const bool children = rowInt(localQueryData, row, "HAS_CHILDREN") != 0;
    // a closed window is released only once this event has returned
    for (QAction* action : actions) {
        if (action->objectName().toUpper() != name)
            continue;
        if (!children)
            DeleteMainPopupForm();
        if (runAction(action, this))
            return;
    }
}

TfrmExtendedPopup::TfrmExtendedPopup(QWidget* Owner)
    : TPopupWindow(QStringLiteral("frmExtendedPopup"), QStringLiteral("ExtPopup"), Owner)
{
    connect(sbClose, &QToolButton::clicked, this, [] { DeleteExtPopupForm(); });
    ShowOnlyOne = IsShowOnePopup(localVisualSettings);
    if (App().frmPopupMain) {
        if (ShowOnlyOne) {
            move(App().frmPopupMain->pos());
            App().frmPopupMain->hide();
        } else {
            App().frmPopupMain->DeactivateHandler = false;
        }
    }
}

TfrmExtendedPopup::~TfrmExtendedPopup()
{
    if (App().frmExtendedPopup == this)
        App().frmExtendedPopup = nullptr;
}

void TfrmExtendedPopup::CreateExtPopupMenu(TLocalTable& AQueryButtonData, QObject* AParentForm)
{
    build(AQueryButtonData, AParentForm);
    if (ShowOnlyOne || !App().frmPopupMain)
        move(ChildPopupInPlacePosition(QCursor::pos(), size(), screenSize()));
    else
        move(ChildPopupBesidePosition(App().frmPopupMain->pos(), App().frmPopupMain->size(),
                                      App().frmPopupMain->List->ItemIndex(), App().frmPopupMain->List->ItemHeight(),
                                      App().frmPopupMain->List->ItemVerticalSpacing(),
                                      std::max(SetPopupColumnsCount(localVisualSettings), 1), size(), screenSize()));
    if (IsTransparentBackground())
        SetTransparentPicture(this, List);
    PopupOnScreen(this, List);
}

void TfrmExtendedPopup::deactivated()
{
    if (!DeactivateHandler || App().frmExtendedPopup != this)
        return;
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    if (!under)
        return;
    if (under->window()->objectName() == QLatin1String("frmPopupMain")) {
        DeleteExtPopupForm();
    } else {
        DeleteExtPopupForm();
        DeleteMainPopupForm();
    }
}

void TfrmExtendedPopup::GetAndExecuteAction()
{
    const ImageListBoxItem* item = List->SelectedItem();
    if (!item)
        return;
    const int row = localQueryData.Find({QStringLiteral("ITEM_TAG")}, {item->Tag()});
    if (row < 0)
        return;
    const QString name = rowText(localQueryData, row, "ACTION_NAME");
    bool ran = false;
    for (QAction* action : popupActions(ParentForm)) {
        if (action->objectName().toUpper() != name.toUpper())
            continue;
        DeleteExtPopupForm();
        DeleteMainPopupForm();
        if (runAction(action, this)) {
            ran = true;
            break;
        }
    }
    if (!ran)
        Komunikat(QString(),
                  QStringLiteral("Nie odnaleziono \"akcji\" :") + name +
                      QStringLiteral(" podanej jako parametr wejściowy !"),
                  QStringLiteral("I"), 1);
}

// ---------------------------------------------------------------------------------------------
// Edit menu

namespace {

struct TEditEntry {
    const char* Caption;
    const char* Hint;
    const char* Picture;
};
const TEditEntry kEditEntries[] = {
    {"Dodaj nowy przycisk", "Dodanie nowego przycisku do menu", "EXTRA_MENU_BUTTON_ADD"},
    {"Usuń wybrany przycisk", "Usunięcie aktywnego przycisku z menu", "EXTRA_MENU_BUTTON_DROP"},
    {"Przesuń w lewo / do góry", "Zmiana pozycji aktywnego przycisku w lewo / do góry", "EXTRA_MENU_BUTTON_UP"},
    {"Przesuń w prawo / w dół", "Zmiana pozycji aktywnego przycisku w prawo / w dół", "EXTRA_MENU_BUTTON_DN"},
    {"Odśwież widok przycisku", "Odśwież widok przycisku", "EXTRA_MENU_BUTTON_REFRESH"},
    {"Przywróć domyślne przyciski menu", "Przywróć domyślne przyciski menu", "EXTRA_MENU_DEFAULT_RESTORE"},
};

const QString kExtraMenu = QStringLiteral("EXTRA_BUTTON_MENU");

} // namespace

TfrmSettingsPopup::TfrmSettingsPopup(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSettingsPopup"));
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    ExtraPopup = new TPopupListBox(panel);
    ExtraPopup->setObjectName(QStringLiteral("ExtraPopup"));
    ExtraPopup->setCursor(Qt::PointingHandCursor);
    inner->addWidget(ExtraPopup);
    layout->addWidget(panel, 1);
    loadLook(localVisualSettings);
    SetPopupFormDesign(this, nullptr, localVisualSettings);
    if (App().frmPopupMain)
        App().frmPopupMain->DeactivateHandler = false;
    if (App().frmExtendedPopup)
        App().frmExtendedPopup->DeactivateHandler = false;
    connect(ExtraPopup, &ImageListBox::ItemMouseEnter, this, [this](int Index) { ExtraPopup->SetItemIndex(Index); });
    connect(ExtraPopup, &ImageListBox::ItemClick, this, [this](int) { ExecuteEntry(); });
    connect(ExtraPopup, &ImageListBox::KeyDown, this, [this](int Key, Qt::KeyboardModifiers) {
        QKeyEvent e(QEvent::KeyPress, Key, Qt::NoModifier);
        keyPressEvent(&e);
    });
}

TfrmSettingsPopup::~TfrmSettingsPopup()
{
    if (App().frmSettingsPopup == this)
        App().frmSettingsPopup = nullptr;
}

TPopupWindow* TfrmSettingsPopup::edited() const
{
    if (PopupType == ptMain)
        return App().frmPopupMain;
    return App().frmExtendedPopup;
}

void TfrmSettingsPopup::FreeFormVariables()
{
    localData = nullptr;
    localListBox = nullptr;
    localVisualSettings = TLocalTable();
}

void TfrmSettingsPopup::CreateSettingsPopupMenu(TPopupType APopupType)
{
    PopupType = APopupType;
    if (TPopupWindow* popup = edited()) {
        localData = &popup->localQueryData;
        localListBox = popup->List;
        ClickedItemIndex = popup->List->ItemIndex();
    }
    try {
        const TPopupButtonLayout layout = SetPopupUserSettings(ExtraPopup, localVisualSettings);
        ExtraPopup->BeginUpdate();
        ExtraPopup->ClearItems();
        int tag = 0;
        for (const TEditEntry& e : kEditEntries) {
            ImageListBoxItem* item = ExtraPopup->AddItem();
            item->SetTag(++tag);
            item->SetCaption(wrapped(QString::fromUtf8(e.Caption), ExtraPopup->font(), layout));
            item->SetHint(QString::fromUtf8(e.Hint));
            setPicture(item, kExtraMenu, kExtraMenu, QString::fromLatin1(e.Picture));
        }
        const int columns = SetPopupColumnsCount(localVisualSettings);
        ExtraPopup->SetColumns(std::max(columns, 1));
        ExtraPopup->EndUpdate();
        SetFormSize(this, ExtraPopup, layout, columns, borderOf(localVisualSettings), 0);
        move(EditMenuPosition(QCursor::pos(), size(), screenSize()));
    } catch (...) {
        Error();
    }
    if (IsTransparentPopup(localVisualSettings))
        SetTransparentPicture(this, ExtraPopup);
    PopupOnScreen(this, ExtraPopup);
}

TUpdatePopup TfrmSettingsPopup::GetUpdatePopupType() const
{
    switch (ExtraPopup->ItemIndex()) {
    case 0:
        return upInsert;
    case 1:
        return upDelete;
    case 2:
        return upMoveUp;
    case 3:
        return upMovevDn;
    default:
        return upUpdate;
    }
}

void TfrmSettingsPopup::ReloadPopupMenu(TLocalTable& APopupData)
{
    TPopupWindow* popup = edited();
    if (!popup)
        return;
    popup->ReloadPopupMenu(APopupData, GetUpdatePopupType(), popup->List->ItemIndex());
    if (PopupType == ptMain)
        popup->DeactivateHandler = true;
}

void TfrmSettingsPopup::DropButton(TLocalTable* ADataSet, int AItemTag)
{
    if (ADataSet && ADataSet->Locate({QStringLiteral("ITEM_TAG")}, {AItemTag})) {
        ADataSet->Edit();
        ADataSet->SetFieldValue(QStringLiteral("ITEM_USER"), 0);
        ADataSet->Post();
    }
    if (ADataSet)
        ReloadPopupMenu(*ADataSet);
}

namespace {

void swapOrders(TLocalTable* Data, int TagA, int TagB)
{
    const int a = Data->Find({QStringLiteral("item_tag")}, {TagA});
    const int b = Data->Find({QStringLiteral("item_tag")}, {TagB});
    if (a < 0 || b < 0)
        throw EPopupError(QStringLiteral("Wystąpił wewnętrzny błąd aplikacji. Przesunięcie przycisku nie powiodło "
                                         "się\r\nJeśli problem będzie się powtarzać przywróć program do ustawień "
                                         "początkowych"));
    const int order = Data->ColumnIndex(QStringLiteral("item_order"));
    const QVariant orderA = Data->Value(a, order);
    Data->SetValue(a, order, Data->Value(b, order));
    Data->SetValue(b, order, orderA);
}

const QString kNoData = QStringLiteral("E1002(LeftButton): Nie udało się odnaleźć danych menu podręcznego");

} // namespace

void TfrmSettingsPopup::MoveButtonToLeft()
{
    if (ClickedItemIndex <= 0 || !localListBox)
        return;
    const int tag = localListBox->Item(ClickedItemIndex)->Tag();
    const int other = localListBox->Item(ClickedItemIndex - 1)->Tag();
    if (!localData)
        throw EPopupError(kNoData);
    try {
        swapOrders(localData, tag, other);
    } catch (...) {
        ReloadPopupMenu(*localData);
        throw;
    }
    ReloadPopupMenu(*localData);
}

void TfrmSettingsPopup::MoveButtonToRight()
{
    if (!localListBox || ClickedItemIndex < 0 || ClickedItemIndex >= localListBox->ItemCount() - 1)
        return;
    const int tag = localListBox->Item(ClickedItemIndex)->Tag();
    const int other = localListBox->Item(ClickedItemIndex + 1)->Tag();
    if (!localData)
        throw EPopupError(kNoData);
    try {
        swapOrders(localData, tag, other);
    } catch (...) {
        ReloadPopupMenu(*localData);
        throw;
    }
    ReloadPopupMenu(*localData);
}

void TfrmSettingsPopup::ExecuteEntry()
{
    const int entry = ExtraPopup->ItemIndex();
    if (entry < 0)
        return;
    DeactivateHandler = false;
    QPointer<TfrmSettingsPopup> self(this);
    try {
        switch (entry) {
        case 0: {
            hide();
            App().frmPopupAddButton = new TfrmPopupAddButton(popupParent());
            QPointer<TfrmPopupAddButton> dialog(App().frmPopupAddButton);
            dialog->CreateAddButtonForm(localData, ClickedItemIndex);
            dialog->exec();
            delete dialog.data();
            break;
        }
        case 1:
            if (localListBox && localListBox->Item(ClickedItemIndex))
                DropButton(localData, localListBox->Item(ClickedItemIndex)->Tag());
            else
                DropButton(localData, -1);
            break;
        case 2:
            MoveButtonToLeft();
            break;
        case 3:
            MoveButtonToRight();
            break;
        default:
            // offered, but they only close the menu
            break;
        }
    } catch (const std::exception& E) {
        ErrorBox(QString::fromUtf8(E.what()));
    }
    if (self && App().frmSettingsPopup == self)
        DeleteExtraPopupForm();
    else if (self)
        self->deleteLater();
}

bool TfrmSettingsPopup::event(QEvent* Event)
{
    if (Event->type() == QEvent::WindowDeactivate && DeactivateHandler && App().frmSettingsPopup == this) {
        QWidget* under = QApplication::widgetAt(QCursor::pos());
        if (under) {
            const QString form = under->window()->objectName();
            DeleteExtraPopupForm();
            if (form != QLatin1String("frmExtendedPopup") && form != QLatin1String("frmPopupMain")) {
                DeleteExtPopupForm();
                DeleteMainPopupForm();
            }
        }
    }
    return QWidget::event(Event);
}

void TfrmSettingsPopup::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape)
        DeleteExtraPopupForm();
    else if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        ExecuteEntry();
    else
        QWidget::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------------------------
// Adding removed buttons back

TfrmPopupAddButton::TfrmPopupAddButton(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmPopupAddButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PopupButtons = new TPopupListBox(this);
    PopupButtons->setObjectName(QStringLiteral("PopupButtons"));
    layout->addWidget(PopupButtons);
    resize(195, 228);
    if (Owner)
        move(Owner->geometry().center() - rect().center());
    connect(PopupButtons, &ImageListBox::ItemDblClick, this, &TfrmPopupAddButton::AddButton);
}

TfrmPopupAddButton::~TfrmPopupAddButton()
{
    if (App().frmPopupAddButton == this)
        App().frmPopupAddButton = nullptr;
}

void TfrmPopupAddButton::CreateAddButtonForm(TLocalTable* AData, int AItemIndex)
{
    Q_UNUSED(AItemIndex); // the buttons are listed whatever was selected
    localPopupData = AData;
    LoadPopupButtons();
}

void TfrmPopupAddButton::LoadPopupButtons()
{
    loadLook(localVisualSettings);
    const TPopupButtonLayout layout = SetPopupUserSettings(PopupButtons, localVisualSettings);
    PopupButtons->hide();
    const int columns = SetPopupColumnsCount(localVisualSettings);
    PopupButtons->SetColumns(std::max(columns, 1));
    PopupButtons->ClearItems();
    if (localPopupData)
        for (int r = 0; r < localPopupData->RecordCount(); ++r) {
            if (rowInt(*localPopupData, r, "ITEM_USER") != 0)
                continue;
            ImageListBoxItem* item = PopupButtons->AddItem();
            item->SetTag(rowInt(*localPopupData, r, "ITEM_TAG"));
            item->SetCaption(wrapped(rowText(*localPopupData, r, "ITEM_CAPTION"), PopupButtons->font(), layout));
            item->SetHint(rowText(*localPopupData, r, "ITEM_HINT"));
            setPicture(item, rowText(*localPopupData, r, "PARENT_FORM"), QString(),
                       rowText(*localPopupData, r, "ACTION_NAME"));
        }
    if (PopupButtons->ItemCount() == 0) {
        ImageListBoxItem* item = PopupButtons->AddItem();
        item->SetCaption(wrapped(QStringLiteral("Brak przycisków do dodania"), PopupButtons->font(), layout));
        item->SetHint(QStringLiteral("Brak przycisków możliwych do dodania"));
        setPicture(item, kExtraMenu, kExtraMenu, QStringLiteral("EXTRA_MENU_BUTTON_NONE"));
        item->SetEnabled(false);
    }
    SetFormSize(this, PopupButtons, layout, columns, 0, 40);
    move(AddButtonPosition(size(), screenSize()));
    PopupButtons->show();
}

void TfrmPopupAddButton::AddButton(int Index)
{
    const ImageListBoxItem* item = PopupButtons->Item(Index);
    if (!item || !item->Enabled() || !localPopupData)
        return;
    if (!localPopupData->Locate({QStringLiteral("ITEM_TAG")}, {item->Tag()}))
        return;
    if (localPopupData->FieldByName(QStringLiteral("ITEM_USER")).toInt() != 0)
        return;
    localPopupData->Edit();
    localPopupData->SetFieldValue(QStringLiteral("ITEM_USER"), 1);
    localPopupData->Post();
    const TPopupType type =
        App().frmSettingsPopup ? App().frmSettingsPopup->PopupType : (App().frmExtendedPopup ? ptExended : ptMain);
    TPopupWindow* popup = type == ptMain ? static_cast<TPopupWindow*>(App().frmPopupMain) : App().frmExtendedPopup;
    if (popup)
        popup->ReloadPopupMenu(*localPopupData, upInsert, popup->List->ItemIndex());
}

void TfrmPopupAddButton::closeEvent(QCloseEvent* Event)
{
    localPopupData = nullptr;
    QDialog::closeEvent(Event);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void DeleteMainPopupForm()
{
    if (TfrmPopupMain* w = App().frmPopupMain) {
        App().frmPopupMain = nullptr;
        w->FreeFormVariables();
        releaseLater(w);
    }
}

void DeleteExtPopupForm()
{
    if (TfrmExtendedPopup* w = App().frmExtendedPopup) {
        App().frmExtendedPopup = nullptr;
        w->FreeFormVariables();
        releaseLater(w);
    }
}

void DeleteExtraPopupForm()
{
    if (TfrmSettingsPopup* w = App().frmSettingsPopup) {
        App().frmSettingsPopup = nullptr;
        w->FreeFormVariables();
        releaseLater(w);
    }
}

void HidePopupMenu(QObject*)
{
    DeleteExtPopupForm();
    DeleteExtraPopupForm();
    DeleteMainPopupForm();
    if (QWidget* owner = popupOwner())
        owner->update();
}

QObject* PopupActionSender()
{
    return g_sender;
}

bool MouseRightButtonPressed()
{
    return QGuiApplication::mouseButtons() & Qt::RightButton;
}

QString GetControlName(QObject* Sender)
{
    auto* widget = qobject_cast<QWidget*>(Sender);
    if (qobject_cast<ImageListBox*>(Sender) || qobject_cast<TabPager*>(Sender) || qobject_cast<TabPage*>(Sender) ||
        qobject_cast<QAbstractItemView*>(Sender) || (widget && widget->isWindow()))
        return PopupKeyOfName(Sender->objectName());
    Komunikat(QString(),
              QStringLiteral("Nie obsłużona w funkcji GetControlName(Sender:TObject) klasa : ") +
                  QString::fromLatin1(Sender ? Sender->metaObject()->className() : "nil"),
              QStringLiteral("I"), 1);
    return QString();
}

namespace {

// Builds and shows a main popup for the form's rows of the key; false when there are none.
bool openMain(QObject* ParentForm, const QString& ControlName, const std::function<void()>& BeforeShow)
{
    TLocalTable query;
    if (!GetPopupDataItems(ParentForm, ControlName, query))
        return false;
    if (BeforeShow)
        BeforeShow();
    DeleteMainPopupForm();
    App().frmPopupMain = new TfrmPopupMain(popupParent());
    App().frmPopupMain->CreateMainPopupMenu(query, ParentForm);
    return true;
}

} // namespace

void ShowPopupMenu(QObject* ParentForm, const QString& ControlName)
{
    try {
        openMain(ParentForm, ControlName, {});
    } catch (...) {
        Error();
    }
}

void ShowExtendedMenu(QObject* ParentForm, const QString& ControlName)
{
    try {
        if (App().frmPopupMain && !App().frmPopupMain->ShowOnlyOne)
            App().frmPopupMain->DeactivateHandler = false;
        TLocalTable query;
        if (!GetPopupDataItems(ParentForm, ControlName, query))
            return;
        DeleteExtPopupForm();
        App().frmExtendedPopup = new TfrmExtendedPopup(popupParent());
        App().frmExtendedPopup->CreateExtPopupMenu(query, ParentForm);
    } catch (...) {
        Error();
    }
}

void TPopupActionEvents::OnMouseDown(QObject* Sender, Qt::MouseButton Button)
{
    try {
        if (Button == Qt::LeftButton) {
            HideAllExpandMenuApp(popupOwner());
            return;
        }
        if (Button != Qt::RightButton)
            return;
        const QString key = GetControlName(Sender);
        auto* widget = qobject_cast<QWidget*>(Sender);
        QWidget* form = widget ? widget->window() : nullptr;
        if (!form)
            return;
        openMain(form, key, [&] {
            auto* box = qobject_cast<ImageListBox*>(Sender);
            if (!(box && key == QLatin1String("AAA_MAIN_FORM_EXP_MENU"))) {
                if (box)
                    box->setFocus();
                HideAllExpandMenuApp(popupOwner());
            }
            if (key == QLatin1String("APP_GUI_TAB_PAGER") || key == QStringLiteral("APPTAB__MENU_UŻYTKOWNIKA_"))
                widget->setFocusPolicy(Qt::FocusPolicy(widget->focusPolicy() & ~Qt::TabFocus));
        });
    } catch (...) {
        Error();
    }
}

namespace {

class TPopupMouseFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::MouseButtonPress) {
            QObject* sender = Watched;
            // a grid's clicks land on its viewport
            if (auto* view = qobject_cast<QAbstractItemView*>(Watched->parent()); view && view->viewport() == Watched)
                sender = view;
            TPopupActionEvents::OnMouseDown(sender, static_cast<QMouseEvent*>(Event)->button());
        }
        return false;
    }
};

// The item texts of a form's image list boxes, for the control check.
QStringList imageListBoxTexts(const QObject* Form)
{
    QStringList texts;
    for (const ImageListBox* box : Form->findChildren<ImageListBox*>())
        for (int i = 0; i < box->ItemCount(); ++i)
            texts << box->Item(i)->FileName();
    return texts;
}

const bool g_itemTextsSet = [] {
    SetPopupItemTexts(imageListBoxTexts);
    return true;
}();

} // namespace

void TPopupActionEvents::Attach(QWidget* Control)
{
    static TPopupMouseFilter* filter = new TPopupMouseFilter(qApp);
    if (auto* view = qobject_cast<QAbstractItemView*>(Control))
        view->viewport()->installEventFilter(filter);
    else
        Control->installEventFilter(filter);
}
