/*
 * Turns component names and stored integer codes into UI kinds, shapes and Polish labels, and
 * keeps the per-user look record. UserGUIColumns lists that record's columns with a new-user value
 * and a fill-if-empty value. LoadUserGUISettings gives the local table T_USER_GUI's layout, copies
 * in the user's rows, writes defaults when there are none and then fills every remaining null. The
 * file also reads a button's caption, hint and enable flag from the action table. It builds
 * picture queries filtered by the buttons' image ids and reads stored images.
 */
#include "console/core/menu/AppGUI.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"

#include <QStringList>

#include <stdexcept>

TItemGraphicElementType GetItemGraphicElementType(const QString& ComponentName)
{
    // Upper-cased, so the match ignores case; tests run in order and the first match wins. A name
    // containing both "EXPMENU" and "APPMENU" gives uiExp, and an unmatched name gives uiApp, the
    // same as APPMENU.
    const QString name = ComponentName.toUpper();
    if (name.contains(QLatin1String("EXPMENU")))
        return uiExp;
    if (name.contains(QLatin1String("APPMENU")))
        return uiApp;
    if (name.contains(QLatin1String("GUIMAGE")))
        return uiGUImage;
    if (name.contains(QLatin1String("FORMGUI")))
        return uiFormGUI;
    if (name.contains(QLatin1String("FORMBTN")))
        return uiFormBtn;
    return uiApp;
}

// ---------------------------------------------------------------------------------------------
// Value codes

TAlign SetAlignType(int Align)
{
    // Any code outside alNone..alCustom, e.g. -1, becomes alNone.
    return Align >= alNone && Align <= alCustom ? static_cast<TAlign>(Align) : alNone;
}

TNavigatorShape GetNavigatorButtonType(int Value)
{
    // 0 rect, 2 round rect; every other code, including 1, gives nsRounded.
    switch (Value) {
    case 0:
        return nsRect;
    case 2:
        return nsRoundRect;
    default:
        return nsRounded;
    }
}

void GetImageAlignText(int Value, QString& Label)
{
    // 0 and 6 share the default label. Any other code leaves Label as the caller passed it, as in
    // the two label functions below.
    switch (Value) {
    case 0:
    case 6:
        Label = QStringLiteral("Pozycja domyślna");
        break;
    case 1:
        Label = QStringLiteral("Do górnej krawędzi");
        break;
    case 2:
        Label = QStringLiteral("Do dolnej krawędzi");
        break;
    case 3:
        Label = QStringLiteral("Do lewej krawędzi");
        break;
    case 4:
        Label = QStringLiteral("Do prawej krawędzi");
        break;
    case 5:
        Label = QStringLiteral("Centralnie na przycisku");
        break;
    default:
        break;
    }
}

void SetButtonNaviType(int Value, QString& Label)
{
    // Codes other than 0, 1 and 2 leave Label unchanged.
    switch (Value) {
    case 0:
        Label = QStringLiteral("Prostokątne przyciski");
        break;
    case 1:
        Label = QStringLiteral("Okrągłe przyciski");
        break;
    case 2:
        Label = QStringLiteral("Zaokrąglone przyciski");
        break;
    default:
        break;
    }
}

void GetExtMenuAlign(int Value, QString& Label)
{
    // Codes other than 0 to 4 leave Label unchanged.
    switch (Value) {
    case 0:
        Label = QStringLiteral("GUI MENU - domyślnie");
        break;
    case 1:
        Label = QStringLiteral("Do lewej krawędzi ekranu");
        break;
    case 2:
        Label = QStringLiteral("Do prawej krawędzi ekranu");
        break;
    case 3:
        Label = QStringLiteral("Do górnej krawędzi ekranu");
        break;
    case 4:
        Label = QStringLiteral("Do dolnej krawędzi ekranu");
        break;
    default:
        break;
    }
}

bool IsYes(const QVariant& Value)
{
    bool ok = false;
    // && evaluates toInt first, so ok is set before it is read. Int 1 and text "1" give true,
    // while null, 0 and text "x" give false.
    return !Value.isNull() && Value.toInt(&ok) == 1 && ok;
}

// ---------------------------------------------------------------------------------------------
// The look record

