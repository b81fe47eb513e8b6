// One product of a part file: its record, the checks, its picture and the rows it writes into the
// ERP database of the B2B-2-ERP direction (stock card, picture, texts, one price per language).
#pragma once

#include <QDomElement>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

class TRestConnection;

struct TLanguage {
    int id = -1; // the ERP's language number
    QString code;
    QString description;
    QString name1;
    QString name2;
    QString price;
    QString gross;
    QString currency;
};

struct TProduct {
    static constexpr std::size_t MaxLanguages = 33;
    QString indeks;
    QString vat_eu;
    QString vat_pl;
    QString vat_ex;
    QString ean;
    QString availability;
    QString unitName; // already the ERP unit key
    std::size_t countryCount = 0;
    std::array<TLanguage, MaxLanguages> country;
};

// A commit is due once this many products passed the checks since the last stock-card commit.
constexpr int ProductCommitBatch = 25;
inline bool IsCommitDue(int productCounter)
{
    return productCounter >= ProductCommitBatch;
}

// The rows held for a batch's commit are committed at the end of the product that brings them to
// this many bytes (large pictures), before the batch has its 25 products.
constexpr qint64 ProductBatchBytes = 32LL << 20;

// Connections lost within one commit batch that are reopened and the batch written again; one
// more loses the batch.
constexpr int ProductBatchReplays = 3;

// How an import writes its products; the synchronisation program's is the default.
struct TProductImportProfile {
    // Every statement committed alone, the transaction kept open; a refused one rolled back and
    // logged as an ERROR line, without a reconnect. Off: a commit with every 25th stock card.
    bool CommitEachStatement = false;
    // B2B_FOTO matched on the index alone: one picture row per product, replaced when it changes.
    // Off: matched on index and content, so a changed picture adds a row.
    bool OnePictureRow = false;
    // A product without a picture address still gets its texts, stock card and prices.
    bool WriteWithoutPicture = false;
    // With SYNC_KM the picture row comes with the stock card, whatever SYNC_PHOTO says.
    bool PhotoWithStockCard = true;
    // An unreadable description ends the part file instead of being logged and passed over.
    bool DescriptionErrorEndsFile = false;
    // The service's own log lines and statement texts; an error of a part's walk reaches the part.
    bool ServiceTexts = false;
};

// The options a part file is imported with, read once per file.
struct TProductImportSettings {
    QString folder; // the download folder, with a trailing "/"
    bool syncPhoto = false;
    bool syncKm = false;
    int www = 0; // B2B_WWW as a whole number
    // the shortest of the ERP database's columns that hold a product's index, in characters, as
    // its metadata says ("TABLE.COLUMN"); 0 when none is known
    int indexChars = 0;
    QString indexColumn;
    TProductImportProfile profile;
    // Reads the index columns' metadata on the ERP transaction.
    static TProductImportSettings Read(const TProductImportProfile& profile = {});
};

// The codes of a product element and whether they pass the checks (an EAN of 1 to 12
// characters fails, so do an empty EAN and index together, an index the ERP database's code
// page cannot hold exactly, since two such indexes could meet on one stock card, and an index
// longer than indexChars, the index columns' length, when it is above 0). The index is taken in
// NFC, so that a decomposed accent gives the same index as a composed one.
struct TProductCodes {
    QString indeks;
    QString ean;
    QString picture; // the picture's complete address
    bool eanDamaged = false;
    bool codesMissing = false;
    QString indexOutside; // the characters of the index the ERP database cannot hold
    bool indexTooLong = false;
    bool Passes() const { return !eanDamaged && !codesMissing && indexOutside.isEmpty() && !indexTooLong; }
};
TProductCodes ReadProductCodes(const QDomElement& product, int indexChars);

class TPictureFetcher;

