#include "console/ui/start/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

// Loads Qt's own Polish texts from Qt's translations folder and installs them, with the
// application object as owner. If loading or installing fails, it prints the folder to stderr,
// deletes the translator and returns nullptr, so Qt's texts stay in English.
QTranslator* InstallQtTranslation()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Polish whatever the desktop's language: the console's own texts are Polish only
    if (!translator->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder) ||
        !QCoreApplication::installTranslator(translator)) {
        std::fprintf(stderr,
                     "Qt's Polish texts (qtbase_pl.qm) not found in %s (package qt6-translations-l10n): its own texts "
                     "stay in English\n",
                     folder.toLocal8Bit().constData());
        delete translator;
        return nullptr;
    }
    return translator;
}
