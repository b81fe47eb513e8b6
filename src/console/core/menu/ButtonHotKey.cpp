/*
 * Serves the hot-key picker without widgets. The offered keys come from APP_HOT_KEY in case-blind
 * text order. Each entry's text and the button's current index are read from the ITEM_HOT_KEY,
 * ITEM_TAG and ITEM_CAPTION columns of the local action table. A chosen entry is cut to its stored
 * form, which keeps a trailing blank, and is written first to the table row, then to
 * SYN_GUI_HOT_KEY. The readers cut trailing blanks before comparing, so the stored form still
 * matches an offered key.
 */
#include "console/core/menu/ButtonHotKey.h"

#include "common/MiscTools.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/menu/AppGUI.h"

#include <algorithm>

namespace {

const QString kItemTag = QStringLiteral("ITEM_TAG");
const QString kItemHotKey = QStringLiteral("ITEM_HOT_KEY");

} // namespace

QStringList SortedHotKeys()
{
    QStringList keys;
    for (const char* key : APP_HOT_KEY)
        keys << QString::fromLatin1(key);
    // The order is by text, not by key number: F1, F10, F11, F12, F2. The stable sort keeps keys
    // that differ only in case in their APP_HOT_KEY order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return keys;
}

QString HotKeyEntryText(const QString& Key, const TLocalTable& LocalActionTable)
{
    // ColumnIndex gives -1 for a column the table lacks. Without a caption column a matching key
    // still yields an entry with an empty caption, e.g. "F5 - ".
    const int keyColumn = LocalActionTable.ColumnIndex(kItemHotKey);
    const int captionColumn = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_CAPTION"));
    if (keyColumn >= 0) {
        // a whole key only: "F1" is not the key of a button holding "F10"
        for (int row = 0; row < LocalActionTable.RecordCount(); ++row) {
            const QString stored = CutSpaceCharOnEndString(LocalActionTable.Value(row, keyColumn).toString());
            if (!stored.isEmpty() && stored.compare(Key, Qt::CaseInsensitive) == 0) {
                const QString caption =
                    captionColumn >= 0 ? LocalActionTable.Value(row, captionColumn).toString() : QString();
                return Key + QStringLiteral(" - ") + caption;
            }
        }
    }
    // Also reached when the table has no ITEM_HOT_KEY column at all, so every key then reads as
    // free.
    return Key + QStringLiteral(" - skrót nie jest wykorzystany");
}

int HotKeyIndexOfButton(const QStringList& Keys, const TLocalTable& LocalActionTable, int Tag)
{
    const int row = LocalActionTable.Find({kItemTag}, {Tag});
    if (row < 0 || LocalActionTable.ColumnIndex(kItemHotKey) < 0)
        return -1;
    const QString stored = CutSpaceCharOnEndString(LocalActionTable.Value(row, kItemHotKey).toString());
    if (stored.isEmpty())
        return -1;
    for (int i = 0; i < Keys.size(); ++i)
        if (Keys.at(i).compare(stored, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString GetSelectHotKey(const QString& Entry)
{
    // Example: "F5 - Save" gives "F5 " with its blank kept. The readers cut trailing blanks, so
    // that stored value still compares equal to "F5".
    return Entry.left(Entry.indexOf(QLatin1Char(' ')) + 1);
}

bool SaveToDabatase(int Tag, int UserLogin, const QString& HotKey)
{
    return RunInUsersTransaction([&](db::Transaction& tr) {
        db::Query q(tr, QStringLiteral("UPDATE OR INSERT INTO SYN_GUI_HOT_KEY\n"
                                       "(ITEM_TAG, ITEM_HOT_KEY, UZYTKOWNIK)\n"
                                       "VALUES (:ITEM_TAG, :ITEM_HOT_KEY,:UZYTKOWNIK)\n"
                                       "MATCHING (ITEM_TAG,UZYTKOWNIK)"));
        q.setParam(kItemTag, Tag);
        q.setParam(kItemHotKey, HotKey);
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q.execute();
    });
}

bool StoreButtonHotKey(int Tag, int UserLogin, const QString& HotKey, TLocalTable& LocalActionTable)
{
    // Locate makes the button's row current for Edit, SetFieldValue and Post. A tag with no row,
    // or a table without the key column, skips the table, and only the database is written.
    if (LocalActionTable.ColumnIndex(kItemHotKey) >= 0 && LocalActionTable.Locate({kItemTag}, {Tag})) {
        LocalActionTable.Edit();
        LocalActionTable.SetFieldValue(kItemHotKey, HotKey);
        LocalActionTable.Post();
    }
    return SaveToDabatase(Tag, UserLogin, HotKey);
}
