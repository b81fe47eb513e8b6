/*
 * Fills the frame's contents with a diagonal hatch in the palette's Mid colour, then lets QFrame
 * draw the frame over it.
 */
#include "console/ui/widgets/HatchPanel.h"

#include <QPainter>

THatchPanel::THatchPanel(QWidget* Parent) : QFrame(Parent)
{
    setFrameShape(QFrame::StyledPanel);
}

void THatchPanel::paintEvent(QPaintEvent* Event)
{
    {
        QPainter p(this);
        p.fillRect(contentsRect(), QBrush(palette().color(QPalette::Mid), Qt::BDiagPattern));
    }
    QFrame::paintEvent(Event);
}
