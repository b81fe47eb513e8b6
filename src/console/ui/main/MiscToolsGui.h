// The window tools of MiscTools (the text and table tools are in common/MiscTools.h).
#pragma once

#include <QPoint>
#include <QString>
#include <QtCore/qnamespace.h>

#include <functional>

class QWidget;

// False for a multi-line editor (exactly QPlainTextEdit or QTextEdit, not a class derived from
// them): there Enter stays in the control instead of moving to the next one.
bool IsFindNextControl(const QWidget* Control);
// The keys of the console's data forms: Enter moves on to the next control (a multi-line editor
// keeps its Enter: false), Esc runs Cancel, F12 runs Post. False for every other key.
bool DataFormKeyDown(int Key, const QWidget* Focus, const std::function<void()>& Next,
                     const std::function<void()>& Cancel, const std::function<void()>& Post);
// Height of the screen's part that the desktop's panels take (its height less the available one).
int GetTaskBarWindowsHeight();
// Where a window asked for at TopLeft stays whole on the screen holding that point (its
// available part); a window larger than the screen keeps its top left corner on it.
QPoint PlaceOnScreen(const QWidget* Window, QPoint TopLeft);
// The application's main window (its top-level QMainWindow), or nullptr.
QWidget* ApplicationMainWindow();
// Window centred on Owner while that shows (else on the screen), kept whole on the screen (the
// available part).
void CentreOnOwner(QWidget* Window, const QWidget* Owner);
// The same with the main window as the owner.
void CentreOnMainWindow(QWidget* Window);
// The left mouse button is down at this moment.
bool MouseLeftButtonPressed();
// A folder picked by the user; empty when cancelled.
QString SelectDir();

// Tests: the mouse buttons as MouseLeftButtonPressed reads them; an empty function restores
// the real ones.
void SetMouseButtonsFunction(std::function<Qt::MouseButtons()> Buttons);
