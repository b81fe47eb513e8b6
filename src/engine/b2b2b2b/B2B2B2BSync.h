// B2B-2-B2B: the product data of one B2B database (source role) copied into another (target
// role) in one of three modes, table by table under the run's options.
#pragma once

#include "engine/base/SyncMode.h"
#include "engine/copy/TableCopier.h"

// The run on the source and target roles (SrcDatabase, DestDatabase), both open. The mode is
// one of the three B2B-2-B2B modes; any other is refused. Errors that end the run are raised.
void RunB2B2B2BSync(TSyncMode mode);
// The same run on a given copier.
void RunB2B2B2BSync(TSyncMode mode, TableCopier::TTableCopier& copier);
