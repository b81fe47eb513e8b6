// The statements of the layout schemas (SYN_GUI_SCHEMAT, SYN_GUI_MENU_SCHEMAT) that the schema
// dialog and the schema store run on the users' database.
#pragma once

#include <QString>

#include <functional>

// Each schema name of the buttons' table once, in name order, handed to Each. Database errors
// are raised; the names handed before stay with the caller.
void ReadGUISchemaNames(const std::function<void(const QString& Name)>& Each);

// The schema's header and buttons deleted in one transaction; a failure is rolled back and gives
// false.
bool DeleteGUISchema(const QString& Name);