std::span<const TUserGUIColumn> UserGUIColumns()
{
    using G = TUserGUIGroup;
    // A null value means "none": writeGroup skips a null new-user value, and
    // ValidSettingsUserGraphicInterface skips a null fill value.
    const QVariant none;
    // Wraps text as a QString variant, so colours and styles such as "0" are stored as text,
    // unlike numeric values such as font size 8.
    const auto t = [](const char* text) { return QVariant(QString::fromUtf8(text)); };
    // Static, so the list is built once on first call and the span stays valid.
    // BUTTON_STATE_IS_NOT_ACCESS belongs to ugExpand, so it is written with the expand defaults
    // even though it sits among the ugOther rows.
    static const TUserGUIColumn columns[] = {
        {QStringLiteral("KLUCZ"), G::ugKey, none, none},
        {QStringLiteral("UZYTKOWNIK"), G::ugKey, none, none},
        {QStringLiteral("ITEM_APP_MENU_FONT_SIZE"), G::ugApplication, 8, 8},
        {QStringLiteral("ITEM_APP_MENU_FONT_COLOR"), G::ugApplication, t("0"), t("0")},
        {QStringLiteral("ITEM_APP_MENU_FONT_STYLE"), G::ugApplication, t("0"), t("0")},
        {QStringLiteral("ITEM_APP_MENU_FONT_NAME"), G::ugApplication, t("Veranda"), t("Veranda")},
        {QStringLiteral("ITEM_APP_MENU_BUTTON_TEXT_WIDTH"), G::ugApplication, 90, 90},
        {QStringLiteral("ITEM_APP_BUTTON_TEXT_POSITION"), G::ugApplication, none, none},
        {QStringLiteral("ITEM_APP_BUTTON_TEXT_VISIBLE"), G::ugApplication, 1, 1},
        {QStringLiteral("ITEM_APP_BUTTON_TEXT_ALING"), G::ugApplication, 2, 2},
        {QStringLiteral("ITEM_APP_MENU_BUTTON_HEIGTH"), G::ugApplication, 35, 35},
        {QStringLiteral("ITEM_APP_MENU_BUTTON_WIDTH"), G::ugApplication, 75, 75},
        {QStringLiteral("APP_MENU_HEADER_VISIBLE"), G::ugApplication, 0, 0},
        {QStringLiteral("APP_MENU_HEADER_HEIGTH"), G::ugApplication, 25, 25},
        {QStringLiteral("APP_MENU_HEADER_BOTTON_HEIGTH"), G::ugApplication, 20, 20},
        {QStringLiteral("APP_MENU_HEADER_NAVI_TYPE"), G::ugApplication, none, none},
        {QStringLiteral("APP_MENU_FOOTER_VISIBLE"), G::ugApplication, 1, 1},
        {QStringLiteral("APP_MENU_FOOTER_HEIGTH"), G::ugApplication, 25, 25},
        {QStringLiteral("APP_MENU_FOOTER_BOTTON_HEIGTH"), G::ugApplication, 20, 20},
        {QStringLiteral("APP_MENU_FOOTER_NAVI_TYPE"), G::ugApplication, 1, 1},
        {QStringLiteral("APP_MENU_START_PAGE"), G::ugApplication, 0, 0},
        {QStringLiteral("APP_MENU_POSITION"), G::ugApplication, 0, 0},
        {QStringLiteral("IMAGE_APP_MENU_ALING"), G::ugApplication, 1, 1},
        {QStringLiteral("ITEM_EXP_MENU_FONT_SIZE"), G::ugExpand, 8, 8},
        {QStringLiteral("ITEM_EXP_MENU_FONT_COLOR"), G::ugExpand, t("0"), t("0")},
        {QStringLiteral("ITEM_EXP_MENU_FONT_STYLE"), G::ugExpand, t("0"), t("0")},
        {QStringLiteral("ITEM_EXP_MENU_FONT_NAME"), G::ugExpand, t("Tahoma"), t("Tahoma")},
        {QStringLiteral("ITEM_EXP_BUTTON_TEXT_POSITION"), G::ugExpand, 0, 0},
        {QStringLiteral("ITEM_EXP_MENU_BUTTON_TEXT_WIDTH"), G::ugExpand, 100, 100},
        {QStringLiteral("ITEM_EXP_BUTTON_TEXT_VISIBLE"), G::ugExpand, 1, 1},
        {QStringLiteral("ITEM_EXP_BUTTON_TEXT_ALING"), G::ugExpand, 2, 2},
        {QStringLiteral("IMAGE_EXP_ALING"), G::ugExpand, 1, 1},
        {QStringLiteral("ITEM_EXP_MENU_BUTTON_HEIGTH"), G::ugExpand, 80, 80},
        {QStringLiteral("ITEM_EXP_MENU_BUTTON_WIDTH"), G::ugExpand, 95, 95},
        {QStringLiteral("EXP_MENU_HEADER_VISIBLE"), G::ugExpand, 0, 0},
        {QStringLiteral("EXP_MENU_HEADER_HEIGTH"), G::ugExpand, 25, 25},
        {QStringLiteral("EXP_MENU_HEADER_BOTTON_HEIGTH"), G::ugExpand, 20, 20},
        {QStringLiteral("EXP_MENU_HEADER_NAVI_TYPE"), G::ugExpand, 1, 1},
        {QStringLiteral("EXP_MENU_POSITION"), G::ugExpand, 0, 0},
        {QStringLiteral("EXP_MENU_FOOTER_VISIBLE"), G::ugExpand, 0, 0},
        {QStringLiteral("EXP_MENU_FOOTER_HEIGTH"), G::ugExpand, 25, 25},
        {QStringLiteral("EXP_MENU_FOOTER_BOTTON_HEIGTH"), G::ugExpand, 20, 20},
        {QStringLiteral("EXP_MENU_FOOTER_NAVI_TYPE"), G::ugExpand, 1, 1},
        {QStringLiteral("PRIV_MENU_LEFT"), G::ugOther, none, 150},
        {QStringLiteral("PRIV_MENU_TOP"), G::ugOther, none, 350},
        {QStringLiteral("PRIV_MENU_HEIGTH"), G::ugOther, none, 100},
        {QStringLiteral("PRIV_MENU_WIDTH"), G::ugOther, none, 200},
        {QStringLiteral("PRIV_MENU_WINDOWS_STATE"), G::ugOther, none, 0},
        {QStringLiteral("PRIV_MENU_VISIBLE_ON_START"), G::ugOther, none, 1},
        {QStringLiteral("BUTTON_STATE_IS_NOT_ACCESS"), G::ugExpand, 1, 1},
        {QStringLiteral("SECTION_HIDE_IS_EMPTY"), G::ugOther, none, none},
        {QStringLiteral("HIDE_APP_MENU_ON_START"), G::ugOther, none, none},
        {QStringLiteral("APP_BACKGROUND_IMAGE"), G::ugOther, none, none},
        {QStringLiteral("HIDE_EXP_IMAGE_ON_START"), G::ugOther, none, none},
    };
    return columns;
}

