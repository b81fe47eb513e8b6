// The synchronisation work that a run dispatches to.
#pragma once

// Puts the engine's routines into SyncRoutines().
void InstallEngineRoutines();
