// The unit and VAT mapping window: the rows of JM_REST_PARSER in the database named by DB_FILE,
// of which only the platform's side can be edited.
#pragma once

#include "console/core/settings/Jm.h"

#include <QDialog>

class QAction;
class QTableView;
class TLocalTableModel;

class TfrmJM : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJM(QWidget* parent = nullptr);
    ~TfrmJM() override;

    // the window's own connection and its rows
    TJm Jm;
    QTableView* DBGrid1;
    QAction* acFORM_POST;
    QAction* acFORM_CANCEL;

    // Connects and shows the rows; without a database named, the connection settings open and
    // the window closes. Runs once, when the window first shows.
    void FormActivate();
    // Stores the edits and closes; a failed write is shown and the window stays with the edits.
    void acFORM_POSTExecute();
    void acFORM_CANCELExecute();

    // Every way of closing ends the connection.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FActivationQueued = false;
    TLocalTableModel* FModel;
};
