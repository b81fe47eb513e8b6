// The synchronisation work that Velmisync's run dispatches to.
#pragma once

// Puts the engine's routines into SyncRoutines().
void InstallEngineRoutines();
