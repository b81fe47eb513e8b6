/*
 * A push button that paints the chosen colour on its face and opens the colour dialog when
 * clicked. It emits ColorChanged only when a new colour is picked, not when the value is set in
 * code. WinColor and ColorNumber convert between the stored number and QColor.
 */
#include "console/ui/widgets/ColorButton.h"

#include "console/core/menu/UserGUISettnigs.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/menu/TextMetricsWidgets.h"

#include <QColorDialog>
#include <QPainter>

TColorButton::TColorButton(QWidget* Parent) : QPushButton(Parent)
{
    setMinimumWidth(80);
    connect(this, &QPushButton::clicked, this, [this] { pick(); });
}

void TColorButton::SetColorValue(quint32 Value)
{
    m_value = Value;
    update();
}

void TColorButton::pick()
{
    // The dialog opens on the current value.
    QColorDialog dialog(WinColor(m_value), this);
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    QColor chosen = dialog.selectedColor();
    // If no selection is valid, the colour the dialog shows at closing is used.
    if (!chosen.isValid())
        chosen = dialog.currentColor();
    const quint32 value = ColorNumber(chosen.red(), chosen.green(), chosen.blue());
    // Picking the same colour again emits nothing.
    if (value == m_value)
        return;
    SetColorValue(value);
    emit ColorChanged();
}

void TColorButton::paintEvent(QPaintEvent* Event)
{
    QPushButton::paintEvent(Event);
    QPainter p(this);
    p.fillRect(rect().adjusted(6, 5, -6, -5), WinColor(m_value));
    p.setPen(palette().color(QPalette::WindowText));
    // One pixel less on the right and bottom than the fill, because the outline of a 1-pixel pen
    // reaches one pixel past its rectangle.
    p.drawRect(rect().adjusted(6, 5, -7, -6));
}
