/*
 * Tests the console's small GUI helpers against real Qt widgets and simulated input. They cover
 * which focused widget lets Enter move to the next field, reading the left mouse button
 * (optionally through an injected button source), picking a folder through a file dialog driven by
 * a modal script, clamping a window's position so it stays on the primary screen, and routing
 * data-form keys to next, cancel and post callbacks.
 */
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>

namespace {
// A subclass with no members of its own, so the check sees a type other than exactly
// QPlainTextEdit.
class TMyMemo : public QPlainTextEdit {};
} // namespace

TEST(MiscToolsGuiTest, EnterMovesOnExceptInExactlyTheMultiLineEditors)
{
    QLineEdit line;
    QPlainTextEdit plain;
    QTextEdit rich;
    QTextBrowser browser; // derived from QTextEdit
    TMyMemo memo;         // derived from QPlainTextEdit
    // Only the exact QPlainTextEdit and QTextEdit classes keep Enter for themselves; their
    // subclasses, single-line edits and no widget at all let it move on.
    EXPECT_TRUE(IsFindNextControl(&line));
    EXPECT_FALSE(IsFindNextControl(&plain));
    EXPECT_FALSE(IsFindNextControl(&rich));
    EXPECT_TRUE(IsFindNextControl(&browser));
    EXPECT_TRUE(IsFindNextControl(&memo));
    EXPECT_TRUE(IsFindNextControl(nullptr));
}

TEST(MiscToolsGuiTest, LeftMouseButtonAsTheApplicationSeesIt)
{
    QWidget w;
    w.resize(50, 50);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(MouseLeftButtonPressed());
    QTest::mousePress(&w, Qt::LeftButton);
    EXPECT_TRUE(MouseLeftButtonPressed());
    QTest::mouseRelease(&w, Qt::LeftButton);
    EXPECT_FALSE(MouseLeftButtonPressed());
    QTest::mousePress(&w, Qt::RightButton);
    EXPECT_FALSE(MouseLeftButtonPressed());
    QTest::mouseRelease(&w, Qt::RightButton);

    // An injected function replaces the real button state; passing an empty function restores the
    // application's own, where nothing is pressed by now.
    SetMouseButtonsFunction([] { return Qt::MouseButtons(Qt::LeftButton | Qt::RightButton); });
    EXPECT_TRUE(MouseLeftButtonPressed());
    SetMouseButtonsFunction({});
    EXPECT_FALSE(MouseLeftButtonPressed());
}

TEST(MiscToolsGuiTest, SelectDirGivesThePickedFolderOrNothing)
{
    testsupport::TempDir dir;
    QDir(dir.path()).mkdir("wybrany");
    const QString picked = dir.file("wybrany");
    // The script acts on the modal dialog in place of a user, so SelectDir returns without
    // waiting.
    SetModalScript([&](QDialog& d) {
        auto& fd = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.fileMode(), QFileDialog::Directory);
        fd.setDirectory(dir.path());
        fd.selectFile(picked);
        QMetaObject::invokeMethod(&fd, "accept");
    });
    EXPECT_EQ(QDir(SelectDir()).canonicalPath(), QDir(picked).canonicalPath());
    // A rejected dialog yields an empty path.
    SetModalScript([](QDialog& d) { d.reject(); });
    EXPECT_EQ(SelectDir(), "");
    SetModalScript({});
}

TEST(MiscToolsGuiTest, PlaceOnScreenKeepsAWindowWhole)
{
    QWidget window;
    window.resize(200, 100);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame size, not the client size, is what must fit inside the available area.
    const QSize size = window.frameGeometry().size();
    struct Case {
        const char* name;
        QPoint asked, placed;
    };
    // For example, with a right edge of 1919 and a frame width of 200, asking for x 1914 places
    // the window at x 1720.
    const Case cases[] = {
        {"inside", area.topLeft() + QPoint(10, 20), area.topLeft() + QPoint(10, 20)},
        {"past the right edge", QPoint(area.right() - 5, area.top() + 30),
         QPoint(area.right() + 1 - size.width(), area.top() + 30)},
        {"past the bottom", QPoint(area.left() + 5, area.bottom()),
         QPoint(area.left() + 5, area.bottom() + 1 - size.height())},
        {"above and left of it", area.topLeft() - QPoint(50, 50), area.topLeft()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceOnScreen(&window, c.asked), c.placed);
    }
    // larger than the screen: its top left corner stays on it
    window.resize(area.width() + 100, area.height() + 100);
    // When the window cannot fit, its top left corner is pinned to the area's top left.
    EXPECT_EQ(PlaceOnScreen(&window, area.center()), area.topLeft());
}

TEST(MiscToolsGuiTest, DataFormKeysMoveOnCancelAndPost)
{
    QLineEdit line;
    QPlainTextEdit editor;
    struct Case {
        const char* name;
        int key;
        const QWidget* focus;
        bool used;
        QString ran;
    };
    const Case cases[] = {
        {"Enter in a line", Qt::Key_Return, &line, true, "next"},
        {"keypad Enter, no focus", Qt::Key_Enter, nullptr, true, "next"},
        {"Enter in a multi-line editor", Qt::Key_Return, &editor, false, ""},
        {"Esc", Qt::Key_Escape, &editor, true, "cancel"},
        {"F12", Qt::Key_F12, &line, true, "post"},
        {"another key", Qt::Key_F5, &line, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString ran;
        // The return value tells whether the key was used. At most one callback runs: Return and
        // keypad Enter call next unless a multi-line editor has focus, Esc calls cancel, and F12
        // calls post.
        const bool used = DataFormKeyDown(
            c.key, c.focus, [&] { ran += "next"; }, [&] { ran += "cancel"; }, [&] { ran += "post"; });
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(ran, c.ran);
    }
}
