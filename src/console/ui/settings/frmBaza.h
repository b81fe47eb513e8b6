// The connection settings screen: REST service and databases of the three directions.
#pragma once

#include "console/core/popup/PopupGUI.h"
#include "console/core/settings/Baza.h"

#include <QMap>
#include <QWidget>

#include <memory>

class QAction;
class QFormLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;

class TfrmBaza : public QWidget {
    Q_OBJECT
public:
    // Page 0 B2B-2-ERP / REST, 1 ERP-2-B2B, 2 B2B-2-B2B.
    explicit TfrmBaza(int Page, QWidget* parent = nullptr);

    int fID = 1;
    QLabel* lbCaption = nullptr;
    QStackedWidget* pcPages = nullptr;
    QScrollArea* Scroll[3] = {};
    // by control name (edB2B2ERP_B2B_HOST ...)
    QMap<QString, QLineEdit*> Fields;

    QAction* ac_FORM_POST = nullptr;
    QAction* ac_FORM_CANCEL = nullptr;
    QAction* AC_REST = nullptr;
    QAction* acINIT = nullptr;
    QAction* AC_B2B = nullptr;
    QAction* AC_B2B2B2B = nullptr;
    QAction* AC_TEST = nullptr;
    QAction* acB2B_2_B2B = nullptr;
    // the form's popup rows
    std::unique_ptr<TPopupCDS> PopupCDS;

    QLineEdit* Field(const QString& Control) const { return Fields.value(Control); }
    int ActivePage() const;
    // every field from its option
    void LoadSettings();

    void ac_FORM_POSTExecute();
    void AC_TESTExecute();
    void ShowPage(int Page);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    QMap<QString, QString> FieldValues() const;
    // the parts of the window, made once by the constructor
    void makeActions();
    // a field's edit, with its chooser for a folder or a file, as a row of its page
    void addField(QFormLayout* form, const Baza::TField& f);
    void placeBars();
    void connectActions();
};

// Opens the window on Page, or brings the open one to the front on the page it shows.
void DisplaySynBazaForm(int Page);
// The open window; nullptr when there is none.
TfrmBaza* SynBazaForm();
