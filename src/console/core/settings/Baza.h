// The connection settings of the three synchronisation directions, the console's REST login and
// the list of languages that the REST service offers.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <span>

class TRestConnection;

// One language the service offers: its code ("PL") and number ("8") as the answer gave them.
struct TJezyk {
    QString Code;
    QString Number;
};

namespace Baza {

enum class TFieldKind { Text, Password, Folder, File };

// A field of the connection settings screen and the option it edits.
struct TField {
    int Page = 0; // 0 B2B-2-ERP / REST, 1 ERP-2-B2B, 2 B2B-2-B2B
    QString Control;
    QString Caption; // beside the field, or of the group around it (Group)
    QString Key;
    TFieldKind Kind = TFieldKind::Text;
    bool Group = false;
    QString Filter = {}; // of the file chooser
};

// All 24 in the order of the screen.
std::span<const TField> Fields();

// The caption over each page as its action sets it; page 2 has none (the caption stays).
QString PageCaption(int Page);

// Every host the page names holds ":" (a host is written before the database path without a
// separator). Values by key.
bool HostsValid(int Page, const QMap<QString, QString>& Values);
// The message of a failed host check, kind "I".
void ShowHostMessage();

// The stored text of every field's key.
QMap<QString, QString> LoadValues();
// Stores the values of the fields' keys in the settings (the file is not written).
void SaveValues(const QMap<QString, QString>& Values);

// Checks the login Rest was made with (the caller reads it from the stored settings), then
// RestLogIn; true when it succeeded. Every error is caught and traced, and the user is shown nothing.
bool LoginToRest(TRestConnection& Rest);
// Logs in with the stored settings and fills jezyki from the service's answer. A failure shows
// the login message (title "REST") and leaves jezyki as it was.
bool B2B2ErpAvailableLanguageVersions();
// One entry per line of Body, empty lines included: the code before the first "=", the number
// after it.
void parseResult(const QString& Body);

} // namespace Baza
