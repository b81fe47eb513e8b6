// Whether the process may change system-wide settings such as the service's unit.
#pragma once

namespace platform {

// True when the effective user is root.
bool IsProcessElevated();

} // namespace platform
