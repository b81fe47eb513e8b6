// The hatched frame the dialogs show where a field is left out.
#pragma once

#include <QFrame>

class THatchPanel : public QFrame {
    Q_OBJECT
public:
    explicit THatchPanel(QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;
};
