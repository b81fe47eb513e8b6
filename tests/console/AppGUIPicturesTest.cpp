/*
 * Checks which picture rows LoadSql reads for each kind of screen element and list of item tags.
 * Buttons, pictures and an action table are set up once, and each case runs a fresh query and
 * compares the sorted tags of its rows.
 */
#include "console/core/AppGUI.h"

#include "ActionTableFixture.h"
#include "PicturesFixture.h"

#include <algorithm>

namespace {

// the tags of the query's rows, sorted
QList<int> tagsRead(db::Query& q)
{
    QList<int> tags;
    while (q.next())
        tags << q.value("ITEM_TAG").toInt();
    // Sorting makes the comparison independent of the order the query returns rows in.
    std::sort(tags.begin(), tags.end());
    return tags;
}

TEST_F(AppGUIPicturesTest, QueryReadsThePicturesOfTheButtonsOnScreenOrAllOfThem)
{
    // Tags 2 and 103 share picture 394, tag 11 has picture 0 and tag 20 none, and no picture row
    // exists for either of the last two.
    for (const auto& [tag, id] : QList<QPair<int, QVariant>>{{1, 393}, {2, 394}, {103, 394}, {4, 391}, {11, 0}})
        addButton(tag, id);
    addButton(20, QVariant());
    for (int id : {393, 394, 391, 390})
        addPicture(id, picture(Qt::red));
    // Buttons 50 and 51 belong to the form, 51 sharing picture 393 with tag 1, yet no
    // screen-element case returns them.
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
        auto q = LoadSql(c.kind, c.tags, actions);
        EXPECT_EQ(tagsRead(*q), c.read) << c.what;
    }
}

} // namespace
