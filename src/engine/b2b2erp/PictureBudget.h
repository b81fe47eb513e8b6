// What an import may spend on a picture server that does not answer: each silent picture costs
// a whole transfer limit, so a run stops asking for pictures once a few of them went unanswered.
#pragma once

#include <QString>

#include <mutex>

class TRestConnection;

// The largest picture taken: a picture is held whole while its product is written.
constexpr qint64 MaxPictureBytes = 64LL * 1024 * 1024;

// Shared by the product thread and the picture fetcher's worker.
class TPictureBudget {
public:
    // pictures in a row without an answer that end the requests
    static constexpr int SilentInARow = 3;
    // the time waited in all on pictures without an answer that ends them
    static constexpr qint64 SilentWaitMs = 180000;

    // false once the budget is spent: no further picture is requested
    bool MayRequest() const;
    // a request ended with an answer, an error status too: the row of silent ones ends
    void Answered();
    // a request that got no answer after waitedMs
    void Silent(qint64 waitedMs);
    // a product written without its picture
    void PictureMissing();
    int MissingPictures() const;
    // why no further picture is requested; empty while they are
    QString SpentReason() const;

private:
    mutable std::mutex m_mutex;
    int m_silentInARow = 0;
    qint64 m_silentWaitMs = 0;
    int m_missing = 0;
    QString m_spent;
};

// The budget of the running import; null outside one, where pictures have no budget.
TPictureBudget* RunPictureBudget();
void SetRunPictureBudget(TPictureBudget* budget);

// Downloads a picture into folder/fileName within budget (null: none). False when it did not
// arrive, with the transfer's error line, empty when the budget no longer let it be requested.
bool FetchPicture(TRestConnection& rest, const QString& url, const QString& folder, const QString& fileName,
                  TPictureBudget* budget, QString& error);
