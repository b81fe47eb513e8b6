/*
 * Saves, imports and deletes named GUI schemas. A schema is a header row in the schema table plus
 * menu-button rows in the schema menu table, both tied to the schema's name. Saving builds both
 * local tables in memory first and then writes them in one users transaction. Importing copies a
 * schema's header and buttons into the given user's own GUI tables in one transaction, then
 * reloads the main window. Deleting removes both tables' rows for the name in one transaction.
 */
#include "console/ui/SaveGUISchema.h"

#include "console/core/AppGUI.h"
#include "console/core/DBFunctions.h"
#include "console/core/LogicEngine.h"
#include "console/core/UserGUI.h"
#include "console/ui/AppGUIWidgets.h"
#include "console/ui/UserGUIWidgets.h"
#include "console/ui/frmMain.h"

#include <stdexcept>

namespace {

const QString kSchema = QStringLiteral("SCHEMAT");
const QString kKey = QStringLiteral("KLUCZ");
const QString kUser = QStringLiteral("UZYTKOWNIK");

TDM& dataModule()
{
    // Throws instead of dereferencing a null data module. Saving and the header step of importing
    // catch this and return false.
    if (!DM)
        throw std::logic_error("no data module");
    return *DM;
}

// The schema's header: the user's look, matched by column name, under the schema's name.
void buildHeader(int UserLogin, const QString& Name, TLocalTable& Header)
{
    TLocalTable look;
    LoadUserGUISettings(UserLogin, look);
    GetLocalTableFieldsDefinition(dataModule().T_GUI_SCHEMAT, Header);
    Header.Append();
    for (const TLocalColumn& c : Header.Columns()) {
        // The key and schema columns are skipped because they are set below. Columns the user's
        // look lacks keep the appended record's defaults.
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
    GetLocalTableFieldsDefinition(dataModule().T_GUI_MENU_SCHEMAT, Buttons);
    for (int r = 0; r < menu.RecordCount(); ++r) {
        Buttons.Append();
        // Only these four columns are copied from each collected menu row. The schema column is
        // filled with the schema's name.
        for (const char* column : {"ITEM_SECTION_CAPTION", "ITEM_TAG", "ITEM_SECTION_ID", "SECTION_ID"})
            Buttons.SetFieldValue(QString::fromLatin1(column), menu.Value(r, QString::fromLatin1(column)));
        Buttons.SetFieldValue(kSchema, Name);
        Buttons.Post();
    }
}

// Sets the index on the copy passed in, so the data module's own component keeps its
// IndexFieldNames.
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
        // Both tables are built before the transaction opens, so a failure while building writes
        // nothing.
        buildHeader(Kod_uzytkownika, Name, header);
        buildButtons(TabPagers, Name, buttons);
        return RunInUsersTransaction([&](db::Transaction& tr) {
            // The header and its buttons are written inside the same transaction body, so they are
            // stored together.
            UpdateOrInsertRecord(header, dataModule().T_GUI_SCHEMAT.TableName, {kSchema}, {kKey}, &tr);
            SaveDetailTable(buttons, keyedBy(dataModule().T_GUI_MENU_SCHEMAT, kSchema), Name, {kKey}, tr);
        });
    } catch (...) {
        return false;
    }
}

bool ImportModelGraphicInterfaceStructure(const QString& Name, int UserLogin)
{
    // The header first: without one nothing may change, and the old layout must survive a
    // failed import, so the user's rows go only in the transaction that writes the new ones.
    TLocalTable header;
    try {
        GetLocalTableFieldsDefinition(dataModule().T_GUI_SCHEMAT, header);
        // When no header row is copied for the name, the import ends before anything is written.
        if (CopyMasterTable(header, dataModule().T_GUI_SCHEMAT.TableName, kSchema, Name, true) == 0)
            return false;
    } catch (...) {
        return false;
    }
    // Only the first copied header record is kept: the last record is deleted until one remains.
    while (header.RecordCount() > 1) {
        header.Last();
        header.Delete();
    }
    DisplayApplicationSplash(MainForm);
    const bool written = RunInUsersTransaction([&](db::Transaction& tr) {
        TLocalTable buttons;
        GetLocalTableFieldsDefinition(dataModule().T_GUI_MENU_SCHEMAT, buttons);
        CopyMasterTable(buttons, dataModule().T_GUI_MENU_SCHEMAT.TableName, kSchema, Name, true, &tr);
        // The user's header and menu rows are written under UserLogin in the same transaction that
        // copied the schema's buttons.
        SaveDetailTable(header, keyedBy(dataModule().T_USER_GUI, kUser), UserLogin, {kKey, kSchema}, tr);
        SaveDetailTable(buttons, keyedBy(dataModule().T_GUI_MENU, kUser), UserLogin, {kKey, kSchema}, tr);
    });
    // A failed transaction returns false and leaves the main window untouched.
    if (!written)
        return false;
    try {
        // With no main window, the reload is skipped and the import still counts as done.
        if (MainForm)
            MainForm->LoadUserGUI();
    } catch (...) {
        // the rows are the user's now; the next load shows them
    }
    return true;
}

bool DeleteModelGraphicInterfaceStructure(const QString& Name)
{
    // Both deletes run in one transaction, with the name bound to the same parameter.
    RunInUsersTransaction([&](db::Transaction& tr) {
        for (const char* sql : {"delete from SYN_GUI_SCHEMAT\nwhere SCHEMAT=:SCHEMAT",
                                "delete from SYN_GUI_MENU_SCHEMAT\nwhere SCHEMAT=:SCHEMAT"}) {
            auto q = CreateIBQuery(QString::fromLatin1(sql), &tr);
            q->setParam(kSchema, Name);
            q->execute();
        }
    });
    return true;
}
