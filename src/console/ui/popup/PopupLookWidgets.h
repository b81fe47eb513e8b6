// The user's popup look applied to the windows and their list boxes.
#pragma once

#include "common/LocalTable.h"
#include "console/core/popup/PopupLook.h"

#include <QColor>
#include <QFont>
#include <QString>

class ImageListBox;
class ImageListBoxItem;
class QWidget;

// A font from the look record's name, size, style bits (1 bold, 2 italic, 4 underline,
// 8 strike-out) and colour (0x00BBGGRR).
QFont PopupFont(const TLocalTable& PopupSettings, QColor* Colour = nullptr);
// The window's colour and border, and the move bar's, from the look record.
void SetPopupFormDesign(QWidget* PopupForm, QWidget* MovePanel, const TLocalTable& PopupSettings);
// The record applied to a list box; the layout it gives is returned.
TPopupButtonLayout SetPopupUserSettings(ImageListBox* ListBox, const TLocalTable& PopupSettings);
// A wrapped caption for a list box item: the paragraphs as lines.
QString PopupCaptionText(const QString& Html);
// Rows with ITEM_USER 1, by ITEM_ORDER, as items: an "acSeparator" row is a separator.
void AddButtonsToListBox(ImageListBox* ListBox, TLocalTable& local, const TPopupButtonLayout& Layout,
                         const QFont& Font);
bool IsPopupSeparator(const ImageListBoxItem* Item);
// The button opens a child popup (its row has children): drawn with an arrow at its right.
bool OpensChildPopup(const ImageListBoxItem* Item);
// Sizes the window for the list box's items in Columns; MovePanelHeight is added.
void SetFormSize(QWidget* AForm, ImageListBox* AListBox, const TPopupButtonLayout& Layout, int Columns, int BorderWidth,
                 int MovePanelHeight);
// The pixels under the list box, taken with the window hidden, as its background.
void SetTransparentPicture(QWidget* PopupForm, ImageListBox* PopupListBox);
// Shows the window when the list has items, selecting the first when none is.
void PopupOnScreen(QWidget* PopupForm, ImageListBox* PopupListBox);
