// The task editor's repeat count.
#pragma once

#include <QLineEdit>
#include <QSpinBox>

// A spin box whose number changes only through its arrows.
class TUpDownEdit : public QSpinBox {
public:
    explicit TUpDownEdit(QWidget* parent) : QSpinBox(parent) { lineEdit()->setReadOnly(true); }
};
