/*
 * Backs the interface settings dialog with data alone, without widgets. Static tables describe the
 * pages, their fields and the spin limits. Helpers turn a stored column value into a list index or
 * colour and back. The popup page reads its record into a TPopupControls struct and writes it back
 * with the same index offsets. LoadUserGUISettingsData fills the six TLocalTable copies in
 * TUserGUISettingsData, and the dialog edits them. CommitUserGUISettingsData then posts them, and
 * SaveUserGUISettingsData upserts four of them in one users' transaction, trying again on a lock
 * conflict. The copies are shared state, so loading has to come before any commit or save.
 */
#include "console/core/menu/UserGUISettnigs.h"

#include "common/MiscTools.h"
#include "console/core/bars/FormGUI.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/menu/AppGUI.h"
#include "console/core/popup/PopupLook.h"
#include "console/core/run/ViewerSettings.h"

#include <QHash>

#include <exception>

namespace {

// Column names shared by the look tables. The owner's user code is the upsert match key. The local
// record number is left out of the upsert and is filled in by numberOnPost.
const QString kUser = QStringLiteral("UZYTKOWNIK");
const QString kKey = QStringLiteral("KLUCZ");

// Gives the decimal text of every whole number from From to To, both included; for example 6, 12
// gives the seven texts "6" to "12". The list is empty when From > To.
QStringList numbers(int From, int To)
{
    QStringList out;
    for (int i = From; i <= To; ++i)
        out << QString::number(i);
    return out;
}

// the stored value as a whole number; nullopt for NULL, an empty text or no number
std::optional<int> storedInt(const QVariant& Stored)
{
    if (Stored.isNull())
        return std::nullopt;
    bool ok = false;
    // The text is trimmed first, so a stored " 8 " and a numeric 8 both give 8. "8.5" or "abc"
    // fail toInt and give nullopt.
    const int v = Stored.toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// Turns a stored number into a zero-based list index by subtracting Offset, and keeps it only
// inside [0, Count). Anything else, null included, gives -1. Example: font size "8" with Offset 6
// and Count 7 gives 2, while "13" gives 7, which is outside, so -1.
int indexInRange(const QVariant& Stored, int Offset, int Count)
{
    const auto v = storedInt(Stored);
    if (!v)
        return -1;
    const int i = *v - Offset;
    return i >= 0 && i < Count ? i : -1;
}

// Returns the column value as an int, or Fallback when the column is null, blank or not a number.
int intOr(const TLocalTable& T, const QString& Column, int Fallback)
{
    return storedInt(T.FieldByName(Column)).value_or(Fallback);
}

// a look record posted without KLUCZ gets a local number
void numberOnPost(TLocalTable& Table)
{
    // This assigns the table's BeforePost handler, so it has to run before any load that posts
    // records. KLUCZ is set to RecordCount() + 1 only when the table has a KLUCZ column and the
    // record's KLUCZ is null; that gives 1 for the first record of an empty table. A record that
    // already has a KLUCZ keeps it.
    Table.Events().BeforePost = [](TLocalTable& T) {
        if (T.ColumnIndex(kKey) >= 0 && T.FieldByName(kKey).isNull())
            T.SetFieldValue(kKey, T.RecordCount() + 1);
    };
}

void editRecord(TLocalTable& T)
{
    // Only a browsing table is switched to editing; a record already being inserted or edited
    // stays in that state.
    if (T.State() == dsBrowse)
        T.Edit();
}

} // namespace

// ---- fields and their values

QStringList SettingChoices(TSettingKind Kind)
{
    // The list order is the stored value: entry i is stored as i. FontSize is the exception, where
    // entry i is the size i + 6 (see SettingChoiceValue).
    switch (Kind) {
    case TSettingKind::YesNo:
        return {QStringLiteral("NIE"), QStringLiteral("TAK")};
    case TSettingKind::NaviType:
        return {QStringLiteral("Prostokątne przyciski"), QStringLiteral("Okrągłe przyciski"),
                QStringLiteral("Zaokrąglone przyciski")};
    // Seven entries, so stored positions 0 to 6 all show a text; the first and last entries share
    // one caption.
    case TSettingKind::Position:
        return {QStringLiteral("Pozycja domyślna"),   QStringLiteral("Do górnej krawędzi"),
                QStringLiteral("Do dolnej krawędzi"), QStringLiteral("Do lewej krawędzi"),
                QStringLiteral("Do prawej krawędzi"), QStringLiteral("Centralnie na przycisku"),
                QStringLiteral("Pozycja domyślna")};
    case TSettingKind::FormPosition:
        return {QStringLiteral("Do lewej krawędzi ekranu"), QStringLiteral("Do prawej krawędzi ekranu"),
                QStringLiteral("Do górnej krawędzi ekranu"), QStringLiteral("Do dolnej krawędzi ekranu")};
    case TSettingKind::FontStyle:
        return {QStringLiteral("Normalna"), QStringLiteral("Normalna pogrubiona"), QStringLiteral("Pochylona"),
                QStringLiteral("Pochylona pogrubiona")};
    case TSettingKind::FontSize:
        return numbers(6, 12);
    default:
        return {};
    }
}

// Returns the list row a combo box shows for a stored value. It returns -1 for kinds with no list
// (FontName, FontColor, Number) and for values outside the list.
int SettingChoiceIndex(TSettingKind Kind, const QVariant& Stored)
{
    switch (Kind) {
    // A blank style reads as the first entry. A number counts from 0, so "3" gives 3 and "4" gives
    // -1.
    case TSettingKind::FontStyle:
        if (Stored.isNull() || Stored.toString().trimmed().isEmpty())
            return 0;
        return indexInRange(Stored, 0, 4);
    case TSettingKind::FontSize:
        // Sizes 6 to 12 map to 0 to 6. Unlike the other list kinds, a null or blank size gives -1,
        // not 0.
        return indexInRange(Stored, 6, 7);
    case TSettingKind::YesNo:
    case TSettingKind::NaviType:
    case TSettingKind::Position:
    case TSettingKind::FormPosition:
        // the menu reads an empty value as 0: the entry shown is the one in use
        if (Stored.isNull() || Stored.toString().trimmed().isEmpty())
            return 0;
        // The upper bound is the length of the list itself: 2 for YesNo, 3 for NaviType, 7 for
        // Position and 4 for FormPosition.
        return indexInRange(Stored, 0, int(SettingChoices(Kind).size()));
    default:
        return -1;
    }
}

// The inverse of SettingChoiceIndex. An index outside the kind's list gives a null QVariant; that
// includes -1 and any index for a kind with no list, whose list is empty. Example: FontSize index
// 2 stores 8, and YesNo index 1 stores 1.
QVariant SettingChoiceValue(TSettingKind Kind, int Index)
{
    const int count = int(SettingChoices(Kind).size());
    if (Index < 0 || Index >= count)
        return {};
    return Kind == TSettingKind::FontSize ? Index + 6 : Index;
}

std::optional<TSpinLimits> SettingSpinLimits(const QString& Column)
{
    // Built once, on the first call. Each entry is {Min, Max, Step}; for example, header heights
    // run from 15 to 50 in steps of 2.
    static const QHash<QString, TSpinLimits> limits = [] {
        QHash<QString, TSpinLimits> h;
        for (const char* c : {"APP_MENU_HEADER_HEIGTH", "APP_MENU_FOOTER_HEIGTH", "HEADER_FRM_HEIGTH",
                              "FOOTER_FRM_HEIGTH", "FOOTER_FRM_BOTTON_HEIGTH"})
            h.insert(QString::fromLatin1(c), {15, 50, 2});
        for (const char* c :
             {"APP_MENU_HEADER_BOTTON_HEIGTH", "APP_MENU_FOOTER_BOTTON_HEIGTH", "HEADER_FRM_BOTTON_HEIGTH"})
            h.insert(QString::fromLatin1(c), {15, 45, 2});
        h.insert(QStringLiteral("ITEM_APP_MENU_BUTTON_HEIGTH"), {30, 255, 5});
        h.insert(QStringLiteral("ITEM_APP_MENU_BUTTON_WIDTH"), {35, 305, 5});
        for (const char* c : {"ITEM_FRM_BUTTON_HEIGTH", "VIEW_BUTTON_HEIGHT"})
            h.insert(QString::fromLatin1(c), {28, 256, 5});
        for (const char* c : {"ITEM_FRM_BUTTON_WIDTH", "VIEW_BUTTON_WIDTH"})
            h.insert(QString::fromLatin1(c), {30, 305, 5});
        for (const char* c :
             {"ITEM_APP_MENU_BUTTON_TEXT_WIDTH", "ITEM_FRM_BUTTON_TEXT_WIDTH", "VIEW_BUTTON_TEXT_WIDTH"})
            h.insert(QString::fromLatin1(c), {25, 300, 5});
        return h;
    }();
    // The lookup uppercases the name, so a lowercase column name finds the same limits. A column
    // that is not listed gives nullopt.
    const auto it = limits.constFind(Column.toUpper());
    if (it == limits.constEnd())
        return std::nullopt;
    return *it;
}

// ---- pages

const QList<TSettingPage>& SettingPages()
{
    using K = TSettingKind;
    using R = TSettingRecord;
    // Built once, on the first call, and returned by reference to a static, so the list lives for
    // the whole program. Each page's Name has to contain the marker that PreviewGroupOfPage looks
    // for.
    static const QList<TSettingPage> pages = [] {
        const QString app = QStringLiteral("MENU GŁÓWNE");
        const QString popup = QStringLiteral("MENU PODRĘCZNE");
        const QString form = QStringLiteral("MENU KARTOTEK");
        const QString view = QStringLiteral("MENU BAZ DANYCH");
        const QString header = QStringLiteral("NAGŁÓWEK");
        const QString buttons = QStringLiteral("PRZYCISKI");
        const QString text = QStringLiteral("TEKST");
        const QString footer = QStringLiteral("STOPKA");
        const QString visible = QStringLiteral("Wyświetlać nagłówek");
        const QString navi = QStringLiteral("Rodzaj przycisków nawigacji");
        const QString naviHeight = QStringLiteral("Wysokość przycisków nawigacji");
        const QString picturePos = QStringLiteral("Pozycja obrazka na przycisku");
        const QString textPos = QStringLiteral("Pozycja tekstu na przycisku");
        const QString textVisible = QStringLiteral("Wyświetlać tekst na przycisku");
        const QString noAccess = QStringLiteral("Pokazuj przyciski bez uprawnień");
        const QString height = QStringLiteral("Wysokość przycisku");
        const QString width = QStringLiteral("Szerokość przycisku");
        const QString fontName = QStringLiteral("Nazwa czcionki");
        const QString fontStyle = QStringLiteral("Styl czcionki");
        const QString fontColor = QStringLiteral("Kolor czcionki");
        const QString fontSize = QStringLiteral("Rozmiar czcionki");
        const QString textWidth = QStringLiteral("Szerokość tekstu");
        const QString footerVisible = QStringLiteral("Wyświetlać stopkę");
        // The captions above are shared by several pages. Only the popup entry has empty Fields
        // and Previews.
        return QList<TSettingPage>{
            {app,
             header,
             "pgAPPHeader",
             "USTAWIENIA NAGŁÓWKA DLA MENU GŁÓWNEGO",
             R::App,
             {{"APP_MENU_HEADER_VISIBLE", K::YesNo, visible},
              {"APP_MENU_HEADER_NAVI_TYPE", K::NaviType, navi},
              {"HIDE_APP_MENU_ON_START", K::YesNo, QStringLiteral("Ukryj menu przy starcie")},
              {"APP_MENU_HEADER_HEIGTH", K::Number, QStringLiteral("Wysokość nagłówka")},
              {"APP_MENU_HEADER_BOTTON_HEIGTH", K::Number, naviHeight}},
             {"AppTabHeader"}},
            {app,
             buttons,
             "pgAPPButtons",
             "USTAWIENIA PRZYCISKÓW DLA MENU GŁÓWNEGO",
             R::App,
             {{"IMAGE_APP_MENU_ALING", K::Position, picturePos},
              {"ITEM_APP_BUTTON_TEXT_ALING", K::Position, textPos},
              {"ITEM_APP_BUTTON_TEXT_VISIBLE", K::YesNo, textVisible},
              {"BUTTON_STATE_IS_NOT_ACCESS", K::YesNo, noAccess},
              {"ITEM_APP_MENU_BUTTON_HEIGTH", K::Number, height},
              {"ITEM_APP_MENU_BUTTON_WIDTH", K::Number, width}},
             {"AppTabButton"}},
            {app,
             text,
             "pgAPPText",
             "USTAWIENIA TEKSTÓW DLA MENU GŁÓWNEGO",
             R::App,
             {{"ITEM_APP_MENU_FONT_NAME", K::FontName, fontName},
              {"ITEM_APP_MENU_FONT_STYLE", K::FontStyle, fontStyle},
              {"ITEM_APP_MENU_FONT_COLOR", K::FontColor, fontColor},
              {"ITEM_APP_MENU_FONT_SIZE", K::FontSize, fontSize},
              {"ITEM_APP_MENU_BUTTON_TEXT_WIDTH", K::Number, textWidth}},
             {"AppTabText"}},
            {app,
             footer,
             "pgAPPFooter",
             "USTAWIENIA STOPKI DLA MENU GŁÓWNEGO",
             R::App,
             {{"APP_MENU_FOOTER_VISIBLE", K::YesNo, footerVisible},
              {"APP_MENU_FOOTER_NAVI_TYPE", K::NaviType, navi},
              {"APP_MENU_FOOTER_HEIGTH", K::Number, QStringLiteral("Wysokość stopki")},
              {"APP_MENU_FOOTER_BOTTON_HEIGTH", K::Number, naviHeight}},
             {"AppTabFooter"}},
            {popup, QStringLiteral("KONFIGURACJA"), "pgPOPUPSettings", "USTAWIENIA MENU PODRĘCZNEGO", R::Popup, {}, {}},
            {form,
             header,
             "pgFORMGUIHeader",
             "USTAWIENIA NAGŁÓWKA DLA MENU KARTOTEK",
             R::Form,
             {{"HEADER_FRM_VISIBLE", K::YesNo, visible},
              {"HEADER_FRM_NAVI_TYPE", K::NaviType, navi},
              {"HEADER_FRM_HEIGTH", K::Number, QStringLiteral("Wysokość nagłówka")},
              {"HEADER_FRM_BOTTON_HEIGTH", K::Number, naviHeight}},
             {"FormGUIHeader"}},
            {form,
             buttons,
             "pgFORMGUIButtons",
             "USTAWIENIA PRZYCISKÓW DLA MENU KARTOTEK",
             R::Form,
             {{"IMAGE_FRM_MENU_ALING", K::Position, picturePos},
              {"ITEM_FRM_BUTTON_TEXT_ALING", K::Position, textPos},
              {"ITEM_FRM_BUTTON_TEXT_VISIBLE", K::YesNo, textVisible},
              {"BUTTON_FRM_STATE_IS_NOT_ACCESS", K::YesNo, noAccess},
              {"ITEM_FRM_BUTTON_HEIGTH", K::Number, height},
              {"ITEM_FRM_BUTTON_WIDTH", K::Number, width},
              {"MENU_FRM_POSITION", K::FormPosition, QStringLiteral("Położenie menu kartotek")}},
             {"FormGUIButtonSettings"}},
            {form,
             text,
             "pgFORMGUIText",
             "USTAWIENIA TEKSTÓW DLA MENU KARTOTEK",
             R::Form,
             {{"ITEM_FRM_FONT_NAME", K::FontName, fontName},
              {"ITEM_FRM_FONT_STYLE", K::FontStyle, fontStyle},
              {"ITEM_FRM_FONT_COLOR", K::FontColor, fontColor},
              {"ITEM_FRM_FONT_SIZE", K::FontSize, fontSize},
              {"ITEM_FRM_BUTTON_TEXT_WIDTH", K::Number, textWidth}},
             {"FormGUITextSettings"}},
            {form,
             footer,
             "pgFORMGUIFooter",
             "USTAWIENIA STOPKI DLA MENU KARTOTEK",
             R::Form,
             {{"FOOTER_FRM_VISIBLE", K::YesNo, footerVisible},
              {"FOOTER_FRM_NAVI_TYPE", K::NaviType, navi},
              {"FOOTER_FRM_HEIGTH", K::Number, QStringLiteral("Wysokość stopki")},
              {"FOOTER_FRM_BOTTON_HEIGTH", K::Number, naviHeight}},
             {"FormGUIFooterSettings"}},
            {view,
             buttons,
             "pgVIEWButtons",
             "USTAWIENIA PRZYCISKÓW DLA WIDOKU BAZ DANYCH",
             R::Viewer,
             {{"VIEW_BUTTON_IMAGE_ALIGN", K::Position, picturePos},
              {"VIEW_BUTTON_TEXT_ALIGN", K::Position, textPos},
              {"VIEW_BUTTON_TEXT_VISIBLE", K::YesNo, textVisible},
              {"VIEW_BUTTON_HEIGHT", K::Number, height},
              {"VIEW_BUTTON_WIDTH", K::Number, width}},
             {"ViewerButtons"}},
            {view,
             text,
             "pgVIEWText",
             "USTAWIENIA TEKSTÓW DLA WIDOKU BAZ DANYCH",
             R::Viewer,
             {{"VIEW_BUTTON_FONT_NAME", K::FontName, fontName},
              {"VIEW_BUTTON_FONT_STYLE", K::FontStyle, fontStyle},
              {"VIEW_BUTTON_FONT_COLOR", K::FontColor, fontColor},
              {"VIEW_BUTTON_FONT_SIZE", K::FontSize, fontSize},
              {"VIEW_BUTTON_TEXT_WIDTH", K::Number, textWidth}},
             {"ViewerText"}},
        };
    }();
    return pages;
}

// Examples: "pgVIEWButtons" gives Viewer, "pgPOPUPSettings" gives Popup, "pgFORMGUIText" gives
// Form and "pgAPPHeader" gives App. A name that contains none of these markers gives None.
TPreviewGroup PreviewGroupOfPage(const QString& PageName)
{
    const QString name = PageName.toUpper();
    if (name.contains(QLatin1String("VIEW")))
        return TPreviewGroup::Viewer;
    if (name.contains(QLatin1String("POPUP")))
        return TPreviewGroup::Popup;
    if (name.contains(QLatin1String("FORMGUI")))
        return TPreviewGroup::Form;
    if (name.contains(QLatin1String("APP")))
        return TPreviewGroup::App;
    return TPreviewGroup::None;
}

// ---- values in the records

quint32 ColorNumber(int Red, int Green, int Blue)
{
    // Red goes in the low byte, green in the next and blue in the third. Each channel is masked to
    // 8 bits first, so 256 becomes 0. Example: 255, 128, 0 gives 0xFF | 0x80 << 8 = 0x0080FF =
    // 33023.
    return quint32(Red & 0xFF) | quint32(Green & 0xFF) << 8 | quint32(Blue & 0xFF) << 16;
}

quint32 ColorOfValue(const QVariant& Stored)
{
    if (Stored.isNull())
        return 0;
    bool ok = false;
    // The value is read as text, so a number column and a text column holding digits both work. A
    // value beyond 32 bits wraps in the cast to quint32 (for example, -1 becomes 0xFFFFFFFF), and
    // a non-number gives 0.
    const qint64 v = Stored.toString().trimmed().toLongLong(&ok);
    return ok ? quint32(v) : 0;
}

// A column the table lacks is skipped without notice, so the popup writer can list columns that a
// given table does not have.
void SetColumnNumber(TLocalTable& Table, const QString& Column, qint64 Value)
{
    const int i = Table.ColumnIndex(Column);
    if (i < 0)
        return;
    // A text column gets the decimal text, so 33023 becomes "33023". Any other kind of column gets
    // the 64-bit number itself.
    if (Table.Columns().at(i).Kind == db::FieldInfo::Kind::Text)
        Table.SetFieldValue(Column, QString::number(Value));
    else
        Table.SetFieldValue(Column, Value);
}

// ---- the popup page

QStringList PopupTextPositions()
{
    return {QStringLiteral("Góra"), QStringLiteral("Dół"), QStringLiteral("Lewo"), QStringLiteral("Prawo")};
}

QStringList PopupColumnChoices()
{
    return numbers(1, 6);
}

QStringList PopupFontSizeChoices()
{
    return numbers(6, 16);
}

// Each list control gets the stored value minus the offset of its list, if that lands in range, or
// -1 otherwise. Text position 1 to 4 gives 0 to 3, columns 1 to 6 give 0 to 5, font size 6 to 16
// gives 0 to 10, and the yes/no columns give 0 or 1. Heights, widths and the border width fall
// back to 0, and the colours fall back to 0 through ColorOfValue.
TPopupControls PopupControlsOf(const TLocalTable& Popup)
{
    TPopupControls c;
    // An empty table that is not inserting has no record to read, so every control keeps its
    // default of -1 or 0.
    if (Popup.RecordCount() == 0 && Popup.State() == dsBrowse)
        return c;
    const auto v = [&](const char* Column) { return Popup.FieldByName(QString::fromLatin1(Column)); };
    c.TextPosition = indexInRange(v("POPUP_BUTTON_TEXT_ALIGN"), 1, 4);
    c.Height = intOr(Popup, QStringLiteral("POPUP_BUTTON_HEIGHT"), 0);
    c.Width = intOr(Popup, QStringLiteral("POPUP_BUTTON_WIDTH"), 0);
    c.ShowText = indexInRange(v("POPUP_BUTTON_TEXT_VISIBLE"), 0, 2);
    c.Columns = indexInRange(v("POPUP_COLUMNS"), 1, 6);
    c.FontSize = indexInRange(v("POPUP_BUTTON_FONT_SIZE"), 6, 11);
    c.FontStyle = indexInRange(v("POPUP_BUTTON_FONT_STYLE"), 0, 4);
    c.FontName = v("POPUP_BUTTON_FONT_NAME").toString();
    c.FontColor = ColorOfValue(v("POPUP_BUTTON_FONT_COLOR"));
    c.DrawBorder = indexInRange(v("POPUP_DRAW_BORDER"), 0, 2);
    c.BorderWidth = intOr(Popup, QStringLiteral("POPUP_BORDER_SIZE"), 0);
    c.BorderColor = ColorOfValue(v("POPUP_BORDER_COLOR"));
    c.Transparent = indexInRange(v("POPUP_SHOW_TRANSPARENT"), 0, 2);
    c.BackgroundColor = ColorOfValue(v("POPUP_BACKGROUND_COLOR"));
    c.OnlyOne = indexInRange(v("POPUP_SHOW_ONLY_ONE"), 0, 2);
    return c;
}

void WritePopupControls(const TPopupControls& C, TLocalTable& Popup)
{
    if (!Popup.Active())
        return;
    // Editing starts only from browse; after that, every write goes to the current record.
    editRecord(Popup);
    // Adds back the offset that PopupControlsOf subtracted. An index of -1 writes nothing, so the
    // stored value stays. Example: Columns 2 with offset 1 stores 3.
    const auto index = [&](const char* Column, int Index, int Offset) {
        if (Index >= 0)
            SetColumnNumber(Popup, QString::fromLatin1(Column), Index + Offset);
    };
    index("POPUP_BUTTON_TEXT_ALIGN", C.TextPosition, 1);
    // Heights, widths and colours are written even when they are 0, unlike the list indexes.
    SetColumnNumber(Popup, QStringLiteral("POPUP_BUTTON_HEIGHT"), C.Height);
    SetColumnNumber(Popup, QStringLiteral("POPUP_BUTTON_WIDTH"), C.Width);
    index("POPUP_BUTTON_TEXT_VISIBLE", C.ShowText, 0);
    index("POPUP_COLUMNS", C.Columns, 1);
    index("POPUP_BUTTON_FONT_SIZE", C.FontSize, 6);
    index("POPUP_BUTTON_FONT_STYLE", C.FontStyle, 0);
    // An empty font name keeps the stored one.
    if (!C.FontName.isEmpty())
        Popup.SetFieldValue(QStringLiteral("POPUP_BUTTON_FONT_NAME"), C.FontName);
    SetColumnNumber(Popup, QStringLiteral("POPUP_BUTTON_FONT_COLOR"), C.FontColor);
    index("POPUP_DRAW_BORDER", C.DrawBorder, 0);
    for (const char* column :
         {"POPUP_BORDER_SIZE", "POPUP_VERTICAL_SPACE", "POPUP_TOP_SPACE_HEIGHT", "POPUP_BOTTOM_SPACE_HEIGHT"})
        SetColumnNumber(Popup, QString::fromLatin1(column), C.BorderWidth);
    // Example: a border width of 3 stores 3 in the border size and in the three spaces above, and
    // 5 in the horizontal space.
    SetColumnNumber(Popup, QStringLiteral("POPUP_HORIZONTAL_SPACE"), C.BorderWidth + 2);
    SetColumnNumber(Popup, QStringLiteral("POPUP_BORDER_COLOR"), C.BorderColor);
    index("POPUP_SHOW_TRANSPARENT", C.Transparent, 0);
    SetColumnNumber(Popup, QStringLiteral("POPUP_BACKGROUND_COLOR"), C.BackgroundColor);
    index("POPUP_SHOW_ONLY_ONE", C.OnlyOne, 0);
    // Post stores the values in the local copy. Edit reopens the record so the next write needs no
    // change of state.
    Popup.Post();
    Popup.Edit();
}

// ---- the copies

void LoadUserGUISettingsData(int UserIDLogin, TUserGUISettingsData& Data)
{
    // Every copy below takes its definitions from the data module. Without one, std::logic_error
    // is raised before any copy is touched.
    if (!Core().DM)
        throw std::logic_error("no data module");
    LoadUserGUISettings(UserIDLogin, Data.local);

    // The numbering handler is set before the load, so it also applies to records posted during
    // the load.
    numberOnPost(Data.localFormGUI);
    LoadFormLook(TFormLook::Frm, UserIDLogin, Data.localFormGUI);

    // The action copy takes the column layout of T_FORM_MAIN_ACTION, then only the rows whose
    // FORM_NAME is FRM_FORM_GUI.
    GetLocalTableFieldsDefinition(Core().DM->T_FORM_MAIN_ACTION, Data.localGUIAction);
    // Every action row posted after this point gets ITEM_VISIBLE 1, whatever value it had before.
    Data.localGUIAction.Events().BeforePost = [](TLocalTable& T) {
        T.SetFieldValue(QStringLiteral("ITEM_VISIBLE"), 1);
    };
    WithUsersTransaction([&](db::Transaction& Users) {
        CopyMasterTable(Data.localGUIAction, Core().DM->T_FORM_MAIN_ACTION.TableName, QStringLiteral("FORM_NAME"),
                        QStringLiteral("FRM_FORM_GUI"), true, Users);
    });
    Data.localGUIAction.First();

    // The order is columns first, then the numbering handler, then the user's own rows filtered on
    // UZYTKOWNIK. ValidatePopupSettings then works on the first record.
    GetLocalTableFieldsDefinition(Core().DM->T_POPUP_GUI, Data.localPopup);
    numberOnPost(Data.localPopup);
    WithUsersTransaction([&](db::Transaction& Users) {
        CopyMasterTable(Data.localPopup, Core().DM->T_POPUP_GUI.TableName, kUser, UserIDLogin, true, Users);
    });
    Data.localPopup.First();
    ValidatePopupSettings(Data.localPopup);
    // a user without a row: the validated one must still be his, or the save would store a
    // row nobody owns
    if (Data.localPopup.FieldByName(kUser).isNull()) {
        editRecord(Data.localPopup);
        Data.localPopup.SetFieldValue(kUser, UserIDLogin);
        Data.localPopup.Post();
        Data.localPopup.Edit();
    }

    // Same order as for the form look: the handler first, then the load.
    numberOnPost(Data.localViewer);
    LoadViewerSettings(UserIDLogin, Data.localViewer);
    RandomDataForViewerActionTable(Data.ViewerData);
}

// A closed copy is left out, as is an open one with no records and no pending insert.
// LocalTableCommit therefore gets only copies that have something to post.
void CommitUserGUISettingsData(TUserGUISettingsData& Data)
{
    QList<TLocalTable*> tables;
    for (TLocalTable* t :
         {&Data.local, &Data.localFormGUI, &Data.localGUIAction, &Data.localPopup, &Data.localViewer, &Data.ViewerData})
        if (t->Active() && (t->RecordCount() > 0 || t->State() == dsInsert))
            tables << t;
    LocalTableCommit(tables);
}

void RestoreApplicationDefaults(int UserIDLogin, TLocalTable& local)
{
    const QString access = QStringLiteral("BUTTON_STATE_IS_NOT_ACCESS");
    // The access column is read before SetDefaultApplicationGUISettings overwrites the record.
    // When there is no record yet, the value is a null QVariant.
    const QVariant kept = local.RecordCount() > 0 ? local.FieldByName(access) : QVariant();
    SetDefaultApplicationGUISettings(UserIDLogin, local);
    // The kept value is written back only if a record exists after the defaults and the table has
    // the column. The record is then posted and reopened for editing.
    if (local.RecordCount() > 0 && local.ColumnIndex(access) >= 0) {
        editRecord(local);
        local.SetFieldValue(access, kept);
        local.Post();
        local.Edit();
    }
}

void RestoreViewerDefaults(TLocalTable& localViewer)
{
    if (!localViewer.Active())
        return;
    editRecord(localViewer);
    // Only defaults that are not null and whose column exists are applied, so a null default
    // leaves the current value. An inactive copy is not touched at all.
    for (const TViewerDefault& d : ViewerDefaults())
        if (!d.Value.isNull() && localViewer.ColumnIndex(d.Column) >= 0)
            localViewer.SetFieldValue(d.Column, d.Value);
    localViewer.Post();
    localViewer.Edit();
}

namespace {

// One try and, on a lock conflict, the retries of IfConcurrencyError nested in it. Any other
// failure ends every try and is kept in Failure.
bool saveUserGUISettingsTry(TUserGUISettingsData& Data, const std::function<void()>& After, std::exception_ptr& Failure)
{
    try {
        WithUsersTransaction([&](db::Transaction& tr) {
            // The inner handler rolls back, keeping the transaction open, and rethrows. A partly
            // written set of the four upserts therefore does not stay, and the outer handlers see
            // the original exception.
            try {
                const QStringList matching{kUser};
                const QStringList excluded{kKey};
                const TDM& dm = DataModule();
                // Each copy is upserted into its own table, matched on UZYTKOWNIK, with KLUCZ
                // excluded from the upsert.
                UpdateOrInsertRecord(Data.local, dm.T_USER_GUI.TableName, matching, excluded, tr);
                UpdateOrInsertRecord(Data.localFormGUI, dm.T_FORM_UZYTKOWNIK.TableName, matching, excluded, tr);
                UpdateOrInsertRecord(Data.localPopup, dm.T_POPUP_GUI.TableName, matching, excluded, tr);
                UpdateOrInsertRecord(Data.localViewer, dm.T_VIEWER_GUI_UZYTKOWNIK.TableName, matching, excluded, tr);
                tr.commitRetaining();
            } catch (...) {
                tr.rollbackQuietly(db::End::Retaining);
                throw;
            }
        });
    } catch (const db::Error& e) {
        // Only a lock conflict is tried again. Every other database error is stored in Failure and
        // ends this try with false.
        if (!e.isLockConflict()) {
            Failure = std::current_exception();
            return false;
        }
        bool saved = false;
        // The lambda runs a complete new try and recurses again on each further conflict. If
        // IfConcurrencyError does not call it, saved stays false. The !Failure test stops any
        // further try once a nested try has stored an error.
        IfConcurrencyError([&] { saved = !Failure && saveUserGUISettingsTry(Data, After, Failure); });
        return saved;
    } catch (...) {
        Failure = std::current_exception();
        return false;
    }
    // After runs only once the commit has gone through. It sits outside the try above, so its
    // exception is caught here and stored. In that case the data is already saved, yet false is
    // returned.
    if (After) {
        try {
            After();
        } catch (...) {
            Failure = std::current_exception();
            return false;
        }
    }
    return true;
}

} // namespace

bool SaveUserGUISettingsData(TUserGUISettingsData& Data, const std::function<void()>& After)
{
    std::exception_ptr failure;
    const bool saved = saveUserGUISettingsTry(Data, After, failure);
    // Failure is rethrown only after the whole chain of tries has unwound, so the caller sees the
    // single stored error. A false result with no exception means the conflict tries ended without
    // a save.
    if (failure)
        std::rethrow_exception(failure);
    return saved;
}
