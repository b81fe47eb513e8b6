// How the console's logic reaches the user: the message dialog Komunikat and the error box.
// The windows live in console/ui, which installs them at start; tests install a fake.
#pragma once

#include <QString>

class TConsoleDialogs {
public:
    virtual ~TConsoleDialogs() = default;
    // The message dialog. Kind "L" error, "P" question, "W" warning, "I" information (either
    // case; anything else: no picture); Buttons 1 close, 6 yes/no, else none. Result 6 yes,
    // 2 no or the close box, 1 close (and when showing failed). Caption is not shown.
    virtual qint16 Komunikat(const QString& Caption, const QString& Text, const QString& Kind, quint16 Buttons) = 0;
    // An error's text shown to the user; nothing is answered.
    virtual void ErrorBox(const QString& Text) = 0;
};

// Not owned; nullptr removes them.
void SetConsoleDialogs(TConsoleDialogs* Dialogs);
TConsoleDialogs* ConsoleDialogs();

// Through the installed dialogs. Without any the text goes to stderr and Komunikat gives 1.
// Nothing leaves them: a failure gives 1.
qint16 Komunikat(const QString& Caption, const QString& Text, const QString& Kind, quint16 Buttons);
void ErrorBox(const QString& Text);
