// The window that shows a synchronisation run's day log while the console waits for the run.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The day file of a command-line run of the synchronisation program at Moment.
QString FileNameFromDate(const QDateTime& Moment);
// Scrolls Memo so that its last line is in view.
void ScrollToLastLine(QPlainTextEdit* Memo);

class TsynProgressForm : public QWidget {
    Q_OBJECT
public:
    // A window of its own, always on top, centred on Owner's window (without one, on the screen).
    // It stays until the owner deletes it when the run ends: the close box only asks whether to
    // end the run as "Przerwij" does, and a close by the program itself is refused.
    explicit TsynProgressForm(QWidget* Owner = nullptr);

    QProgressBar* ProgressBar1;
    QPushButton* sbProcesProgress;
    QPushButton* sbBreak;
    QPlainTextEdit* ProcesProgressText;
    QTimer* Timer1;

    // Toggles the client height between 61 and 200.
    void sbProcesProgressClick();
    // Ends every run of the synchronisation program.
    void sbBreakClick();
    // Every 10 s: the bar advances by one, and the memo shows the whole day file of Now() when
    // there is one.
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    QWidget* FOwner;
    bool FPlaced = false;
    bool m_asking = false; // the close box's question is open
};

// Tests: what "Przerwij" ends the runs of the program file with (the number ended); an empty
// function restores platform::KillTask.
void SetKillTaskFunction(std::function<int(const QString&)> KillTask);