namespace {

// a column the copy lacks is left out: the row is still usable for what it has
void setIfPresent(TLocalTable& local, const QString& column, const QVariant& value)
{
    // A column missing from the local copy gives ColumnIndex below 0 and is skipped.
    if (local.ColumnIndex(column) >= 0)
        local.SetFieldValue(column, value);
}

// edit mode, the work, then post and edit mode again whatever the work did
template <typename Work>
void inEdit(TLocalTable& local, Work work)
{
    // Whether the work succeeds or throws, the record is posted and put back in edit mode, so
    // values set before a failure are kept and later writes need no Edit call.
    local.Edit();
    try {
        work();
    } catch (...) {
        local.Post();
        local.Edit();
        throw;
    }
    local.Post();
    local.Edit();
}

void writeGroup(TLocalTable& local, TUserGUIGroup group)
{
    // Only the given group's non-null new-user values are written; the key and ugOther columns
    // never pass through here.
    for (const TUserGUIColumn& c : UserGUIColumns())
        if (c.Group == group && !c.NewUser.isNull())
            setIfPresent(local, c.Name, c.NewUser);
}

} // namespace

void SetDefaultApplicationGUISettings(int UserIDLogin, TLocalTable& local, TLocalTable*)
{
    inEdit(local, [&] {
        // KLUCZ is one more than the row count, e.g. 3 when the table holds 2 rows.
        setIfPresent(local, QStringLiteral("KLUCZ"), local.RecordCount() + 1);
        setIfPresent(local, QStringLiteral("UZYTKOWNIK"), UserIDLogin);
        writeGroup(local, TUserGUIGroup::ugApplication);
    });
}

void SetDefaultExpandGUISettings(int, TLocalTable& local, TLocalTable*)
{
    // The user id is not used; only the expand group's defaults are written.
    inEdit(local, [&] { writeGroup(local, TUserGUIGroup::ugExpand); });
}

void SetDefaultGUISettings(int UserIDLogin, TLocalTable& local, TLocalTable* LocalActionTable)
{
    // Application defaults first, then expand defaults; both the normal and the throwing path end
    // with the table in edit mode.
    try {
        SetDefaultApplicationGUISettings(UserIDLogin, local, LocalActionTable);
        SetDefaultExpandGUISettings(UserIDLogin, local, LocalActionTable);
    } catch (...) {
        local.Edit();
        throw;
    }
    local.Edit();
}

