// The log viewer: any log file opened for reading, and saved elsewhere.
#pragma once

#include "console/core/popup/PopupGUI.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <stdexcept>

class QAction;
class QFileDialog;
class QGroupBox;
class QPlainTextEdit;
class QTabWidget;

class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file's text: UTF-8, or Windows-1250 when it is not valid UTF-8 (a log written on Windows);
// line ends as LF, without the last line's end.
QString LogFileText(const QByteArray& Data);

class TDataSyncLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TDataSyncLogForm(QWidget* Owner = nullptr);

    QWidget* FormGUI;
    QWidget* FormBTN;
    QTabWidget* PageControl;
    QWidget* tsLogFile;
    QGroupBox* LogTextFileGroup;
    QPlainTextEdit* LogTextFile;
    QFileDialog* LogFileOpenDialog;
    QFileDialog* LogTxtFile;

    QAction* acFORM_CANCEL;
    QAction* acINIT;
    QAction* AC_LOAD_FILE_LOG;
    QAction* AC_FILE_LOG_SAVE;
    QAction* AC_POPUP_LOAD_LOG_FILE;
    QAction* AC_POPUP_SAVE_LOG_FILE;
    // the popup's actions and rows
    QObject* PopupActionList;
    std::unique_ptr<TPopupCDS> PopupCDS;

    void acINITExecute();
    // The chosen file in the memo, its time in the caption.
    void AC_LOAD_FILE_LOGExecute();
    // The memo's lines into the chosen file: UTF-8, each line ended by CR LF.
    void AC_FILE_LOG_SAVEExecute();
    void acFORM_CANCELExecute();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

// Opens the viewer modally over Owner; true when it was closed with OK.
bool DisplayLogFile(QWidget* Owner);
