/*
 * A checkable push button that starts unchecked as "NIE" and relabels itself "TAK" or "NIE" on
 * each toggle.
 */
#include "console/ui/schedule/TakNieSwitch.h"

TTakNieSwitch::TTakNieSwitch(QWidget* parent) : QPushButton(QStringLiteral("NIE"), parent)
{
    setCheckable(true);
    setAutoDefault(false);
    connect(this, &QPushButton::toggled, this,
            [this](bool on) { setText(on ? QStringLiteral("TAK") : QStringLiteral("NIE")); });
}
