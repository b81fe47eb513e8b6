// The scheduler service's B2B-2-B2B copy: the same copier as the synchronisation program's, with
// the service's policy: fixed column lists, rows missing in the target added only under BB_FULL,
// a commit after every row, and the stock cards walked one index at a time with their rows.
#pragma once

#include "engine/copy/TableCopier.h"

#include <QString>
#include <QStringList>

// "1", "4", "5" and "6" (what the console writes) all mean that missing rows are added.
bool ServiceBbFullOn(const QString& value);

namespace ServiceB2B2B2B {

using TableCopier::TTableCopier;
using TableCopier::TTableCopy;

// Descriptions; tables with a lookup write only the rows the target has unless full.
TTableCopy CountriesCurrencies();
TTableCopy BaseUnits();
TTableCopy UnitTable(const QString& table); // "B2B_JM" or "B2B_JM_ALTER"
TTableCopy Stocks();
TTableCopy InitialPriceLevels();
TTableCopy Photos();
TTableCopy OutputTaxGroups();
TTableCopy InputTaxGroups();
TTableCopy ProductGroups(const QString& group); // "0" to "5"
TTableCopy StockCard(const QString& index);
TTableCopy CardPrices(const QString& index);
TTableCopy CardTexts(const QString& index);
TTableCopy CardFullTextIndex(const QString& index);
TTableCopy CardAltUnits(const QString& index);

// Every source INDEKS, in source order.
QStringList ListSourceStockCards(TTableCopier& c);
// The dictionaries, then each card: a card missing in the target is copied when full, else its
// rows there are deleted. A card that fails is logged and the walk goes on with the next, unless
// its connection is gone and cannot be reopened (DbSynTools::EConnectionLost).
void SyncStockCardsB2B2B(TTableCopier& c, const QStringList& indexes, bool full);
void DeleteCardRows(TTableCopier& c, const QString& index);

} // namespace ServiceB2B2B2B

// The run on the source and target roles (SrcDatabase, DestDatabase), both open; the options
// BB_KM, BB_SM, BB_CENY, BB_FOTO, BB_GRUPY and BB_FULL are read as each step is reached.
void RunServiceB2B2B2BSync();
void RunServiceB2B2B2BSync(TableCopier::TTableCopier& copier);
