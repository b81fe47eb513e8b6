// The right mouse button on a control opens its popup; the left one hides the main window's
// expand menus.
#pragma once

#include <Qt>

class QObject;
class QWidget;

class TPopupActionEvents {
public:
    TPopupActionEvents() = delete;
    static void OnMouseDown(QObject* Sender, Qt::MouseButton Button);
    // The control (a grid's viewport for a grid) calls OnMouseDown on each press.
    static void Attach(QWidget* Control);
};
