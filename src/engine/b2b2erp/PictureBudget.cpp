/*
 * Keeps the per-run account of unanswered picture requests and downloads pictures against it.
 * FetchPicture asks MayRequest first, then reports the download as Answered (a picture or an error
 * status) or as Silent with the time it waited. Silent marks the budget spent after SilentInARow
 * silent requests in a row, or after SilentWaitMs of silent waiting in all; from then on
 * MayRequest is false. Each method takes the one mutex, so the product thread and the fetcher's
 * worker can share a budget. The run's budget is a plain static pointer set by
 * SetRunPictureBudget.
 */
#include "engine/b2b2erp/PictureBudget.h"

#include "rest/RestConnection.h"

#include <chrono>

namespace {

TPictureBudget*& CurrentBudget()
{
    static TPictureBudget* budget = nullptr;
    return budget;
}

} // namespace

bool TPictureBudget::MayRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_spent.isEmpty();
}

void TPictureBudget::Answered()
{
    std::lock_guard lock(m_mutex);
    m_silentInARow = 0;
}

void TPictureBudget::Silent(qint64 waitedMs)
{
    std::lock_guard lock(m_mutex);
    ++m_silentInARow;
    m_silentWaitMs += waitedMs;
    // Once spent, the first reason is kept: later silences still add to the counts but do not
    // rewrite it.
    if (!m_spent.isEmpty())
        return;
    // E.g. three silent requests in a row spend it with the first reason. Two silences of 100 s
    // each reach 200000 ms, which is at least 180000, and spend it with the second reason,
    // reported as 200 s.
    if (m_silentInARow >= SilentInARow)
        m_spent = QStringLiteral("Serwer zdjęć nie odpowiedział na %1 kolejne żądania").arg(m_silentInARow);
    else if (m_silentWaitMs >= SilentWaitMs)
        m_spent = QStringLiteral("Oczekiwanie na zdjęcia, na które serwer nie odpowiedział, trwało łącznie %1 s")
                      .arg(m_silentWaitMs / 1000);
}

void TPictureBudget::PictureMissing()
{
    std::lock_guard lock(m_mutex);
    ++m_missing;
}

int TPictureBudget::MissingPictures() const
{
    std::lock_guard lock(m_mutex);
    return m_missing;
}

QString TPictureBudget::SpentReason() const
{
    std::lock_guard lock(m_mutex);
    return m_spent;
}

TPictureBudget* RunPictureBudget()
{
    return CurrentBudget();
}

void SetRunPictureBudget(TPictureBudget* budget)
{
    CurrentBudget() = budget;
}

bool FetchPicture(TRestConnection& rest, const QString& url, const QString& folder, const QString& fileName,
                  TPictureBudget* budget, QString& error)
{
    error.clear();
    // A spent budget refuses without trying and leaves error empty, which is how callers tell it
    // from a failed download.
    if (budget && !budget->MayRequest())
        return false;
    const auto started = std::chrono::steady_clock::now();
    try {
        rest.downloadFileTo(url, folder, fileName, MaxPictureBytes);
        if (budget)
            budget->Answered();
        return true;
    } catch (const ERestNoAnswer& e) {
        error = e.message();
        if (budget)
            budget->Silent(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count());
    } catch (const ERestError& e) {
        error = e.message();
        if (budget)
            budget->Answered();
    }
    return false;
}
