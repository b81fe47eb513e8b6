// What the console's core keeps for the whole process: the data module, the logged-in user, the
// service's languages and the start-up's progress sink. The application object owns one; tests
// make a fresh one. The newest living one is the current one, reached through Core().
#pragma once

#include "console/core/settings/Baza.h"

#include <QList>

#include <memory>

class IProgress;
class TDM;

class TConsoleCore {
public:
    // Becomes the current one until it is destroyed.
    TConsoleCore();
    ~TConsoleCore();
    TConsoleCore(const TConsoleCore&) = delete;
    TConsoleCore& operator=(const TConsoleCore&) = delete;

    // Makes the data module this object owns; it becomes DM when there is none.
    TDM& MakeDataModule();

    // The data module of the process; nullptr when none. Not owned: any TDM made first sets it.
    TDM* DM = nullptr;
    // KLUCZ in UZYTKOWNICY of the logged-in user (0: nobody); the per-user interface is keyed by it.
    int Kod_uzytkownika = 0;
    // Filled by Baza::parseResult, read by the rules screen up to the first entry without a code.
    QList<TJezyk> jezyki;
    // The current implementer while the start-up runs; nullptr otherwise. Not owned.
    IProgress* GProgress = nullptr;
    // The service's status on this computer as ServiceStatus() last read it from DM's user
    // database; 0: not determined, read again at the next ask.
    int FServiceStatus = 0;

private:
    TConsoleCore* m_previous;
    std::unique_ptr<TDM> m_dataModule;
};

// The current core object; the process ends with a message when there is none.
TConsoleCore& Core();
