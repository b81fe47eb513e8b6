// Layout schemas: named copies of one user's application-menu interface (the look record and
// the menu's buttons) in SYN_GUI_SCHEMAT and SYN_GUI_MENU_SCHEMAT, shared by every user of the
// user database. Database errors roll back and are reported only by the results.
#pragma once

#include <QList>
#include <QString>

class TabPager;

// The logged-in user's look (the new-user look when none is stored) and the buttons of the
// pagers (absent ones skipped) stored as the schema of that name; a schema of the same name is
// replaced. False when nothing was written.
bool SaveModelGraphicInterfaceStructure(const QList<TabPager*>& TabPagers, const QString& Name);

// The user's look record and menu rows replaced by the schema's in one transaction, then the main
// window's menu reloaded. A name without a header row changes nothing, not even the splash
// picture. False when nothing was imported.
bool ImportModelGraphicInterfaceStructure(const QString& Name, int UserLogin);

// The schema's header and buttons deleted; always true.
bool DeleteModelGraphicInterfaceStructure(const QString& Name);
