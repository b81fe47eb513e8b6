// How names that come from outside (metadata of another database, settings) enter SQL.
#pragma once

#include <QString>

// A table, key or field name: unchanged when it is a plain identifier, quoted otherwise.
QString SqlName(const QString& identifier);

// A column name from metadata as it may enter SQL: unchanged when a plain upper-case name,
// quoted otherwise (so a lower-case or odd name keeps its exact spelling).
QString ColumnSqlName(const QString& name);