// Reads and writes one product element; productNo counts from 1 within the file. The picture
// comes from fetcher when one is given (position productNo - 1), else it is downloaded here.
void ImportProduct(const QDomElement& product, int& productCounter, int& stockCardCounter, int productNo,
                   const TProductImportSettings& settings, TPictureFetcher* fetcher = nullptr);
void ImportProduct(const QDomElement& product, int& productCounter, int& stockCardCounter, int productNo);

// Downloads the pictures of one part file on a worker thread with a connection of its own, in
// product order, while the products are written; a picture file is not replaced while an earlier
// product that uses the same name has not been released. The worker neither logs nor reads
// settings: failures are handed back to the product.
class TPictureFetcher {
public:
    TPictureFetcher(const TRestConnection& session, const QString& folder);
    ~TPictureFetcher(); // stops after the download under way
    TPictureFetcher(const TPictureFetcher&) = delete;
    TPictureFetcher& operator=(const TPictureFetcher&) = delete;

    // before Start, in increasing position
    void Add(int position, const QString& url, const QString& fileName);
    void Start();
    bool Has(int position) const;
    // waits for the download of that position; false with its error line when it failed
    bool Wait(int position, QString& error);
    // the product at position is written: a later download may replace its file
    void Release(int position);

private:
    struct State;
    std::unique_ptr<State> d;
};

// The readers of the language elements; false when an entry could not be read (more languages
// than the record holds, or a language element without its text), which is the product's
// description error. The entry keeps what was read.
bool ReadProductDescriptions(TProduct& product, const QDomElement& descriptions);
bool ReadProductNames(TProduct& product, const QDomElement& productElement);
// The text of a language element: that of its first child element (<PL><name>x</name></PL>), or
// its own when it holds the text directly (<PL>x</PL>); none when it holds neither.
std::optional<QString> LanguageText(const QDomElement& language);
void ReadProductPrices(TProduct& product, const QDomElement& prices);
// "GB" 38, "PL" 8, any other code -1; without regard to case
int LanguageCodeToId(const QString& code);

// The writers run on the ERP transaction (started when inactive) and commit after their statement
// when commit is set, or after every statement with the profile's CommitEachStatement. A refused
// statement is logged and undoes only itself.
// Raises index + " Plik ze zdjeciem produktu nie istnieje! " + path when the file is missing.
void WriteProductPhoto(const QString& index, const QString& picturePath, bool commit,
                       const TProductImportProfile& profile = {});
void WriteProductTexts(const TProduct& product, bool commit, const TProductImportProfile& profile = {});
// The stock card, then its prices; with commit, one commit for the whole product and the product
// counter back to 0.
void UpsertStockCard(const TProduct& product, bool commit, int& stockCardCounter, int productNo, int& productCounter,
                     int www, const TProductImportProfile& profile = {});
void WriteProductPrices(const TProduct& product, bool commit, const TProductImportProfile& profile = {});
// Commits the ERP transaction with the rows held for it. A lost connection is reopened and the
// products not yet committed are written again; when they cannot be, DbSynTools::EConnectionLost
// names how many were lost. The writers above do the same for their own statements.
void CommitProducts();

// "BMP", "PNG", "GIF", "JPG" from the first bytes, empty for none; "JPG" when unreadable.
QString DetectPictureFormat(const QString& fileName);
// Fixed point, up to 15 significant digits, "." always.
QString FormatDecimal(double value, int decimals);
// The decimal values of the text's code page 1250 bytes run together ("AB" gives "6566").
QString DecimalBytes(const QString& text);
// A number written with "."; nothing for any other text or a value that is not finite.
std::optional<double> ParseDecimal(const QString& text);
// The picture's file in the download folder: the EAN when it is a plain file name, else a
// file-safe Base64 of the EAN or of the index; always one plain name ending in ".png".
QString PictureFileName(const QString& ean, const QString& index);

// The text of an element's first child, trimmed; the element's name, trimmed.
QString NodeText(const QDomNode& node);
QString NodeNameText(const QDomNode& node);
