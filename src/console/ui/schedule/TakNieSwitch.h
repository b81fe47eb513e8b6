// The task editor's yes/no switch.
#pragma once

#include <QPushButton>

// A two-state slider: on shows "TAK", off "NIE".
class TTakNieSwitch : public QPushButton {
public:
    explicit TTakNieSwitch(QWidget* parent = nullptr);
    bool IsOn() const { return isChecked(); }
    void SetOn(bool On) { setChecked(On); }
};
