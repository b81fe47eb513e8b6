// The table of routines the scheduler service hands to the scheduler.
#pragma once

#include "engine/run/Scheduler.h"

// The engine's routines with the service's variants of the three directions.
TSyncRoutines ServiceEngineRoutines();
