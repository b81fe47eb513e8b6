/*
 * Maps numeric flags and the BB_FULL option text to a TSyncMode, and writes the two log lines that
 * name a model.
 */
#include "engine/base/SyncMode.h"

#include "common/LogActivity.h"

// Only 2, 4, 5 and 6 have a case here, so 0, 3 or -1 all fall to the default and give smB2B2Erp.
TSyncMode FlagaToSyncMode(int flaga)
{
    switch (flaga) {
    case 2:
        return smErp2B2B;
    case 4:
        return smB2B2B2BFull;
    case 5:
        return smB2B2B2BAddUpdate;
    case 6:
        return smB2B2B2BAddMissing;
    default:
        return smB2B2Erp;
    }
}

// The comparison is exact text, so " 4", "04" or an empty option all give smB2B2B2BAddUpdate.
TSyncMode B2B2B2BModeFromOption(const QString& bbFull)
{
    if (bbFull == QLatin1String("4"))
        return smB2B2B2BFull;
    if (bbFull == QLatin1String("6"))
        return smB2B2B2BAddMissing;
    return smB2B2B2BAddUpdate;
}

// The switch has no default, so a value outside the five enumerators logs nothing.
void LogSyncModeDescription(TSyncMode mode)
{
    switch (mode) {
    case smB2B2Erp:
        LogMessage(QStringLiteral("Synchronizacji danych oparta na modelu B2B-2-ERP"));
        LogMessage(QStringLiteral("### pobranie danych o ofercie z bazy B2B i import do bazy ERP ###"));
        break;
    case smErp2B2B:
        LogMessage(QStringLiteral("Synchronizacji danych oparta na modelu ERP-2-B2B"));
        LogMessage(QStringLiteral("### przesłanie z bazy ERP obrazu dokumentów formacie PDF i XML ###"));
        break;
    case smB2B2B2BAddMissing:
        LogMessage(QStringLiteral("Synchronizacji danych oparta na modelu B2B-2-B2B "));
        LogMessage(QStringLiteral(
            "### różnicowa synchronizacja - dodaje tylko te dane, których nie ma w bazie docelowej ###"));
        break;
    case smB2B2B2BAddUpdate:
        LogMessage(QStringLiteral("Synchronizacji danych oparta na modelu B2B-2-B2B"));
        LogMessage(
            QStringLiteral("### przyrostowa pełna synchronizacja - dodaje i aktualizuje dane dodane i już istniejące "
                           "w bazie docelowej  ###"));
        break;
    case smB2B2B2BFull:
        LogMessage(QStringLiteral("Synchronizacji danych oparta na modelu B2B-2-B2B"));
        LogMessage(
            QStringLiteral("### pełna synchronizacja - dane zawarte w bazie docelowej, będą takie same jak w bazie "
                           "źródłowej ###"));
        break;
    }
}
