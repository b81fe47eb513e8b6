// An on/off slider: "TAK" when on, "NIE" when off; a click or the space bar flips it.
#pragma once

#include <QAbstractButton>

class TOnOffSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit TOnOffSwitch(const QString& Name, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool IsOn() const { return isChecked(); }
    void SetOn(bool On) { setChecked(On); }
    // For a switch whose text is no label of its own: from now on the text says "TAK" or "NIE"
    // as the switch is set.
    void TextFollowsState();

protected:
    void paintEvent(QPaintEvent* Event) override;
};
