// The synchronisation rules screen: what each direction transfers.
#pragma once

#include "console/core/popup/PopupGUI.h"
#include "console/core/settings/Dane.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <memory>

class QAction;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;
class TOnOffSwitch;

class TfrmDane : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDane(QWidget* parent = nullptr);

    int fID = 1;
    QLabel* lbCaption = nullptr;
    QStackedWidget* pcPages = nullptr;
    QScrollArea* Scroll[3] = {};
    // every data, table, document and mode switch by name
    QMap<QString, TOnOffSwitch*> SwitchControls;
    QSpinBox* spinDAYLIMIT = nullptr;
    QLabel* lbLanguages = nullptr;
    QPushButton* btnPobierzREST = nullptr;
    QWidget* pnLanguageList = nullptr;
    // the language switches in creation order
    QList<TOnOffSwitch*> LanguageSwitches;

    QAction* AC_FORM_POST = nullptr;
    QAction* AC_FORM_CANCEL = nullptr;
    QAction* acINIT = nullptr;
    QAction* AC_REST_SYN = nullptr;
    QAction* AC_REST_PDF = nullptr;
    QAction* ac_b2b_b2b = nullptr;
    // the form's popup rows
    std::unique_ptr<TPopupCDS> PopupCDS;

    TOnOffSwitch* Switch(const QString& Name) const { return SwitchControls.value(Name); }
    int ActivePage() const;
    // true when no B2B-2-B2B mode is on
    bool SynB2BModelSpecified() const;
    void SetState(TOnOffSwitch* Control, bool On);

    void LoadXmlData();
    void AC_FORM_POSTExecute();
    // A number field whose text is not a number of its range is named in a message and gets
    // the focus; false then.
    bool CheckNumberFields();
    // "Pobierz z REST"
    void FetchLanguages();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    Dane::TState State() const;
    void ShowPage(int Page);
    void ModeToggled(TOnOffSwitch* Control, bool On);
    // the parts of the window, made once by the constructor
    void makeActions();
    TOnOffSwitch* addSwitchRow(QGridLayout* Grid, const QString& Name, const QString& Caption);
    // page 0: the languages the REST service offers
    void buildLanguagePage(QWidget* Page);
    // page 1: documents
    void buildDocumentPage(QWidget* Page, QGridLayout* Grid);
    // page 2: the mode of B2B-2-B2B
    void buildModePage(QWidget* Page);
    void placeBars();
    void connectActions();
    QVBoxLayout* m_languageLayout = nullptr;
};

// Opens the window on its first page, or brings the open one to the front.
void DisplaySynDaneForm();
// The open window; nullptr when there is none.
TfrmDane* SynDaneForm();
