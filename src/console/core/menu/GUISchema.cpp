/*
 * Runs the layout-schema statements on the users' database. It lists the distinct schema names
 * found in the buttons' table, and it deletes one schema from the header and button tables inside
 * a single transaction.
 */
#include "console/core/menu/GUISchema.h"

#include "console/core/base/LogicEngine.h"
#include "db/Query.h"

#include <QStringList>

void ReadGUISchemaNames(const std::function<void(const QString& Name)>& Each)
{
    // read whole before any is handed on: a read run again after a lost connection hands none twice
    const QStringList names = WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("select a.schemat\n"
                                          "from SYN_GUI_MENU_SCHEMAT a\n"
                                          "group by a.schemat\n"
                                          "order by a.schemat"));
        q.execute();
        QStringList read;
        while (q.next())
            read << q.text(QStringLiteral("SCHEMAT"));
        return read;
    });
    // The callback runs only after the transaction's work has returned, so it never runs inside
    // that transaction.
    for (const QString& name : names)
        Each(name);
}

bool DeleteGUISchema(const QString& Name)
{
    return RunInUsersTransaction([&](db::Transaction& tr) {
        // Each statement gets its own query, bound to the same name, inside the one transaction:
        // the header rows first, then the schema's buttons.
        for (const char* sql : {"delete from SYN_GUI_SCHEMAT\nwhere SCHEMAT=:SCHEMAT",
                                "delete from SYN_GUI_MENU_SCHEMAT\nwhere SCHEMAT=:SCHEMAT"}) {
            db::Query q(tr, QString::fromLatin1(sql));
            q.setParam(QStringLiteral("SCHEMAT"), Name);
            q.execute();
        }
    });
}
