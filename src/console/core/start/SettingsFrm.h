// The start-up's connection to the user database, the progress it reports through, and the
// command-line switches that set the settings' run flags.
#pragma once

#include <QString>
#include <QStringList>

class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void NewTask(const QString& Title, int MaxValue) = 0;
    virtual void NextStep() = 0;
};

void ProgressNewTask(const QString& Title, int MaxValue);
void ProgressNextStep();

// Opens the data module's IBDatabase on FullPathToUsers; errors come back as
// "Błąd bazy USERS: " CR LF and the server's message.
void ConnectToUsersDB();
bool TryConnectToUsersDB();

// Reads the switches (arguments after the program's name) into the run flags. The value after
// "-p" or "-l" is consumed: a password "-h" is a password, not a switch.
void CheckCmdLineParams(const QStringList& Arguments);
