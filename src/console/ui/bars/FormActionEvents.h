// The handlers of form bars: a click runs the form's action of the row, the right mouse button
// opens the control's popup.
#pragma once

#include <QString>
#include <Qt>

#include <functional>

class ImageListBox;
class QWidget;

// The handlers of form bars. Attach is idempotent: the painter and the forms may both call it.
class TFormActionEvents {
public:
    static void Attach(ImageListBox* Box);
    static void OnImageListBoxClick(ImageListBox* Sender);
    static void OnImageListBoxItemMouseDown(ImageListBox* Sender, int ItemIndex);
    static void OnImageListBoxItemMouseEnter(ImageListBox* Sender, int ItemIndex);
    // Left: the main window's expand menus hidden. Right: the control's popup key handed to the
    // popup handler with the sender's form.
    static void OnMouseDown(QWidget* Sender, Qt::MouseButton Button);
    static void OnMouseActivate(QWidget* Sender, Qt::MouseButton Button);
    // Where a right click's key goes (the popup engine); none: nothing opens.
    using TPopupHandler = std::function<void(QWidget* Form, const QString& ControlKey)>;
    static void SetPopupHandler(TPopupHandler Handler);
};
