// The layer's exact values as text: QVariant::toString() of a db::Decimal, db::Timestamp or
// db::Time gives the same locale-free text as its own toString(), so that code which shows or
// compares values of any type (logs, copies, item views) needs no case of its own for them. The
// converters between the exact time types and Qt's are registered with them.
#pragma once

namespace db {

// Registers the converters with QMetaType once per process; further calls do nothing. Every
// attachment calls it, so values read from a database always convert.
void registerValueConverters();

} // namespace db
