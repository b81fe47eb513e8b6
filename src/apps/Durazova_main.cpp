// The configuration console: connects its data module to the user database of settings.xml
// and shows that it did.
#include "common/SettingsXml.h"
#include "console/core/ExceptionHandler.h"
#include "console/core/LogicEngine.h"
#include "console/ui/Komunikaty.h"
#include "console/ui/StartForm.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Durazova.syn"));
    InstallConsoleDialogs();
    TDM dm;
    QString database;
    try {
        database = AppSettings().FullPathToUsers();
        dm.ConnectIBDatabase();
    } catch (const std::exception& e) {
        PublishException(e);
        return 1;
    }
    TStartForm form(database);
    form.show();
    return app.exec();
}
