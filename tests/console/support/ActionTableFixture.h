// The main window's local action table as the menu routines read it: the ten fields of the
// master list of menu buttons, filled from rows given by the test.
#pragma once

#include "common/LocalTable.h"

#include <QList>
#include <QString>
#include <QVariant>

struct TActionRow {
    QVariant Tag;
    QString Caption;
    QString Hint;
    QVariant Visible = 1;
    QString HotKey = QString();
    QVariant ImageId = QVariant();
    QString Action = QString();
    QString Section = QString();
    int SectionOrder = 0; // ITEM_SECTION_ID
};

inline TLocalTable MakeActionTable(const QList<TActionRow>& Rows)
{
    using Kind = db::FieldInfo::Kind;
    TLocalTable t({TLocalColumn{"ITEM_TAG", Kind::Integer}, TLocalColumn{"ITEM_ACTION", Kind::Text, true, 100},
                   TLocalColumn{"ITEM_CAPTION", Kind::Text, true, 100},
                   TLocalColumn{"ITEM_HINT", Kind::Text, true, 200}, TLocalColumn{"ITEM_VISIBLE", Kind::Integer},
                   TLocalColumn{"ITEM_HOT_KEY", Kind::Text, true, 100},
                   TLocalColumn{"ITEM_SECTION", Kind::Text, true, 100}, TLocalColumn{"ITEM_SECTION_ID", Kind::Integer},
                   TLocalColumn{"SECTION_ID", Kind::Integer}, TLocalColumn{"ITEM_IMAGE_ID", Kind::Integer}});
    for (const TActionRow& r : Rows)
        t.AppendRow({r.Tag, r.Action, r.Caption, r.Hint, r.Visible, r.HotKey, r.Section, r.SectionOrder, 0, r.ImageId});
    t.First();
    return t;
}
