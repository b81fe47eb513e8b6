// Ending the runs of a program: the process list of /proc and signals.
#pragma once

#include <QString>

#include <chrono>

namespace platform {

// Ends the runs of one program file: the processes whose exe link resolves to Path's canonical
// file (a process whose link cannot be read is left alone) and, unless the caller is root, that
// belong to the caller's user. SIGTERM, then SIGKILL after Grace. The number of processes that
// matched; the calling process is never one.
int KillTask(const QString& Path, std::chrono::milliseconds Grace = std::chrono::seconds(3));

} // namespace platform
