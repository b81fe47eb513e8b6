// Values that must not stay readable in the process's own command line (/proc/<pid>/cmdline,
// ps), such as a password given on it.
#pragma once

#include <string_view>

namespace platform {

// Overwrites with zero bytes, in place, every argument that follows an argument equal to Switch
// (compared lower-cased). argv is the array main() received, after any parsing that reorders it;
// read what is needed before calling.
void HideSwitchValues(int argc, char** argv, std::string_view Switch);

} // namespace platform
