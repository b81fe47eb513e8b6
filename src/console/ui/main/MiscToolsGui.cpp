/*
 * Window helpers for the console's forms. They cover key routing for data forms, placing windows
 * inside a screen's available area, finding the main window, a folder picker, and a mouse-button
 * query that tests can redirect through a stored function. CentreOnOwner and PlaceOnScreen clamp
 * the same way: each coordinate is first capped so the far edge stays inside the area, then raised
 * to the near edge.
 */
#include "console/ui/main/MiscToolsGui.h"

#include "console/ui/dialogs/ModalDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

#include <algorithm>
#include <typeinfo>

namespace {
// Empty by default; while it is empty, MouseLeftButtonPressed asks QGuiApplication.
std::function<Qt::MouseButtons()> g_buttons;
}

bool IsFindNextControl(const QWidget* Control)
{
    // With no control there is no multi-line editor, so Enter moves on.
    if (!Control)
        return true;
    // the exact class: a subclass without a meta-object of its own counts as another control
    const std::type_info& t = typeid(*Control);
    return t != typeid(QPlainTextEdit) && t != typeid(QTextEdit);
}

bool DataFormKeyDown(int Key, const QWidget* Focus, const std::function<void()>& Next,
                     const std::function<void()>& Cancel, const std::function<void()>& Post)
{
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Returning false leaves the Enter key to the multi-line editor.
        if (!IsFindNextControl(Focus))
            return false;
        Next();
        return true;
    case Qt::Key_Escape:
        Cancel();
        return true;
    case Qt::Key_F12:
        Post();
        return true;
    default:
        return false;
    }
}

int GetTaskBarWindowsHeight()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return 0;
    // Example: a 1080-pixel-high screen with 1040 available gives 40; without a primary screen the
    // result is 0.
    return s->geometry().height() - s->availableGeometry().height();
}

void SetMouseButtonsFunction(std::function<Qt::MouseButtons()> Buttons)
{
    g_buttons = std::move(Buttons);
}

bool MouseLeftButtonPressed()
{
    const Qt::MouseButtons b = g_buttons ? g_buttons() : QGuiApplication::mouseButtons();
    return b.testFlag(Qt::LeftButton);
}

QString SelectDir()
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // the widget dialog: the same on every desktop, and answerable in tests
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Cancelling, or accepting with nothing selected, yields an empty string.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QWidget* ApplicationMainWindow()
{
    // The first top-level QMainWindow in Qt's list is taken; when there are several, which one
    // that is depends on the list's order.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

void CentreOnOwner(QWidget* Window, const QWidget* Owner)
{
    if (!Window)
        return;
    // A hidden owner counts as no owner: the window is centred on the primary screen's available
    // area.
    const bool onOwner = Owner && Owner->isVisible();
    const QScreen* screen = onOwner ? Owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // the size the layout gives it when it shows
    if (QLayout* layout = Window->layout())
        layout->activate();
    const QRect area = onOwner ? Owner->frameGeometry() : screen->availableGeometry();
    // a window not shown yet has no frame: counted with one like the owner's
    QSize size = Window->frameGeometry().size();
    if (!Window->isVisible() && onOwner)
        size += Owner->frameGeometry().size() - Owner->size();
    const QRect room = screen->availableGeometry();
    const QPoint wanted = area.center() - QPoint(size.width() / 2, size.height() / 2);
    // The max is applied outside the min, so a window larger than the room keeps its left or top
    // edge on it. Example: room 0..1919, width 600, wanted x 1500 gives min(1500, 1320) = 1320.
    Window->move(std::max(room.left(), std::min(wanted.x(), room.right() + 1 - size.width())),
                 std::max(room.top(), std::min(wanted.y(), room.bottom() + 1 - size.height())));
}

void CentreOnMainWindow(QWidget* Window)
{
    CentreOnOwner(Window, ApplicationMainWindow());
}

QPoint PlaceOnScreen(const QWidget* Window, QPoint TopLeft)
{
    // The screen holding TopLeft, else the primary one; with neither, or without a window, the
    // point comes back unchanged.
    const QScreen* screen = QGuiApplication::screenAt(TopLeft);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || !Window)
        return TopLeft;
    const QRect area = screen->availableGeometry();
    const QSize size = Window->frameGeometry().size();
    const int x = std::max(area.left(), std::min(TopLeft.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(TopLeft.y(), area.bottom() + 1 - size.height()));
    return {x, y};
}
