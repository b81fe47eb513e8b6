// The right-click popups of the console's forms: each form hands in its built-in popup buttons,
// which are kept once as schema rows (SYN_POPUP_ACTION_SCHEMAT) and once per user
// (SYN_POPUP_ACTION_USER, where the user's choice of shown buttons and their order live). The
// form keeps the user's rows in a child "PopupCDS"; a lookup reads the rows of one popup key.
#pragma once

#include "common/LocalTable.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>

// One built-in popup button as a form hands it in.
struct TPopupRecord {
    QString PARENT_FORM;
    QString CONTROL;
    QString ACTION_NAME;
    QString ITEM_CAPTION;
    QString ITEM_HINT;
    QString ITEM_HOT_KEY;
    qint32 ITEM_ORDER = 0;
    qint32 ITEM_TAG = 0;
    qint16 HAS_CHILDREN = 0;
    qint16 IS_CHILDREN = 0;
    qint16 ITEM_USER = 0;
    qint32 ITEM_IMAGE_ID = 0;
};

std::span<const TPopupRecord> FMainFormPopup();
std::span<const TPopupRecord> BUTTON_POPUP_LOG_FORM();
// one empty row each: those forms show no popup
std::span<const TPopupRecord> BUTTON_POPUP_BAZA();
std::span<const TPopupRecord> BUTTON_POPUP_SYN_DANE();

// The form's copy of its popup rows, a child of the form named "PopupCDS". The form holds it and
// lets it go before its children are deleted.
class TPopupCDS : public QObject {
public:
    explicit TPopupCDS(QObject* Owner);
    TLocalTable Data;
};

// The error a lookup raises for a form without its copy.
class EPopupError : public std::runtime_error {
public:
    explicit EPopupError(const QString& Message) : std::runtime_error(Message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The name a form's popup rows are stored under: its bar's pattern name (GetGUIPatternNameForm) by
// the kind the form tells (SetGUIFormKind) and its object name.
QString PopupPatternName(const QObject* ParentForm);

// The popup key of a clicked control's name (the name is upper-cased first).
QString PopupKeyOfName(const QString& ComponentName);

// The form's "PopupCDS", or nullptr.
TPopupCDS* FindPopupCDS(const QObject* ParentForm);

// Registers a form's popups: with "-u" the schema rows of the form are rewritten, then the copy
// is built from the user's rows, else the schema rows, writing the built-in ones when neither
// exist. With "-d" the controls the rows name are looked for on the form. Database failures
// leave the copy as the tables give it.
void PopupCreate(QObject* ParentForm, std::span<const TPopupRecord> PopupActionArray,
                 std::unique_ptr<TPopupCDS>& LocalMemorySet);
// The built-in rows written into the schema (matched on PARENT_FORM, CONTROL, ITEM_TAG), in one
// transaction; false when it was rolled back.
bool PopupUpdateRecords(std::span<const TPopupRecord> PopupActionArray);

// A user's rows in step with the schema: rows whose schema row is gone are deleted, schema rows
// the user lacks are added, shown.
void VaidateUserPrivPopupContent(int UserLoginAsInteger);

// The rows of one popup of the form, ordered by ITEM_ORDER, into XQuery; true when there are
// any. The form's missing copy raises EPopupError.
bool GetPopupDataItems(QObject* ParentForm, const QString& ControlName, TLocalTable& XQuery);

// The schema rows of one form and popup key (both upper-cased) into tmpCDS, emptied first.
void GetItemsFromSchemat(const QString& ParentName, const QString& ControlName, TLocalTable& tmpCDS);

// Every row as the logged-in user's row, in one transaction; false when it was rolled back.
bool SavePopupRecords(TLocalTable& PopupCDS);

// The stored picture of a popup button (empty when none).
QByteArray GetPopupIconAsStream(const QString& FormName, const QString& ControlName, const QString& ActionName);

// Carries ITEM_ORDER and ITEM_USER of edited rows back into the form's copy.
void RefreshParentFormPopupData(QObject* AForm, TLocalTable* ASource);

// The per-item texts of a form's image list boxes, for the control check; set by the windows.
using TPopupItemTexts = std::function<QStringList(const QObject* Form)>;
void SetPopupItemTexts(TPopupItemTexts ItemTexts);
// The popup keys of the copy (children left out) that name nothing on the form, each as
// "PARENT_FORM=x, CONTROL=y; "; a non-empty list is shown as "BRAK KOMPONENTU".
QString CheckControlsAvailable(const QObject* ParentForm, TLocalTable& local);

// Edit kinds of a popup, and the selection after a reload.
enum TUpdatePopup { upUpdate = 0, upInsert = 1, upDelete = 2, upMoveUp = 3, upMovevDn = 4 };
int SetPopupItemIndex(TUpdatePopup UpdatePopup, int ItemIndex);
