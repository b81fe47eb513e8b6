/*
 * Treats an effective user id of zero as elevated.
 */
#include "platform/Elevation.h"

#include <unistd.h>

namespace platform {

bool IsProcessElevated()
{
    return geteuid() == 0;
}

} // namespace platform
