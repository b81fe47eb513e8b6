// The console's window until the main window exists: it shows the user database the data
// module is connected to.
#pragma once

#include <QWidget>

class TDM;

class TStartForm : public QWidget {
    Q_OBJECT
public:
    explicit TStartForm(const QString& Database, QWidget* parent = nullptr);
};
