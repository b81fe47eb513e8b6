// The console's main window: for now what the start-up needs.
#pragma once

#include <QMainWindow>
#include <QStringList>

// The caption of the main window, by which a second start finds it.
extern const QString AppTitleBar;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // With StarApplication set, runs the start-up; Terminated() tells whether it failed.
    explicit TMainForm(const QStringList& Arguments, QWidget* parent = nullptr);
    bool Terminated() const { return m_terminated; }
    // The one way to show the window: while nobody is logged in the login runs first, and the
    // window stays hidden when it fails.
    void ShowRequest();

private:
    bool m_terminated = false;
};
