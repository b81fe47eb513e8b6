/*
 * Tests how button pictures are read from the store and placed on list boxes. LoadSql builds the
 * picture rows for a list box kind and a set of item tags, and GetAllImage matches each list box
 * item's tag to a picture number through the action table. LoadImageFromDatabase loads one picture
 * by caption, and LoadUserImageBackground loads a user's background picture. Each test seeds the
 * fixture's store with buttons and pictures, then builds an action table that maps tags to picture
 * numbers, runs the routine and compares the colours or tags that come back.
 */
#include "console/core/menu/AppGUI.h"

#include "console/support/ActionTableFixture.h"
#include "console/support/PicturesFixture.h"

#include <algorithm>

namespace {

// the tags of the rows read, sorted
QList<int> tagsRead(const TLocalTable& Pictures)
{
    QList<int> tags;
    for (int i = 0; i < Pictures.RecordCount(); ++i)
        tags << Pictures.Value(i, "ITEM_TAG").toInt();
    // Sorting makes the check independent of the order the query returns rows in, and duplicates
    // are kept, so a picture read twice would still show up as a mismatch.
    std::sort(tags.begin(), tags.end());
    return tags;
}

TEST_F(AppGUIPicturesTest, QueryReadsThePicturesOfTheButtonsOnScreenOrAllOfThem)
{
    // Tag 103 shares number 394 with tag 2, and tag 11 uses number 0, which gets no picture row in
    // the loop below.
    for (const auto& [tag, id] : QList<QPair<int, QVariant>>{{1, 393}, {2, 394}, {103, 394}, {4, 391}, {11, 0}})
        addButton(tag, id);
    // Tag 20 has an empty picture number, which is what switches the filter off in the cases
    // below.
    addButton(20, QVariant());
    for (int id : {393, 394, 391, 390})
        addPicture(id, picture(Qt::red));
    // Buttons 50 and 51 go under SYN_FORM_MAIN_ACTION. The form kinds read them, while uiApp with
    // no items reads 1, 2, 4 and 103 but neither of these two.
    addButton(50, 390, "SYN_FORM_MAIN_ACTION");
    addButton(51, 393, "SYN_FORM_MAIN_ACTION");
    TLocalTable actions = MakeActionTable({
        {1, "", "", 1, "", 393},
        {2, "", "", 1, "", 394},
        {103, "", "", 1, "", 394},
        {4, "", "", 1, "", 391},
        {11, "", "", 1, "", 0},
        {20, "", "", 1, "", QVariant()},
        {50, "", "", 1, "", 390},
        {51, "", "", 1, "", 393},
    });
    struct Case {
        const char* what;
        TItemGraphicElementType kind;
        QList<int> tags;
        QList<int> read;
    };
    // Worked case: tags {1, 20} under uiApp have an empty number at 20, so every joined picture is
    // read. Tag 11 still drops out because number 0 has no picture row, which leaves 1, 2, 4, 103.
    const QList<Case> cases = {
        {"the numbers on screen", uiApp, {1, 4}, {1, 4}},
        // both buttons of a shared picture number come with it
        {"a shared number", uiExp, {2}, {2, 103}},
        {"picture 0 has no row", uiApp, {11}, {}},
        {"one empty number reads every joined picture", uiApp, {1, 20}, {1, 2, 4, 103}},
        {"an empty first number as well", uiGUImage, {20, 1}, {1, 2, 4, 103}},
        {"no items: everything", uiApp, {}, {1, 2, 4, 103}},
        {"form bars read their own buttons", uiFormGUI, {50}, {50}},
        {"form buttons without a filter", uiFormBtn, {}, {50, 51}},
    };
    for (const Case& c : cases) {
        TLocalTable pictures;
        // The action table carries the picture number for each tag, and the kind decides which
        // buttons the rows are read from.
        LoadSql(c.kind, c.tags, actions, pictures);
        EXPECT_EQ(tagsRead(pictures), c.read) << c.what;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pictures in the list boxes

#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/start/frmLogin.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

void addItems(ImageListBox& box, const QList<int>& tags)
{
    for (int tag : tags)
        box.AddItem()->SetTag(tag);
}

QList<QColor> coloursOf(const ImageListBox& box)
{
    QList<QColor> colours;
    for (int i = 0; i < box.ItemCount(); ++i)
        colours << colourOf(box.Item(i)->Picture());
    return colours;
}

TEST_F(AppGUIPicturesTest, EveryItemOfTheListBoxesGetsThePictureOfItsButton)
{
    // PNG, JPEG and BMP are read; bytes that are no picture are skipped
    const QList<std::tuple<int, int, QVariant>> buttons = {
        {1, 393, picture(Qt::red)},
        {2, 394, picture(Qt::green, "JPEG")},
        {4, 391, picture(Qt::blue, "BMP")},
        {5, 392, QByteArray("no picture at all")},
        {6, 303, QVariant()},
    };
    QList<TActionRow> rows;
    for (const auto& [tag, id, bytes] : buttons) {
        addButton(tag, id);
        addPicture(id, bytes);
        rows << TActionRow{tag, "", "", 1, "", id};
    }
    // Tag 7 has a number in the action table but no button and no picture row for 305.
    rows << TActionRow{7, "", "", 1, "", 305}; // a number without a picture row
    TLocalTable actions = MakeActionTable(rows);

    QWidget pager;
    ImageListBox first(&pager), second(&pager);
    // Neither name carries a kind word, so both list boxes are read as section list boxes of the
    // application menu.
    first.setObjectName("APPTAB__BAZA_DANYCH_");
    second.setObjectName("APPTAB__DANE_");
    addItems(first, {1, 2, 1}); // two items of one tag both get its picture
    // Tag 4 is blue. Tag 5 holds bytes that are no picture, tag 6 has no number, tag 7 has no
    // picture row and tag 42 has no action row, so all four end up with no picture.
    addItems(second, {4, 5, 6, 7, 42});
    GetAllImage(&pager, actions);

    // An invalid QColor stands for an item whose picture stayed null.
    const QColor none;
    EXPECT_EQ(coloursOf(first), (QList<QColor>{Qt::red, Qt::green, Qt::red}));
    EXPECT_EQ(coloursOf(second), (QList<QColor>{Qt::blue, none, none, none, none}));

    // a list box on its own: only its items
    ImageListBox alone;
    addItems(alone, {2, 4});
    // GetAllImage also takes the list box itself, not only a parent holding list boxes.
    GetAllImage(&alone, actions);
    EXPECT_EQ(coloursOf(alone), (QList<QColor>{Qt::green, Qt::blue}));
}

TEST_F(AppGUIPicturesTest, APictureKeepsItsPlaceWhenTheStoreHasNoneForTheButton)
{
    addButton(1, 393);
    addPicture(393, picture(Qt::red));
    TLocalTable actions = MakeActionTable({{1, "", "", 1, "", 393}, {11, "Koniec pracy", "", 1, "", 0}});
    ImageListBox box;
    addItems(box, {1, 11});
    // Tag 11 uses number 0, which has no picture row, so the yellow picture set here has to
    // survive the load.
    box.Item(1)->LoadPicture(picture(Qt::yellow));
    GetAllImage(&box, actions);
    EXPECT_EQ(coloursOf(box), (QList<QColor>{Qt::red, Qt::yellow}));
}

TEST_F(AppGUIPicturesTest, BrokenPictureQueryReachesTheCaller)
{
    // Without the picture table the query fails. The db::Error must reach the caller, and no item
    // may have been given a picture by then.
    exec("DROP TABLE APP_IMAGE");
    TLocalTable actions = MakeActionTable({{1, "", "", 1, "", 393}});
    ImageListBox box;
    addItems(box, {1});
    EXPECT_THROW(GetAllImage(&box, actions), db::Error);
    EXPECT_TRUE(box.Item(0)->Picture().isNull());
}

TEST_F(AppGUIPicturesTest, SinglePictureByCaption)
{
    addCaptionPicture("USER_LOGIN_IMAGE", picture(Qt::magenta));
    // A found picture on a list box that is not assigned is expected to grow to the screen's
    // width.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    struct Case {
        const char* what;
        QString caption;
        bool assigned;
        QColor colour; // of the first item
        int itemWidth;
        bool textVisible;
    };
    // assigned true keeps the width of 102 and the visible text. The only case with a resized,
    // text-free item fitted to the 300x200 parent is a found picture with assigned false. A
    // caption that has no picture changes nothing but visibility.
    const QList<Case> cases = {
        {"a prepared list box keeps its look", "USER_LOGIN_IMAGE", true, Qt::magenta, 102, true},
        {"otherwise one screen-sized item without text", "USER_LOGIN_IMAGE", false, Qt::magenta, screen.width(), false},
        {"no such picture: the list box as it was", "BRAK", false, QColor(), 102, true},
        {"a quote in the caption is only a letter", "O'Brien", true, QColor(), 102, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        parent.resize(300, 200);
        ImageListBox box(&parent);
        box.SetItemWidth(102);
        box.AddItem();
        // The box is hidden first so that every case, found or not, can be seen to show it again.
        box.hide();
        LoadImageFromDatabase(c.caption, &box, c.assigned);
        EXPECT_FALSE(box.isHidden());
        ASSERT_EQ(box.ItemCount(), 1);
        EXPECT_EQ(colourOf(box.Item(0)->Picture()), c.colour);
        EXPECT_EQ(box.ItemWidth(), c.itemWidth);
        EXPECT_EQ(box.TextVisible(), c.textVisible);
        // The geometry is checked only on the path where a picture replaced the list box's look.
        if (!c.assigned && c.colour.isValid()) {
            EXPECT_EQ(box.geometry(), parent.rect());
        }
    }
    // Neither the missing caption nor the caption with a quote may raise an error dialog.
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(AppGUIPicturesTest, LoginWindowShowsThePictureOfTheStore)
{
    addCaptionPicture("USER_LOGIN_IMAGE", picture(Qt::cyan));
    // Constructing the login form is enough to load the store's picture into LoginPicture.
    TLoginForm form;
    ASSERT_GE(form.LoginPicture->ItemCount(), 1);
    EXPECT_EQ(colourOf(form.LoginPicture->Item(0)->Picture()), QColor(Qt::cyan));
}

TEST_F(AppGUIPicturesTest, BackgroundPictureOnlyWhenTheUserAsksForIt)
{
    struct Case {
        const char* what;
        QString insert; // the user's row; empty for none
        bool shown;
        QColor colour;
    };
    // The background shows only for flag 1 together with a picture. Flag 0, no flag, no picture or
    // no row at all leave it hidden.
    const QList<Case> cases = {
        {"flag 1 with a picture",
         "INSERT INTO SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, HIDE_EXP_IMAGE_ON_START, "
         "APP_BACKGROUND_IMAGE) VALUES (0, 3, 1, :PICTURE)",
         true, Qt::darkGreen},
        {"flag 0 with a picture",
         "INSERT INTO SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, HIDE_EXP_IMAGE_ON_START, "
         "APP_BACKGROUND_IMAGE) VALUES (0, 3, 0, :PICTURE)",
         false, QColor()},
        {"no flag with a picture",
         "INSERT INTO SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, APP_BACKGROUND_IMAGE) "
         "VALUES (0, 3, :PICTURE)",
         false, QColor()},
        {"flag 1 without a picture",
         "INSERT INTO SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, HIDE_EXP_IMAGE_ON_START) "
         "VALUES (0, 3, 1)",
         false, QColor()},
        {"no row", "", false, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is cleared for each case, so the other user's row below never piles up.
        exec("DELETE FROM SYN_GUI_UZYTKOWNIK");
        if (!c.insert.isEmpty()) {
            QVariantMap params;
            if (c.insert.contains(":PICTURE"))
                params["PICTURE"] = picture(Qt::darkGreen);
            testsupport::runSql(users, c.insert, params);
        }
        // another user's picture is never this user's
        testsupport::runSql(users,
                            "INSERT INTO SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, HIDE_EXP_IMAGE_ON_START, "
                            "APP_BACKGROUND_IMAGE) VALUES (0, 4, 1, :PICTURE)",
                            {{"PICTURE", picture(Qt::red)}});
        QWidget window;
        ImageListBox background(&window);
        // The window is shown so that isVisible, which depends on every ancestor being visible,
        // reflects the background's own state.
        window.show();
        LoadUserImageBackground(3, &background);
        EXPECT_EQ(background.isVisible(), c.shown);
        if (c.shown) {
            ASSERT_EQ(background.ItemCount(), 1);
            EXPECT_EQ(colourOf(background.Item(0)->Picture()), c.colour);
            EXPECT_TRUE(background.Transparent());
        }
    }
}

} // namespace
