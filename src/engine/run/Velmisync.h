// One synchronisation run of the command-line program.
#pragma once

#include <QStringList>

#include <optional>

struct TCommandLine {
    int Flaga = 1;               // the number of the last argument
    std::optional<int> TypeBits; // "--typ N" as the last two arguments
};

// args as main gets them, the program's own path first.
TCommandLine ParseCommandLine(const QStringList& args);

// The whole run; returns the exit code.
int ProgramMain(const QStringList& args);
