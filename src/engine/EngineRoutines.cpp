#include "engine/EngineRoutines.h"

#include "engine/DocumentImages.h"
#include "engine/Scheduler.h"

void InstallEngineRoutines()
{
    SyncRoutines().SyncDocumentImages = SyncDocumentImages;
}
