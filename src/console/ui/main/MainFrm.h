// The information window: the version block of the console's own program as key and value rows.
#pragma once

#include "console/core/base/VerInfoRes.h"

#include <QDialog>

#include <memory>

class QTableWidget;

// Appends a row: the caption, then the value; Data rides along with the caption.
void AddListViewItem(const QString& Caption, const QString& Value, const void* Data, QTableWidget* View);

class TExe_info_form : public QDialog {
    Q_OBJECT
public:
    // Reads the running program's version block; its errors leave the constructor.
    explicit TExe_info_form(QWidget* parent = nullptr);
    // The same for another program file.
    explicit TExe_info_form(const QString& FileName, QWidget* parent = nullptr);

    QTableWidget* lvVersionInfo;
    std::unique_ptr<TVerInfoRes> VerInfoRes;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();
};
