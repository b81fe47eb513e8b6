/*
 * Runs the unit mapping dialog: a table over Jm.Data through a model that lets only the JM_REST
 * column be edited, with an editor limited to Jm::ColumnWidth characters. Connecting and loading
 * wait until the window is first shown, so their messages appear over it. Post commits the open
 * edit, checks and saves the rows, then accepts. Every close goes through done, which ends Jm's
 * connection.
 */
#include "console/ui/settings/frmJM.h"

#include "common/LocalTableModel.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/dialogs/uSimpleDialogGui.h"
#include "console/ui/settings/JmGrid.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The one column, matched by its header text, whose cells accept edits.
const QString EditableColumn = QStringLiteral("JM_REST");

// Only the platform's side of a mapping is edited here.
class TJmModel : public TLocalTableModel {
public:
    using TLocalTableModel::TLocalTableModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = TLocalTableModel::flags(index);
        // Every column whose header is not JM_REST loses ItemIsEditable.
        if (index.isValid() && headerData(index.column(), Qt::Horizontal).toString() != EditableColumn)
            f &= ~Qt::ItemIsEditable;
        return f;
    }
    // A plain store: the table runs no handlers here, and the reset a post sends would close
    // the very editor being committed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override
    {
        // Refuses any role other than editing and any read-only cell; the value goes straight into
        // the table and no dataChanged signal is emitted.
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
            return false;
        Table().SetValue(index.row(), index.column(), value);
        return true;
    }
};

// The editor takes no more than the column holds.
class TJmDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The length limit applies only to line edits; other editors are returned unchanged.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(Jm::ColumnWidth);
        return editor;
    }
};

} // namespace

TfrmJM::TfrmJM(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmJM"));
    setWindowTitle(QStringLiteral("Jednostki miar"));
    resize(420, 480); // the thirteen default rows in view

    acFORM_POST = new QAction(this);
    acFORM_POST->setObjectName(QStringLiteral("acFORM_POST"));
    connect(acFORM_POST, &QAction::triggered, this, &TfrmJM::acFORM_POSTExecute);
    acFORM_CANCEL = new QAction(this);
    acFORM_CANCEL->setObjectName(QStringLiteral("acFORM_CANCEL"));
    connect(acFORM_CANCEL, &QAction::triggered, this, &TfrmJM::acFORM_CANCELExecute);

    auto* grid = new TJmGrid(this);
    DBGrid1 = grid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The model is built over Jm.Data and parented to the dialog.
    FModel = new TJmModel(Jm.Data, this);
    DBGrid1->setModel(FModel);
    DBGrid1->setItemDelegate(new TJmDelegate(DBGrid1));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    ImageListBox* bar = CreateSimpleDialogBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    layout->addWidget(bar->parentWidget()); // the bar's panel
}

TfrmJM::~TfrmJM()
{
    // the model watches Jm.Data, which goes before the children do
    delete FModel;
    Jm.Disconnect();
}

void TfrmJM::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // after the window is on screen, so that a slow or failed connection is seen over it
    if (!FActivationQueued) {
        FActivationQueued = true;
        QTimer::singleShot(0, this, &TfrmJM::FormActivate);
    }
}

void TfrmJM::FormActivate()
{
    try {
        // When there is no database, the callback opens the connection settings on page 0; a false
        // result rejects the dialog.
        if (!Jm.connectTob2bDB([] { DisplaySynBazaForm(0); })) {
            reject();
            return;
        }
        Jm.loadData();
    } catch (const std::exception& e) {
        PublishException(e);
    }
    // KLUCZ and TYP are hidden when present (ColumnIndex >= 0), and this runs even after a load
    // exception.
    for (const QString& column : {QStringLiteral("KLUCZ"), QStringLiteral("TYP")}) {
        const int index = Jm.Data.ColumnIndex(column);
        if (index >= 0)
            DBGrid1->setColumnHidden(index, true);
    }
}

void TfrmJM::acFORM_POSTExecute()
{
    // Commits the open editor first, so its text is in the data before CheckData runs.
    static_cast<TJmGrid*>(DBGrid1)->CommitEdit();
    // A non-empty result is the refusal message; the dialog stays open with its edits.
    if (const QString refused = Jm.CheckData(); !refused.isEmpty()) {
        Komunikat(QString(), refused, QStringLiteral("W"), 1);
        return;
    }
    try {
        Jm.SaveData();
    } catch (const std::exception& e) {
        PublishException(e);
        return;
    }
    accept();
}

void TfrmJM::acFORM_CANCELExecute()
{
    reject();
}

void TfrmJM::done(int r)
{
    // Disconnects before QDialog::done, whether the dialog is posted, cancelled or rejected.
    Jm.Disconnect();
    QDialog::done(r);
}
