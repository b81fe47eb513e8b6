/*
 * Tests BuildPlainFormBars and RunFormAction. The builder returns a menu row and a bottom row of
 * QPushButtons, and each button runs the form's QAction whose object name matches the button's
 * action id, ignoring case. Each test connects the actions' triggered signals to a recorder, then
 * clicks buttons, calls RunFormAction directly, or presses hot keys on the shown, active form.
 */
#include "console/ui/bars/PlainFormBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QWidget>

TEST(PlainFormBarTest, RowsSplitByTypeInItemIdOrderAndClicksRunTheActionIgnoringCase)
{
    QWidget form;
    QStringList ran;
    // The names mix upper and lower case on purpose, and the actions are parented to the form, so
    // the form finds and owns them.
    for (const char* name : {"ac_FORM_POST", "AC_TEST", "ac_form_cancel"}) {
        auto* action = new QAction(&form);
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, [&ran, name] { ran << QString::fromLatin1(name); });
    }
    const TPlainFormBars bars = BuildPlainFormBars(&form, BUTTON_FORM_BAZA());

    QStringList menu, bottom;
    for (auto* b : bars.MenuBar->findChildren<QPushButton*>())
        menu << b->text();
    for (auto* b : bars.ButtonBar->findChildren<QPushButton*>())
        bottom << b->text();
    // Both content and order are compared, so a change in how rows are split by type or ordered by
    // item id fails here.
    EXPECT_EQ(menu,
              (QStringList{"B2B-2-ERP ustawienia", "ERP-2-B2B ustawienia", "B2B-2-B2B ustawienia", "Test połączenia"}));
    EXPECT_EQ(bottom, (QStringList{"Zapisz", "Porzuć"}));
    EXPECT_EQ(bars.MenuBar->findChildren<QPushButton*>().at(0)->toolTip(),
              "Konfiguracja funkcjonalności B2B-2-ERP\r\nsynchronizacji danych B2B do ERP");

    for (auto* b : bars.ButtonBar->findChildren<QPushButton*>())
        b->click();
    // The fourth menu button is the connection test and runs AC_TEST; the bottom buttons above
    // reach lower- and mixed-case action names.
    bars.MenuBar->findChildren<QPushButton*>().at(3)->click();
    // AC_REST has no action on this form: nothing runs and nothing breaks
    bars.MenuBar->findChildren<QPushButton*>().at(0)->click();
    // The recorded order follows the click order: both bottom buttons, then the fourth menu
    // button; the AC_REST click adds nothing.
    EXPECT_EQ(ran, (QStringList{"ac_FORM_POST", "ac_form_cancel", "AC_TEST"}));
}

TEST(PlainFormBarTest, RunFormActionFindsNestedActionsAndSkipsDisabledOnes)
{
    QWidget form;
    QWidget inner(&form);
    auto* action = new QAction(&inner);
    action->setObjectName("acFORM_CANCEL");
    int runs = 0;
    QObject::connect(action, &QAction::triggered, [&runs] { ++runs; });
    // The lookup ignores case and reaches an action owned by a child widget, not only one owned
    // directly by the form.
    EXPECT_TRUE(RunFormAction(&form, "ACFORM_CANCEL"));
    EXPECT_FALSE(RunFormAction(&form, "acFORM_POST"));
    EXPECT_FALSE(RunFormAction(&form, ""));
    action->setEnabled(false);
    // A disabled action is not triggered and gives false, so runs stays at the single earlier run.
    EXPECT_FALSE(RunFormAction(&form, "acFORM_CANCEL"));
    EXPECT_EQ(runs, 1);
}

TEST(PlainFormBarTest, HotKeysOfTheRowsPressTheirButtons)
{
    QWidget form;
    QStringList ran;
    for (const char* name : {"acFORM_POST", "acFORM_CANCEL"}) {
        auto* action = new QAction(&form);
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, [&ran, name] { ran << QString::fromLatin1(name); });
    }
    const TPlainFormBars bars = BuildPlainFormBars(&form, BUTTON_FORM_GUI_SimpleDialog());
    const auto buttons = bars.ButtonBar->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    form.show();
    form.activateWindow();
    // Key clicks only reach the buttons' shortcuts once the window is active, so the test waits
    // for activation before pressing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F12);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(ran, (QStringList{"acFORM_POST", "acFORM_CANCEL"}));
}
