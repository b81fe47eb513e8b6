// The first-run dialog: where the database server and USERS.GDB are.
#pragma once

#include <QDialog>

#include <exception>

class QComboBox;
class QLineEdit;
class QPushButton;

// Host and folder of the USERS.GDB path of an installation: a drive path or a local folder
// (no host part) is on "localhost" and stays whole.
void SplitUsersPath(const QString& UsersPath, QString& HostName, QString& Folder);

// The message of a failed "Zatwierdź": one Polish sentence before the connection error's text.
QString PostErrorText(const std::exception& E);

class TFCheckInitSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFCheckInitSettings(QWidget* parent = nullptr);

    // Imports the suite's registry values into settings.xml; errors end it silently.
    static void CheckRegistrySettings();
    void SelectDurazovaFolder();
    void acFORM_POSTExecute();

    QComboBox* edServerType;
    QLineEdit* edHostName;
    QLineEdit* edPathToUsers;
    QLineEdit* edPathToDurazova;
    QPushButton* btnFolder;
    QPushButton* btnPost;
    QPushButton* btnCancel;
};

// True when the dialog closed with OK: connected and saved.
bool GetNewInitSettings();