void ValidSettingsUserGraphicInterface(TLocalTable& local)
{
    inEdit(local, [&] {
        // KLUCZ is set again to row count + 1 on every validation. Only columns present and still
        // null get their fill value, so a stored 0 is kept.
        setIfPresent(local, QStringLiteral("KLUCZ"), local.RecordCount() + 1);
        for (const TUserGUIColumn& c : UserGUIColumns())
            if (!c.IfEmpty.isNull() && local.ColumnIndex(c.Name) >= 0 && local.FieldByName(c.Name).isNull())
                local.SetFieldValue(c.Name, c.IfEmpty);
    });
}

void LoadUserGUISettings(int UserIDLogin, TLocalTable& local)
{
    // Without a data module nothing is touched and a logic_error is raised.
    if (!Core().DM)
        throw std::logic_error("no data module");
    // The layout comes first so that the copy and the later setIfPresent calls see T_USER_GUI's
    // columns.
    GetLocalTableFieldsDefinition(Core().DM->T_USER_GUI, local);
    WithUsersTransaction([&](db::Transaction& Users) {
        // Copies the rows of T_USER_GUI whose UZYTKOWNIK equals this user.
        CopyMasterTable(local, Core().DM->T_USER_GUI.TableName, QStringLiteral("UZYTKOWNIK"), UserIDLogin, true, Users);
    });
    // A user with no stored row gets the defaults; in both cases the fill pass below closes any
    // remaining gaps.
    if (local.RecordCount() == 0)
        SetDefaultGUISettings(UserIDLogin, local);
    ValidSettingsUserGraphicInterface(local);
}

