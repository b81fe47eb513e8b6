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

} // namespace platform
