/*
 * Offers a hot key for one menu button in a modal list and stores the chosen one. SetButtonHotKey
 * fills the list with the sorted keys, rewrites each row's text from the action table and
 * preselects the row of the button's key. After "&Zapisz" it turns the chosen row's text back into
 * a key and stores it. Enter, Escape and the arrows are handled by an event filter on the dialog
 * and its three children, so they act the same wherever the focus is.
 */
#include "console/ui/menu/ButtonHotKey.h"

#include "console/core/menu/ButtonHotKey.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TButtonHotKeyForm::TButtonHotKeyForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ButtonHotKeyForm"));
    setWindowTitle(QStringLiteral("SKRÓT DO PRZYCISKU"));
    resize(380, 320);

    lboxHotKey = new QListWidget(this);
    lboxHotKey->setObjectName(QStringLiteral("lboxHotKey"));
    lboxHotKey->setSelectionMode(QAbstractItemView::SingleSelection);
    btnSave = new QPushButton(QStringLiteral("&Zapisz"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("&Porzuć"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter is ours (see eventFilter), not the platform's default button
    btnSave->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lboxHotKey);
    layout->addLayout(buttons);

    // Save is enabled only while a row is current; a cleared list reports -1 and disables it
    // again.
    connect(lboxHotKey, &QListWidget::currentRowChanged, this, [this](int Row) { btnSave->setEnabled(Row >= 0); });
    connect(lboxHotKey, &QListWidget::itemDoubleClicked, this, [this] {
        if (btnSave->isEnabled())
            btnSave->click();
    });
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Key presses go to the focused widget, not the dialog, so the filter sits on every widget
    // that can hold the focus.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(lboxHotKey), static_cast<QWidget*>(btnSave),
                       static_cast<QWidget*>(btnCancel)})
        w->installEventFilter(this);
}

void TButtonHotKeyForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (FIndex >= 0 && FIndex < lboxHotKey->count())
        lboxHotKey->setCurrentRow(FIndex);
    lboxHotKey->setFocus();
}

bool TButtonHotKeyForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(Watched, Event);
    const int key = static_cast<QKeyEvent*>(Event)->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (btnSave->isEnabled())
            btnSave->click();
        // Enter is consumed even while Save is disabled, so it never reaches the list or a button.
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // On the list the arrows pass on and move the row; elsewhere the first arrow only moves
        // the focus to the list and is consumed.
        if (Watched == lboxHotKey)
            return false;
        lboxHotKey->setFocus();
        return true;
    default:
        return QDialog::eventFilter(Watched, Event);
    }
}

void SetButtonHotKey(int LeftPosition, int TopPosition, int UserLogin, TLocalTable& LocalActionTable, int Tag)
{
    auto form = std::make_unique<TButtonHotKeyForm>();
    App().ButtonHotKeyForm = form.get();
    // Declared after form, so it is destroyed first: App().ButtonHotKeyForm is cleared on every
    // return, before the dialog is freed.
    struct TForget {
        ~TForget() { App().ButtonHotKeyForm = nullptr; }
    } forget;
    form->move(LeftPosition, TopPosition);

    const QStringList keys = SortedHotKeys();
    form->lboxHotKey->clear();
    form->lboxHotKey->addItems(keys);
    // The index is taken from the bare keys before the rows get their display text; row i still
    // holds keys[i], so the index fits the list.
    const int index = HotKeyIndexOfButton(keys, LocalActionTable, Tag);
    for (int i = 0; i < form->lboxHotKey->count(); ++i)
        form->lboxHotKey->item(i)->setText(HotKeyEntryText(keys.at(i), LocalActionTable));
    // An index of zero or below leaves FIndex at its default 0, so the first row is preselected
    // then.
    if (index > 0)
        form->SetPreselectIndex(index);

    if (ExecModal(*form) != QDialog::Accepted)
        return;
    const QListWidgetItem* chosen = form->lboxHotKey->currentItem();
    if (!chosen)
        return;
    // The row shows display text, so GetSelectHotKey turns it back into the key that is stored.
    StoreButtonHotKey(Tag, UserLogin, GetSelectHotKey(chosen->text()), LocalActionTable);
}
