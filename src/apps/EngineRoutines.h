// The synchronisation work that a run dispatches to: the table a program hands to the scheduler.
#pragma once

#include "engine/run/Scheduler.h"

// The engine's routines, as the synchronisation program runs them.
TSyncRoutines EngineRoutines();
