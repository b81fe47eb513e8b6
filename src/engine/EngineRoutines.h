// The synchronisation work that a run dispatches to.
#pragma once

// Puts the engine's routines into SyncRoutines().
void InstallEngineRoutines();
// Puts the service's variants into SyncRoutines(): the same machinery with the service's policy.
void InstallServiceRoutines();
