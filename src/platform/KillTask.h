// Ending running programs by name: the process list of /proc and signals.
#pragma once

#include <QString>

#include <chrono>

namespace platform {

// Ends every process of the computer whose executable has the file name Name, or the whole path
// Name, ignoring letter case; the process's argv[0] stands for the executable when its link cannot
// be read. The calling process is never ended. Each match gets SIGTERM; those still running after
// Grace get SIGKILL. The result is the outcome of the last match in process-id order (true when it
// ended); false when no process matched.
bool KillTask(const QString& Name, std::chrono::milliseconds Grace = std::chrono::seconds(3));

// Ends the runs of one program file: the processes whose exe link resolves to Path's canonical
// file (a process whose link cannot be read is left alone) and, unless the caller is root, that
// belong to the caller's user. SIGTERM, then SIGKILL after Grace. The number of processes that
// matched; the calling process is never one.
int KillProgram(const QString& Path, std::chrono::milliseconds Grace = std::chrono::seconds(3));

} // namespace platform
