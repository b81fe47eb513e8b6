// The console's message dialog: one modal window for every message and yes/no question.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QTextEdit;
class QToolButton;

class TKomunikat_form : public QDialog {
    Q_OBJECT
public:
    explicit TKomunikat_form(QWidget* parent = nullptr);

    // Prepares the window for one message (see Komunikat) and shows it modally.
    qint16 Execute(const QString& Text, const QString& Kind, quint16 Buttons);

    QTextEdit* memtxt = nullptr;
    QLabel* Image1 = nullptr; // "L" error
    QLabel* Image2 = nullptr; // "P" question
    QLabel* Image3 = nullptr; // "W" warning
    QLabel* Image4 = nullptr; // "I" information
    QToolButton* sbOK = nullptr;
    QToolButton* sbNO = nullptr;
    QToolButton* sbClose = nullptr;
    QFrame* frame = nullptr;
    QFrame* shframe = nullptr;
    QFrame* frameTAKNIE = nullptr;
    QFrame* frameExit = nullptr;
    QFrame* separate = nullptr;

public slots:
    void sbOKClick();
    void sbNOClick();
    void sbCloseClick();
    void reject() override; // the close box: result 2

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Prepare(const QString& Text, const QString& Kind, quint16 Buttons);
    bool m_waitCursor = false;
};

// The one dialog of the process, made on first use; nullptr before.
TKomunikat_form* Komunikat_form();
// The dialog for one message: title " DURAZOVA.SYN " whatever the caption, a system sound, the
// picture of the kind, the buttons of the set. Result 6 "&TAK", 2 "&NIE" or the close box,
// 1 "&Wyjście" or a failure to show. Nothing leaves it.
qint16 KomunikatDialog(const QString& Caption, const QString& Text, const QString& Kind, quint16 Buttons);
// The error box of the database routines: the message dialog with the error picture and the
// close button.
void ErrorBoxDialog(const QString& Text);

// Routes the console logic's Komunikat and error box to these windows.
void InstallConsoleDialogs();
