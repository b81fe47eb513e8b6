#include "console/ui/menu/SaveGUISchema.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/menu/AppGUI.h"
#include "console/core/menu/GUISchema.h"
#include "console/core/menu/UserGUI.h"
#include "console/core/menu/UserGUISettnigs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "db/Trace.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

const QString kSchema = QStringLiteral("SCHEMAT");
const QString kKey = QStringLiteral("KLUCZ");
const QString kUser = QStringLiteral("UZYTKOWNIK");

// The schema's header: the user's look, matched by column name, under the schema's name.
void buildHeader(int UserLogin, const QString& Name, TLocalTable& Header)
{
    TLocalTable look;
    LoadUserGUISettings(UserLogin, look);
    GetLocalTableFieldsDefinition(DataModule().T_GUI_SCHEMAT, Header);
    Header.Append();
    for (const TLocalColumn& c : Header.Columns()) {
        if (c.Name == kKey || c.Name == kSchema || look.ColumnIndex(c.Name) < 0)
            continue;
        Header.SetFieldValue(c.Name, look.FieldByName(c.Name));
    }
    Header.SetFieldValue(kKey, Header.RecordCount() + 1);
    Header.SetFieldValue(kSchema, Name);
    Header.Post();
}

// The buttons on the pagers as rows of SYN_GUI_MENU_SCHEMAT; they belong to no user.
void buildButtons(const QList<TabPager*>& TabPagers, const QString& Name, TLocalTable& Buttons)
{
    TLocalTable menu;
    CreateUserGUIMenuTable(menu);
    CollectUserGraphicInterfaceStructure(TabPagers, 0, menu);
    GetLocalTableFieldsDefinition(DataModule().T_GUI_MENU_SCHEMAT, Buttons);
    for (int r = 0; r < menu.RecordCount(); ++r) {
        Buttons.Append();
        for (const char* column : {"ITEM_SECTION_CAPTION", "ITEM_TAG", "ITEM_SECTION_ID", "SECTION_ID"})
            Buttons.SetFieldValue(QString::fromLatin1(column), menu.Value(r, QString::fromLatin1(column)));
        Buttons.SetFieldValue(kSchema, Name);
        Buttons.Post();
    }
}

// The range of a number of the look as the settings offer it; none for other columns.
std::optional<std::pair<int, int>> lookRange(const QString& Column)
{
    if (const std::optional<TSpinLimits> spin = SettingSpinLimits(Column))
        return std::pair(spin->Min, spin->Max);
    static const QHash<QString, std::pair<int, int>> others = {
        {QStringLiteral("ITEM_APP_MENU_FONT_SIZE"), {6, 12}},
        {QStringLiteral("ITEM_EXP_MENU_FONT_SIZE"), {6, 12}},
        {QStringLiteral("ITEM_EXP_MENU_BUTTON_TEXT_WIDTH"), {50, 200}},
        {QStringLiteral("ITEM_EXP_MENU_BUTTON_HEIGTH"), {30, 255}},
        {QStringLiteral("ITEM_EXP_MENU_BUTTON_WIDTH"), {35, 305}},
        {QStringLiteral("EXP_MENU_HEADER_HEIGTH"), {15, 50}},
        {QStringLiteral("EXP_MENU_HEADER_BOTTON_HEIGTH"), {15, 50}},
        {QStringLiteral("EXP_MENU_FOOTER_HEIGTH"), {15, 50}},
        {QStringLiteral("EXP_MENU_FOOTER_BOTTON_HEIGTH"), {15, 50}},
    };
    const auto it = others.constFind(Column.toUpper());
    if (it == others.constEnd())
        return std::nullopt;
    return *it;
}

// A schema is a row anyone may have written: its sizes are brought into the ranges the settings
// dialog allows, as typed ones are, so that a height of -40 cannot leave a menu without buttons.
// Empty values stay empty; loading the look gives them their defaults.
void keepToLookRanges(TLocalTable& Header)
{
    Header.Edit();
    for (const TLocalColumn& c : Header.Columns()) {
        const std::optional<std::pair<int, int>> range = lookRange(c.Name);
        const QVariant value = Header.FieldByName(c.Name);
        if (!range || value.isNull())
            continue;
        bool number = false;
        const int stored = value.toInt(&number);
        const int kept = number ? std::clamp(stored, range->first, range->second) : range->first;
        if (!number || kept != stored)
            Header.SetFieldValue(c.Name, kept);
    }
    Header.Post();
}

TTableComponent keyedBy(TTableComponent Table, const QString& Column)
{
    Table.IndexFieldNames = Column;
    return Table;
}

} // namespace

bool SaveModelGraphicInterfaceStructure(const QList<TabPager*>& TabPagers, const QString& Name)
{
    try {
        TLocalTable header;
        TLocalTable buttons;
        buildHeader(Core().Kod_uzytkownika, Name, header);
        buildButtons(TabPagers, Name, buttons);
        return RunInUsersTransaction([&](db::Transaction& tr) {
            UpdateOrInsertRecord(header, DataModule().T_GUI_SCHEMAT.TableName, {kSchema}, {kKey}, tr);
            SaveDetailTable(buttons, keyedBy(DataModule().T_GUI_MENU_SCHEMAT, kSchema), Name, {kKey}, tr);
        });
    } catch (...) {
        // nothing written
        db::TraceError("SaveModelGraphicInterfaceStructure");
        return false;
    }
}

bool ImportModelGraphicInterfaceStructure(const QString& Name, int UserLogin)
{
    // The header first: without one nothing may change, and the old layout must survive a
    // failed import, so the user's rows go only in the transaction that writes the new ones.
    TLocalTable header;
    try {
        GetLocalTableFieldsDefinition(DataModule().T_GUI_SCHEMAT, header);
        if (WithUsersTransaction([&](db::Transaction& Users) {
                return CopyMasterTable(header, DataModule().T_GUI_SCHEMAT.TableName, kSchema, Name, true, Users);
            }) == 0)
            return false;
    } catch (...) {
        // no header read: nothing changes
        db::TraceError("ImportModelGraphicInterfaceStructure");
        return false;
    }
    while (header.RecordCount() > 1) {
        header.Last();
        header.Delete();
    }
    header.First();
    try {
        keepToLookRanges(header);
    } catch (...) {
        // nothing changes
        db::TraceError("ImportModelGraphicInterfaceStructure");
        return false;
    }
    DisplayApplicationSplash(App().MainForm);
    const bool written = RunInUsersTransaction([&](db::Transaction& tr) {
        TLocalTable buttons;
        GetLocalTableFieldsDefinition(DataModule().T_GUI_MENU_SCHEMAT, buttons);
        CopyMasterTable(buttons, DataModule().T_GUI_MENU_SCHEMAT.TableName, kSchema, Name, true, tr);
        SaveDetailTable(header, keyedBy(DataModule().T_USER_GUI, kUser), UserLogin, {kKey, kSchema}, tr);
        SaveDetailTable(buttons, keyedBy(DataModule().T_GUI_MENU, kUser), UserLogin, {kKey, kSchema}, tr);
    });
    if (!written)
        return false;
    try {
        if (App().MainForm)
            App().MainForm->LoadUserGUI();
    } catch (...) {
        // the rows are the user's now; the next load shows them
        db::TraceError("ImportModelGraphicInterfaceStructure");
    }
    return true;
}

bool DeleteModelGraphicInterfaceStructure(const QString& Name)
{
    DeleteGUISchema(Name);
    return true;
}
