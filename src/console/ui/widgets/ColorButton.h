// A button that picks a colour.
#pragma once

#include <QPushButton>

// A colour picker: shows its colour and opens the colour dialog; the value is 0x00BBGGRR.
class TColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColorButton(QWidget* Parent = nullptr);
    quint32 ColorValue() const { return m_value; }
    // no signal
    void SetColorValue(quint32 Value);

signals:
    void ColorChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void pick();
    quint32 m_value = 0;
};
