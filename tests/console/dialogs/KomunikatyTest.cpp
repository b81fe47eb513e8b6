/*
 * Checks the message dialog through a modal script that runs in place of a user whenever the
 * dialog is shown modally. The script first records what the form shows with look, then acts on it
 * with a key, a click or a close. The test then compares the code KomunikatDialog returns. The
 * fixture keeps the last record in seen, and in stillOpen whether the form was still visible after
 * the act. TearDown clears the script and the console dialogs so no later test inherits them.
 */
#include "console/ui/dialogs/Komunikaty.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/dialogs/ModalDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

namespace {

// What the dialog showed when the script ran.
struct Seen {
    QString title;
    QString text;
    QString picture; // "Image1".."Image4" or ""
    // Texts of the visible buttons, in the fixed order OK, NO, close.
    QStringList buttons;
};

// isVisibleTo asks whether each widget would be shown along with the form, so the answer does not
// depend on the form being on screen at that moment. Picture names are appended, not assigned: two
// visible labels give "Image1Image2" and fail any single-name expectation. Each case therefore
// proves that exactly one picture, or none, is shown.
Seen look(TKomunikat_form& f)
{
    Seen s;
    s.title = f.windowTitle();
    s.text = f.memtxt->toPlainText();
    const std::pair<QLabel*, const char*> pictures[] = {
        {f.Image1, "Image1"}, {f.Image2, "Image2"}, {f.Image3, "Image3"}, {f.Image4, "Image4"}};
    for (const auto& [label, name] : pictures)
        if (label->isVisibleTo(&f))
            s.picture += QString::fromLatin1(name);
    for (QToolButton* b : {f.sbOK, f.sbNO, f.sbClose})
        if (b->isVisibleTo(&f))
            s.buttons << b->text();
    return s;
}

class KomunikatyTest : public ::testing::Test {
protected:
    Seen seen;
    bool stillOpen = false;

    void TearDown() override
    {
        SetModalScript({});
        SetConsoleDialogs(nullptr);
    }
    // answers the dialog with what act does to it
    qint16 show(const QString& kind, quint16 buttons, const std::function<void(TKomunikat_form&)>& act,
                const QString& text = QStringLiteral("Treść komunikatu"))
    {
        // The script captures the fixture by reference and runs while the modal call is in
        // progress, before KomunikatDialog returns.
        SetModalScript([&](QDialog& d) {
            // The reference cast throws std::bad_cast for any other dialog class, which fails the
            // test instead of acting on the wrong window.
            auto& f = dynamic_cast<TKomunikat_form&>(d);
            seen = look(f);
            act(f);
            // Read after act, so a test can see whether the act really ended the dialog.
            stillOpen = f.isVisible();
        });
        // The title given here never reaches the window: the cases below expect the fixed program
        // title instead.
        return KomunikatDialog(QStringLiteral("Tytuł, który nie jest pokazywany"), text, kind, buttons);
    }
};

void key(TKomunikat_form& f, Qt::Key k)
{
    // sent to the text: the form sees it first
    QTest::keyClick(f.memtxt, k);
}

} // namespace

