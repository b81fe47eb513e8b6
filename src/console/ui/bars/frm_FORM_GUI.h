// The prototype form: a form with a form menu bar, on which the settings dialog previews the
// form-bar look.
#pragma once

#include "common/LocalTable.h"

#include <QWidget>

class ImageListBox;
class QTabWidget;

class Tfrm_FORM_GUI : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_FORM_GUI(QWidget* parent = nullptr);
    ~Tfrm_FORM_GUI() override;

    QWidget* Panel = nullptr;
    ImageListBox* FormGUI = nullptr;
    QTabWidget* PageControl1 = nullptr; // hidden
    TLocalTable LocalActionTableButtons;
};
