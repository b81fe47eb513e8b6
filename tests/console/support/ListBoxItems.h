// The buttons of an image list box read back in their order.
#pragma once

#include "console/ui/widgets/ImageListBox.h"

#include <QList>

// the items' tags; none for no box
inline QList<int> tagsOf(const ImageListBox* Box)
{
    QList<int> tags;
    for (int i = 0; Box && i < Box->ItemCount(); ++i)
        tags << Box->Item(i)->Tag();
    return tags;
}
