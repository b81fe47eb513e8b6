// The look of the popup windows: the user's SYN_POPUP_GUI row with its defaults, the button
// layout by caption position, caption wrapping, window size and window positions. Fonts are
// measured by the windows; everything here works on the numbers they give.
#pragma once

#include "common/LocalTable.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <span>

// The move bar's height of the main and the child popup.
constexpr int POPUP_MOVE_PANEL_HEIGHT = 20;

struct TPopupGUIColumn {
    QString Name;
    QVariant Default; // null for KLUCZ and UZYTKOWNIK: set otherwise
};
// Every column of SYN_POPUP_GUI in table order.
std::span<const TPopupGUIColumn> PopupGUIColumns();

// Each leaves the record in edit mode. Defaults: KLUCZ the record count + 1, UZYTKOWNIK the user.
void SetDefaultPopupSettings(TLocalTable& local, int UserId);
// Empty fields (NULL, or an empty text) get their defaults; in memory only.
void ValidatePopupSettings(TLocalTable& local);
// The logged-in user's row from the database into local (columns of SYN_POPUP_GUI); the
// default row written when there is none; then validated. Errors are raised.
void LoadPopupSettings(TLocalTable& local);
// An empty record: the logged-in user's defaults, saved.
void CheckPopuSettings(TLocalTable& PopupSettings);
// UPDATE OR INSERT matched on UZYTKOWNIK, KLUCZ left out; false when rolled back.
bool SavePopupSettings(TLocalTable& PopupSettings);

int PopupIntValue(const TLocalTable& local, const QString& Column);
int SetPopupColumnsCount(const TLocalTable& local);
bool IsTransparentPopup(const TLocalTable& local);
bool IsShowOnePopup(const TLocalTable& local);

// Layout kinds: 1 caption above the picture, 2 below, 3 left of it, 4 right of it.
// Stored 1..4 are themselves, 0 is above, anything else right.
int SetAlignPopupTextType(int Align);

enum class TPopupAlign { Top, Bottom, Left, Right };

// A list box's button geometry.
struct TPopupButtonLayout {
    int ItemWidth = 0;
    int ItemHeight = 0;
    int ItemHorizontalSpacing = 1;
    int ItemVerticalSpacing = 1;
    int PictureWidth = 0;
    int PictureHeight = 0;
    int PictureMarginLeft = 5, PictureMarginTop = 5, PictureMarginRight = 5, PictureMarginBottom = 5;
    int PictureLeftOffset = 0;
    TPopupAlign PictureAlign = TPopupAlign::Left;
    bool TextVisible = true;
    int CaptionWidth = 0;
    int CaptionHeight = 0;
    int CaptionTop = 0;
    int CaptionMarginLeft = 5, CaptionMarginTop = 5, CaptionMarginRight = 5, CaptionMarginBottom = 5;
    int CaptionLeftOffset = 0;
    TPopupAlign CaptionAlign = TPopupAlign::Right;
    // where the text sits in the caption area: Top centred at the top, Bottom at the bottom,
    // Left / Right centred vertically at that side
    TPopupAlign TextAlign = TPopupAlign::Left;
    int SeparatorSpacing = 8;
};

// The layout of a kind. TextHeight is the font's caption height, BlankWidth a blank's width.
void SetPopupButtonSettings(TPopupButtonLayout& Layout, int TextAlign, int ItemWidth, int ItemHeight, bool TextVisible,
                            int TextHeight, int BlankWidth);

// The popup window's size for its items (true: a separator) laid out in Columns.
QSize PopupFormSize(const TPopupButtonLayout& Layout, int Columns, int BorderWidth, const QList<bool>& Separators,
                    int ExtraHeight);

// The caption as "<p>line</p>" paragraphs for the caption area, each line HTML-escaped. TextWidthOf measures a text in
// pixels; FontHeight is the font's pixel height (negative for a point size).
QString SetCustomButtonCaption(const std::function<int(const QString&)>& TextWidthOf, int FontHeight, int TextWidth,
                               int TextHeight, const QString& itCaption);

// Window positions. Cursor: the mouse's screen position; Screen: the screen's size; TaskBar:
// the task bar's height.
QPoint MainPopupPosition(QPoint Cursor, QSize Size, QSize Screen, int TaskBar);
QPoint ChildPopupInPlacePosition(QPoint Cursor, QSize Size, QSize Screen);
// Beside the main popup, at the height of its selected row.
QPoint ChildPopupBesidePosition(QPoint MainPos, QSize MainSize, int MainItemIndex, int MainItemHeight,
                                int MainVerticalSpacing, int ChildColumns, QSize Size, QSize Screen);
QPoint EditMenuPosition(QPoint Cursor, QSize Size, QSize Screen);
QPoint AddButtonPosition(QSize Size, QSize Screen);
// The add-button dialog (Size with its frame) beside the popup it edits, so that the popup, which
// stays on top, covers none of it: right of it, else left, else above, else below, 10 pixels
// apart; kept whole on Screen. Without room on any side: centred on Screen.
QPoint AddButtonBesidePosition(QSize Size, QRect Popup, QRect Screen);
