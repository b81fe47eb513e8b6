// The application menu of a user on a bare window over a user database of the embedded engine:
// the suite's users (jan 1, ewa 2, ...), the pictures, the console's built-in buttons in the
// local action table, and helpers that read the menu back as text.
#pragma once

#include "console/core/base/ConsoleCore.h"
#include "console/support/ActionTableFixture.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/FixtureScripts.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Firebird.h"
#include "db/Script.h"

#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QWidget>

// A bare window with the menu panel over the data module's database holding the suite's users
// and pictures; jan (1) is logged in.
class MenuWindowTest : public DataModuleTest {
protected:
    QWidget form;

    void SetUp() override
    {
        DataModuleTest::SetUp();
        db::Attachment att;
        att.connect(users, testsupport::adminUser(), testsupport::adminPassword());
        ASSERT_NO_FATAL_FAILURE(runFixtureScripts(att, {"app_image.sql", "uzytkownicy.sql"}));
        att.detach();
        Core().Kod_uzytkownika = 1;
        form.resize(800, 400);
        auto* panel = new QWidget(&form);
        panel->setObjectName("AppGUIPanel");
        panel->resize(800, 250);
    }
    void TearDown() override
    {
        SetModalScript({});
        delete App().ATabPager.data();
        DataModuleTest::TearDown();
    }
};

class MenuPagerTest : public MenuWindowTest {
protected:
    TLocalTable table;

    void SetUp() override
    {
        MenuWindowTest::SetUp();
        QList<TActionRow> rows;
        struct B {
            int tag;
            const char* section;
            int order;
        };
        for (const B& b : {B{1, "APPDB", 0}, B{2, "APPDB", 1}, B{3, "APPDATA", 0}, B{4, "APPDATA", 1},
                           B{6, "APPSHEDULE", 0}, B{7, "APPSHEDULE", 1}, B{10, "APPTOOLS", 0}, B{11, "APPTOOLS", 1}})
            rows << TActionRow{b.tag,
                               QStringLiteral("Przycisk %1").arg(b.tag),
                               QStringLiteral("Opis %1").arg(b.tag),
                               1,
                               QString(),
                               QVariant(),
                               QStringLiteral("ac%1").arg(b.tag),
                               QString::fromLatin1(b.section),
                               b.order};
        table = MakeActionTable(rows);
    }

    // the user's menu built afresh; the pager as text
    QStringList load(int user)
    {
        delete App().ATabPager.data();
        LoadUserGraphicInterfaceStructure(&form, user, table);
        return describe();
    }
    // per page "caption|tags"
    static QStringList describe()
    {
        QStringList out;
        if (!App().ATabPager)
            return out;
        for (int i = 0; i < App().ATabPager->PageCount(); ++i) {
            TabPage* page = App().ATabPager->Page(i);
            QStringList tags;
            if (ImageListBox* box = page->findChild<ImageListBox*>())
                for (int j = 0; j < box->ItemCount(); ++j)
                    tags << QString::number(box->Item(j)->Tag());
            out << page->Caption() + "|" + tags.join(',');
        }
        return out;
    }
    // the page of the caption made active; its index
    static int activate(const QString& caption)
    {
        for (int i = 0; i < App().ATabPager->PageCount(); ++i)
            if (App().ATabPager->Page(i)->Caption() == caption) {
                App().ATabPager->SetActivePageIndex(i);
                return i;
            }
        return -1;
    }
    // the rows of a list as text
    static QStringList names(const QListWidget* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->item(i)->text();
        return out;
    }
    // as a mouse does it: a click, then the second press that makes it a double click
    static void doubleClick(QListWidget* box, int row)
    {
        QCoreApplication::processEvents(); // laid out
        const QPoint at = box->visualItemRect(box->item(row)).center();
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, at);
    }
    // the rows of the user's menu as "code tag place page", in a fixed order
    QStringList menuRows(int user)
    {
        QStringList out;
        for (const QVariantList& r :
             rows("select ITEM_SECTION_CAPTION, ITEM_TAG, ITEM_SECTION_ID, SECTION_ID from SYN_GUI_MENU where "
                  "UZYTKOWNIK = " +
                  QString::number(user) + " order by SECTION_ID, ITEM_SECTION_ID, ITEM_TAG"))
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return out;
    }
};
