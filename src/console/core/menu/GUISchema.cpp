#include "console/core/menu/GUISchema.h"

#include "console/core/base/LogicEngine.h"
#include "db/Query.h"

void ReadGUISchemaNames(const std::function<void(const QString& Name)>& Each)
{
    db::Query q(UsersTransaction(), QStringLiteral("select a.schemat\n"
                                                   "from SYN_GUI_MENU_SCHEMAT a\n"
                                                   "group by a.schemat\n"
                                                   "order by a.schemat"));
    q.execute();
    while (q.next())
        Each(q.text(QStringLiteral("SCHEMAT")));
}

bool DeleteGUISchema(const QString& Name)
{
    return RunInUsersTransaction([&](db::Transaction& tr) {
        for (const char* sql : {"delete from SYN_GUI_SCHEMAT\nwhere SCHEMAT=:SCHEMAT",
                                "delete from SYN_GUI_MENU_SCHEMAT\nwhere SCHEMAT=:SCHEMAT"}) {
            db::Query q(tr, QString::fromLatin1(sql));
            q.setParam(QStringLiteral("SCHEMAT"), Name);
            q.execute();
        }
    });
}
