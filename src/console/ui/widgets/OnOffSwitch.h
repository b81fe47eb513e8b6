// An on/off slider: "TAK" when on, "NIE" when off; a click or the space bar flips it.
#pragma once

#include <QAbstractButton>

class TOnOffSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit TOnOffSwitch(const QString& Name, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
};