// Kind letters pick the picture, lower case alike (l shows Image1 like L), while E, an empty kind
// or two letters show none. Button value 1 gives the close button, 6 gives TAK and NIE, and 0 and
// 2 give no buttons.
TEST_F(KomunikatyTest, KindsShowTheirPictureAndButtonSetsTheirButtons)
{
    struct Case {
        const char* kind;
        quint16 buttons;
        const char* picture;
        QStringList shown;
    };
    const Case cases[] = {
        {"L", 1, "Image1", {"&Wyjście"}}, {"l", 6, "Image1", {"&TAK", "&NIE"}}, {"P", 6, "Image2", {"&TAK", "&NIE"}},
        {"W", 1, "Image3", {"&Wyjście"}}, {"w", 1, "Image3", {"&Wyjście"}},     {"I", 0, "Image4", {}},
        {"E", 1, "", {"&Wyjście"}},       {"", 6, "", {"&TAK", "&NIE"}},        {"LW", 2, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind '") + c.kind + "' buttons " + std::to_string(c.buttons));
        // Each form is closed at once, so only what it showed on opening is compared.
        show(c.kind, c.buttons, [](TKomunikat_form& f) { f.close(); });
        EXPECT_EQ(seen.title, " DURAZOVA.SYN ");
        EXPECT_EQ(seen.text, "Treść komunikatu");
        EXPECT_EQ(seen.picture, c.picture);
        EXPECT_EQ(seen.buttons, c.shown);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the hourglass is gone
}

TEST_F(KomunikatyTest, TheWindowAsksForACloseBoxOnly)
{
    TKomunikat_form f;
    const Qt::WindowFlags flags = f.windowFlags();
    // without the customize hint the window system picks its own boxes
    for (const Qt::WindowType wanted :
         {Qt::CustomizeWindowHint, Qt::WindowTitleHint, Qt::WindowCloseButtonHint, Qt::WindowStaysOnTopHint})
        EXPECT_TRUE(flags.testFlag(wanted)) << wanted;
    for (const Qt::WindowType unwanted : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(flags.testFlag(unwanted)) << unwanted;
}

// Results are 6 for yes and 2 for no. With buttons 6, Enter and keypad Enter act as TAK and Escape
// acts as NIE. With buttons 1, Enter, Escape and Wyjście all give 1, while the window's close box
// gives 2 under either set.
TEST_F(KomunikatyTest, ButtonsKeysAndTheCloseBoxGiveTheirResults)
{
    struct Case {
        const char* name;
        quint16 buttons;
        std::function<void(TKomunikat_form&)> act;
        qint16 result;
    };
    const QList<Case> cases = {
        {"yes/no, Enter", 6, [](TKomunikat_form& f) { key(f, Qt::Key_Return); }, 6},
        {"yes/no, keypad Enter", 6, [](TKomunikat_form& f) { key(f, Qt::Key_Enter); }, 6},
        {"yes/no, Escape", 6, [](TKomunikat_form& f) { key(f, Qt::Key_Escape); }, 2},
        {"yes/no, TAK", 6, [](TKomunikat_form& f) { QTest::mouseClick(f.sbOK, Qt::LeftButton); }, 6},
        {"yes/no, NIE", 6, [](TKomunikat_form& f) { QTest::mouseClick(f.sbNO, Qt::LeftButton); }, 2},
        {"yes/no, close box", 6, [](TKomunikat_form& f) { f.close(); }, 2},
        {"close, Enter", 1, [](TKomunikat_form& f) { key(f, Qt::Key_Return); }, 1},
        {"close, Escape", 1, [](TKomunikat_form& f) { key(f, Qt::Key_Escape); }, 1},
        {"close, Wyjście", 1, [](TKomunikat_form& f) { QTest::mouseClick(f.sbClose, Qt::LeftButton); }, 1},
        {"close, close box", 1, [](TKomunikat_form& f) { f.close(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before each call, so a script that never ran leaves it true and fails the check
        // below.
        stillOpen = true;
        EXPECT_EQ(show("P", c.buttons, c.act), c.result);
        EXPECT_FALSE(stillOpen);
    }

    // without buttons the keys do nothing; only the close box ends it
    bool openAfterKeys = false;
    EXPECT_EQ(show("I", 0,
                   [&](TKomunikat_form& f) {
                       key(f, Qt::Key_Return);
                       key(f, Qt::Key_Escape);
                       openAfterKeys = f.isVisible();
                       f.close();
                   }),
              2);
    EXPECT_TRUE(openAfterKeys);
}

TEST_F(KomunikatyTest, ASecondCallShowsOnlyItsOwnPictureAndText)
{
    // The second call uses the lower-case kind "i", other text and other buttons, and must hide
    // the first call's Image1 and replace its text and buttons.
    show(
        "L", 1, [](TKomunikat_form& f) { f.close(); }, "pierwszy");
    show(
        "i", 6, [](TKomunikat_form& f) { f.close(); }, "drugi\r\nw dwóch liniach");
    EXPECT_EQ(seen.picture, "Image4");
    // The "\r\n" line break is shown as a single "\n".
    EXPECT_EQ(seen.text, "drugi\nw dwóch liniach");
    EXPECT_EQ(seen.buttons, (QStringList{"&TAK", "&NIE"}));
    EXPECT_EQ(Komunikat_form(), Komunikat_form()); // one form, reused
}

TEST_F(KomunikatyTest, TheConsoleLogicReachesTheDialogs)
{
    // Routes Komunikat and ErrorBox of the console logic to this dialog until TearDown clears it.
    InstallConsoleDialogs();
    SetModalScript([&](QDialog& d) {
        seen = look(dynamic_cast<TKomunikat_form&>(d));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(Komunikat("x", "Czy na pewno?", "P", 6), 2);
    EXPECT_EQ(seen.picture, "Image2");

    // the error box is the same dialog: the error picture and the close button
    seen = {};
    SetModalScript([&](QDialog& d) {
        seen = look(dynamic_cast<TKomunikat_form&>(d));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    ErrorBox("Błąd serwera bazy danych: x (1)");
    EXPECT_EQ(seen.text, "Błąd serwera bazy danych: x (1)");
    EXPECT_EQ(seen.picture, "Image1");
    EXPECT_EQ(seen.buttons, QStringList{"&Wyjście"});
}
