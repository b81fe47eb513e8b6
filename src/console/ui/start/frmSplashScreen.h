// The start-up: splash window, switches, connection to the user database or the first-run
// dialog, login.
#pragma once

#include "console/core/start/SettingsFrm.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class TSplashScreenForm : public QWidget, public IProgress {
    Q_OBJECT
public:
    explicit TSplashScreenForm(QWidget* parent = nullptr);
    void NewTask(const QString& Title, int MaxValue) override;
    void NextStep() override;
    void SmothShow();
    void SmothHide();

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// False: the program must end. Arguments: the command line after the program's name.
bool InitializeApp(const QStringList& Arguments);

// The pause between the steps of the closing progress (tests make it none).
void SetStartUpSleep(std::function<void(int Milliseconds)> Sleep);
