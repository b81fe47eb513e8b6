/*
 * A dialog that reads a program file's version block through TVerInfoRes when it is constructed.
 * Each time it is shown, it refills a two-column, read-only table with key and value rows.
 * AddListViewItem appends one such row and keeps an opaque pointer with the caption cell. On
 * showing, the rows are filled first, then QDialog shows the window, then it is centred on its
 * parent's window or, without a parent, on the application's main window.
 */
#include "console/ui/main/MainFrm.h"

#include "console/ui/main/MiscToolsGui.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

void AddListViewItem(const QString& Caption, const QString& Value, const void* Data, QTableWidget* View)
{
    // The new row goes at the end: a table with 3 rows gets row index 3.
    const int row = View->rowCount();
    View->insertRow(row);
    auto* caption = new QTableWidgetItem(Caption);
    // The pointer is kept as a quintptr under Qt::UserRole, so it is read back with
    // value<quintptr>() and cast; nullptr is stored as 0.
    caption->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Data)));
    View->setItem(row, 0, caption);
    View->setItem(row, 1, new QTableWidgetItem(Value));
}

// Delegates to the file-name constructor with the path of the running executable.
TExe_info_form::TExe_info_form(QWidget* parent) : TExe_info_form(QCoreApplication::applicationFilePath(), parent)
{
}

TExe_info_form::TExe_info_form(const QString& FileName, QWidget* parent)
    : QDialog(parent, Qt::Tool), VerInfoRes(std::make_unique<TVerInfoRes>(FileName))
{
    setObjectName(QStringLiteral("Exe_info_form"));
    setWindowTitle(QStringLiteral("O PROGRAMIE"));
    setFixedSize(512, 256);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setAutoFillBackground(true);
    QPalette grey = frame->palette();
    grey.setColor(QPalette::Window, QColor(Qt::lightGray));
    frame->setPalette(grey);

    lvVersionInfo = new QTableWidget(0, 2, frame);
    lvVersionInfo->setObjectName(QStringLiteral("lvVersionInfo"));
    lvVersionInfo->setHorizontalHeaderLabels({QStringLiteral("Klucz"), QStringLiteral("Wartość")});
    lvVersionInfo->horizontalHeader()->hide();
    lvVersionInfo->verticalHeader()->hide();
    lvVersionInfo->setColumnWidth(0, 200);
    lvVersionInfo->setColumnWidth(1, 230);
    lvVersionInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvVersionInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvVersionInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    lvVersionInfo->setShowGrid(true);
    lvVersionInfo->verticalHeader()->setDefaultSectionSize(18);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    lvVersionInfo->setFont(font);
    QPalette info = lvVersionInfo->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
    lvVersionInfo->setPalette(info);

    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(6, 6, 6, 6);
    inner->addWidget(lvVersionInfo);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

void TExe_info_form::showEvent(QShowEvent* Event)
{
    // Filled before the base class shows the window, so the first layout and paint already see the
    // rows.
    FormShow();
    QDialog::showEvent(Event);
    // made without an owner: its place is the main window's all the same
    CentreOnOwner(this, parentWidget() ? parentWidget()->window() : ApplicationMainWindow());
}

void TExe_info_form::FormShow()
{
    // Clearing first keeps a second showing from appending the same rows again.
    lvVersionInfo->setRowCount(0);
    // Only predefined keys with a non-empty value get a row; the caption comes from VerNameArray
    // at the same index, so that array must have VerInfoTypeCount entries.
    for (int i = 0; i < VerInfoTypeCount; ++i) {
        const QString value = VerInfoRes->GetPreDefKeyString(static_cast<TVerInfoType>(i));
        if (!value.isEmpty())
            AddListViewItem(QString::fromLatin1(VerNameArray[i]), value, nullptr, lvVersionInfo);
    }
    const QString author = VerInfoRes->GetUserDefKeyString(QStringLiteral("Autor"));
    if (!author.isEmpty())
        AddListViewItem(QStringLiteral("Autor"), author, nullptr, lvVersionInfo);
    // These four rows are added even when their value is empty; the flags are joined with ", ".
    AddListViewItem(QStringLiteral("Wersja pliku"), VerInfoRes->GetFileVersion(), nullptr, lvVersionInfo);
    AddListViewItem(QStringLiteral("Wersja produktu"), VerInfoRes->GetProductVersion(), nullptr, lvVersionInfo);
    AddListViewItem(QStringLiteral("Znaczniki"), VerInfoRes->FileFlags().join(QStringLiteral(", ")), nullptr,
                    lvVersionInfo);
    AddListViewItem(QStringLiteral("System operacyjny"), VerInfoRes->GetFileOS(), nullptr, lvVersionInfo);
}