bool SetGUIBottonCaptionHint(QString& caption, QString& hint, bool& ItemEnable, TLocalTable& LocalActionTable,
                             int currentTag)
{
    // The Enable guard re-enables controls on every way out, including a throw.
    LocalActionTable.DisableControls();
    struct Enable {
        TLocalTable& t;
        ~Enable() { t.EnableControls(); }
    } enable{LocalActionTable};
    // a record left in edit mode is posted first, as a move of the cursor does: otherwise the
    // fields read below would be the edited record's, whichever row was found
    if (LocalActionTable.State() == dsEdit || LocalActionTable.State() == dsInsert)
        LocalActionTable.Post();
    // Tag not found: false, with caption, hint and ItemEnable left as passed.
    if (!LocalActionTable.Locate({QStringLiteral("ITEM_TAG")}, {currentTag}))
        return false;
    caption = LocalActionTable.FieldByName(QStringLiteral("ITEM_CAPTION")).toString();
    const QString hotKey = LocalActionTable.FieldByName(QStringLiteral("ITEM_HOT_KEY")).toString();
    hint = LocalActionTable.FieldByName(QStringLiteral("ITEM_HINT")).toString();
    // Example: hint "Logi danych" with hot key "F5" becomes "Logi danych [F5]"; an empty hot key
    // adds nothing.
    if (!hotKey.isEmpty())
        hint += QStringLiteral(" [") + hotKey + QLatin1Char(']');
    const QVariant visible = LocalActionTable.FieldByName(QStringLiteral("ITEM_VISIBLE"));
    // Only 0 or 1 sets ItemEnable true; any other value, or null, leaves it as the caller passed
    // it, never false.
    if (!visible.isNull() && (visible.toInt() == 0 || visible.toInt() == 1))
        ItemEnable = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Button pictures

QString SetSqlExpression(const QList<int>& Tags, TLocalTable& LocalActionTable)
{
    QStringList numbers;
    const int tagColumn = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_TAG"));
    const int imageColumn = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_IMAGE_ID"));
    // When either column is missing, the empty result leaves the query unfiltered, so every joined
    // picture is read.
    if (tagColumn < 0 || imageColumn < 0)
        return QString();
    for (int tag : Tags) {
        const int row = LocalActionTable.Find({QStringLiteral("ITEM_TAG")}, {tag});
        // Tags with no row in the table are skipped, not counted as missing numbers.
        if (row < 0)
            continue;
        bool ok = false;
        const QVariant id = LocalActionTable.Value(row, imageColumn);
        // A null id leaves ok false, so the empty string below applies to it too.
        const int number = id.isNull() ? 0 : id.toInt(&ok);
        // a button without a picture number: every joined picture is read
        if (!ok)
            return QString();
        numbers << QString::number(number);
    }
    if (numbers.isEmpty())
        return QString();
    // Example: tags {6, 7} with image ids 303 and 304 give " and a.ITEM_IMAGE_ID in (303,304)";
    // with no tag found, the empty string above leaves the query unfiltered.
    return QStringLiteral(" and a.ITEM_IMAGE_ID in (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
}

void LoadSql(TItemGraphicElementType Kind, const QList<int>& Tags, TLocalTable& LocalActionTable, TLocalTable& Pictures)
{
    // Form kinds read SYN_FORM_MAIN_ACTION and all others read SYN_GUI_IMAGE, but the filter's ids
    // always come from LocalActionTable.
    const bool formButtons = Kind == uiFormGUI || Kind == uiFormBtn;
    QString sql = QStringLiteral("select a.ITEM_TAG, b.ITEM_IMAGE, a.ITEM_IMAGE_ID\n");
    sql += formButtons ? QStringLiteral("from SYN_FORM_MAIN_ACTION a, APP_IMAGE b\n")
                       : QStringLiteral("from SYN_GUI_IMAGE a, APP_IMAGE b\n");
    // The join condition comes last, so the filter's leading " and" joins it directly.
    sql += QStringLiteral("where a.ITEM_IMAGE_ID=b.IMAGE_ID");
    sql += SetSqlExpression(Tags, LocalActionTable);
    WithUsersTransaction([&](db::Transaction& Users) {
        db::Query query(Users, sql);
        query.execute();
        // Copied inside the transaction, while the query is still open.
        CopyData(Pictures, query);
    });
}

std::optional<QByteArray> AppImageBytes(const QString& Caption)
{
    return WithUsersTransaction([&](db::Transaction& Users) -> std::optional<QByteArray> {
        db::Query q(Users, QStringLiteral("select APP_IMAGE\nfrom  APP_IMAGE\nwhere ITEM_CAPTION = :ITEM_CAPTION"));
        q.setParam(QStringLiteral("ITEM_CAPTION"), Caption);
        q.execute();
        // Only the first matching row is read; no row gives nullopt. A row whose picture is null
        // gives an empty byte array rather than nullopt.
        if (!q.next())
            return std::nullopt;
        return q.value(0).toByteArray();
    });
}

std::optional<QByteArray> UserBackgroundImage(int UserLogin)
{
    return WithUsersTransaction([&](db::Transaction& Users) -> std::optional<QByteArray> {
        db::Query q(Users, QStringLiteral("select APP_BACKGROUND_IMAGE, HIDE_EXP_IMAGE_ON_START\n"
                                          "from  SYN_GUI_UZYTKOWNIK\nwhere UZYTKOWNIK = :UZYTKOWNIK"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q.execute();
        // nullopt when the user has no row, when HIDE_EXP_IMAGE_ON_START is not 1 by IsYes, or
        // when no picture is stored; the picture comes back only when the flag says yes.
        if (!q.next() || !IsYes(q.value(1)) || q.value(0).isNull())
            return std::nullopt;
        return q.value(0).toByteArray();
    });
}

// clang-format off
const std::array<const char*, 86> APP_HOT_KEY = {
    "F1", "ALT+F1", "CTRL+F1",
    "F2", "ALT+F2", "CTRL+F2",
    "F3", "ALT+F3", "CTRL+F3",
    "F4", "ALT+F4", "CTRL+F4",
    "F5", "ALT+F5", "CTRL+F5",
    "F6", "ALT+F6", "CTRL+F6",
    "F7", "ALT+F7", "CTRL+F7",
    "F8", "ALT+F8", "CTRL+F8",
    "F9", "ALT+F9", "CTRL+F9",
    "F10", "ALT+F10", "CTRL+F10",
    "F11", "ALT+F11", "CTRL+F11",
    "F12", "ALT+F12", "CTRL+F12",
    "ALT+A", "CTRL+A", "ALT+B", "CTRL+B", "ALT+C", "CTRL+C", "ALT+D", "CTRL+D", "ALT+E", "CTRL+E",
    "ALT+F", "CTRL+F", "ALT+G", "CTRL+G", "ALT+H", "CTRL+H", "ALT+I", "CTRL+I", "ALT+J", "CTRL+J",
    "ALT+K", "CTRL+K", "ALT+L", "CTRL+L", "ALT+M", "CTRL+M", "ALT+N", "CTRL+N", "ALT+O", "CTRL+O",
    "ALT+P", "CTRL+P", "ALT+R", "CTRL+R", "ALT+S", "CTRL+S", "ALT+T", "CTRL+T", "ALT+U", "CTRL+U",
    "ALT+V", "CTRL+V", "ALT+W", "CTRL+W", "ALT+X", "CTRL+X", "ALT+Y", "CTRL+Y", "ALT+Z", "CTRL+Z",
};
// clang-format on
