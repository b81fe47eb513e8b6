/*
 * Fills the user's viewer settings row with defaults after loading it, and builds a four-row
 * sample table of action buttons. LoadViewerSettings sets the columns and copies the user's row;
 * ValidDefaultSettingsForViewer then appends a row when none came, fills its null columns and
 * posts it.
 */
#include "console/core/run/ViewerSettings.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"

#include <stdexcept>

std::span<const TViewerDefault> ViewerDefaults()
{
    static const TViewerDefault defaults[] = {
        {"UZYTKOWNIK", QVariant()},
        {"VIEW_BUTTON_HEIGHT", 70},
        {"VIEW_BUTTON_WIDTH", 70},
        {"VIEW_BUTTON_FONT_SIZE", 8},
        {"VIEW_BUTTON_FONT_COLOR", 0},
        {"VIEW_BUTTON_FONT_STYLE", 0},
        {"VIEW_BUTTON_FONT_NAME", QStringLiteral("Veranda")},
        {"VIEW_BUTTON_TEXT_WIDTH", 70},
        {"VIEW_BUTTON_TEXT_VISIBLE", 1},
        {"VIEW_BUTTON_TEXT_ALIGN", 2},
        {"VIEW_BUTTON_IMAGE_ALIGN", 0},
        {"VIEW_HEADER_VISIBLE", 1},
        {"VIEW_HEADER_HEIGHT", 25},
        {"VIEW_HEADER_BUTTON_HEIGHT", 20},
        {"VIEW_HEADER_NAVI_TYPE", 1},
        {"VIEW_FOOTER_VISIBLE", 1},
        {"VIEW_FOOTER_HEIGHT", 25},
        {"VIEW_FOOTER_BUTTON_HEIGHT", 20},
        {"VIEW_FOOTER_NAVI_TYPE", 1},
    };
    return defaults;
}

void ValidDefaultSettingsForViewer(TLocalTable* RecordTable)
{
    if (!RecordTable)
        return;
    TLocalTable& t = *RecordTable;
    // Edit is called only from browse mode, so a record already in insert or edit mode stays as it
    // is.
    if (t.RecordCount() == 0)
        t.Append();
    else if (t.State() == dsBrowse)
        t.Edit();
    for (const TViewerDefault& d : ViewerDefaults()) {
        // Only null values are replaced, so an empty string or a 0 already stored is kept.
        if (t.ColumnIndex(d.Column) < 0 || !t.FieldByName(d.Column).isNull())
            continue;
        // The null default (UZYTKOWNIK) takes the logged-in user's code.
        t.SetFieldValue(d.Column, d.Value.isNull() ? QVariant(Core().Kod_uzytkownika) : d.Value);
    }
    t.Post();
}

void RandomDataForViewerActionTable(TLocalTable& ActionTable)
{
    using Kind = db::FieldInfo::Kind;
    // Enable's destructor turns the controls back on at every exit, including an exception from
    // SetColumns or CreateDataSet.
    ActionTable.DisableControls();
    struct Enable {
        TLocalTable& t;
        ~Enable() { t.EnableControls(); }
    } enable{ActionTable};
    ActionTable.SetColumns(
        {TLocalColumn{"ITEM_TAG", Kind::Integer}, TLocalColumn{"ITEM_CAPTION", Kind::Text, true, 100},
         TLocalColumn{"ITEM_HINT", Kind::Text, true, 200}, TLocalColumn{"ITEM_VISIBLE", Kind::Integer},
         TLocalColumn{"ITEM_HOT_KEY", Kind::Text, true, 100}});
    ActionTable.CreateDataSet();
    for (int i = 0; i < 4; ++i) {
        const QString caption = QStringLiteral("Przycisk %1").arg(i);
        // Each row gets a hint equal to its caption, ITEM_VISIBLE 1 and no hot key.
        ActionTable.AppendRow({i, caption, caption, 1, QString()});
    }
    ActionTable.First();
}

void LoadViewerSettings(int UserIDLogin, TLocalTable& local)
{
    if (!Core().DM)
        throw std::logic_error("no data module");
    GetLocalTableFieldsDefinition(Core().DM->T_VIEWER_GUI_UZYTKOWNIK, local);
    WithUsersTransaction([&](db::Transaction& Users) {
        CopyMasterTable(local, Core().DM->T_VIEWER_GUI_UZYTKOWNIK.TableName, QStringLiteral("UZYTKOWNIK"), UserIDLogin,
                        true, Users);
    });
    ValidDefaultSettingsForViewer(&local);
}
