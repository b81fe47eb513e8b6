// Qt's own texts (context menus of fields and scroll bars, standard dialogs) in Polish, like
// every other text of the console.
#pragma once

class QTranslator;

// Loads Qt's Polish catalogue from Qt's translations folder and installs it on the application,
// which owns it; deleting it removes it again. nullptr (and a line on stderr) when the catalogue
// cannot be loaded: Qt's texts then stay in English.
QTranslator* InstallQtTranslation();
