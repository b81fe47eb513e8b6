/*
 * Builds the window shown before the main window exists. It shows a caption, the connected user
 * database's path in bold and selectable with the mouse, and an exit button at the bottom right
 * that closes the window. The stretch keeps the button apart from the labels.
 */
#include "console/ui/StartForm.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TStartForm::TStartForm(const QString& Database, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StartForm"));
    setWindowTitle(QStringLiteral(" DURAZOVA.SYN "));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Połączono z bazą danych użytkowników:"), this);
    auto* path = new QLabel(Database, this);
    path->setObjectName(QStringLiteral("lblDatabase"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = path->font();
    bold.setBold(true);
    path->setFont(bold);
    auto* close = new QPushButton(QStringLiteral("&Wyjście"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(caption);
    layout->addWidget(path);
    layout->addStretch();
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(460, 140);
}
