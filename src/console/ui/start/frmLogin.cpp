/*
 * The console's login. Login() first tries the saved credentials, then the DURAZOVA single
 * sign-on, and only if both fail shows TLoginForm. The form catches Enter, F12 and Esc through an
 * event filter on its edits and buttons, which passes each key press to keyPressEvent. It sends
 * Enter and F12 to "Zatwierdz" and Esc to "Porzuć". Zatwierdz checks the credentials through
 * Core().DM, stores them in the settings with IsLogged on success, and closes the dialog.
 * CheckInterfaceTables runs after a login and refuses to go on while the user database lacks the
 * console's tables.
 */
#include "console/ui/start/frmLogin.h"

#include "common/SettingsXml.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TLoginForm::TLoginForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("DURAZOVA.SYN - logowanie"));
    // A tool window with only a title bar and a close button; the size is fixed to fit the layout
    // below.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(321, 135);

    // one item the size of the box, for the suite's login picture
    LoginPicture = new ImageListBox(this);
    LoginPicture->setObjectName(QStringLiteral("LoginPicture"));
    LoginPicture->setFixedSize(102, 90);
    LoginPicture->SetItemWidth(102);
    LoginPicture->SetItemHeight(90);
    LoginPicture->SetItemHorizontalSpacing(0);
    LoginPicture->SetItemVerticalSpacing(0);
    LoginPicture->SetTextVisible(false);
    // The one item is added before the image is loaded into the box.
    LoginPicture->AddItem();
    LoadImageFromDatabase(QStringLiteral("USER_LOGIN_IMAGE"), LoginPicture, true);

    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    // The login is limited to 10 characters and the password to 20.
    edtLogin->setMaxLength(10);
    edtLogin->setToolTip(QStringLiteral("Wpisz swój identyfikator  w programie"));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setMaxLength(20);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setToolTip(QStringLiteral("Wpisz swoje haslo, aby zalogowac sie do programy"));
    auto* lblLogin = new QLabel(QStringLiteral("&Użytkownik :"), this);
    lblLogin->setBuddy(edtLogin);
    auto* lblPassword = new QLabel(QStringLiteral("&Hasło          :"), this);
    lblPassword->setBuddy(edtPassword);

    btnZatwierdz = new QPushButton(QStringLiteral("&Zatwierdz"), this);
    btnZatwierdz->setObjectName(QStringLiteral("btnZatwierdz"));
    btnZatwierdz->setToolTip(QStringLiteral("Zatwierdzenie swojego logowania do baz danych"));
    btnPorzuc = new QPushButton(QStringLiteral("&Porzuć"), this);
    btnPorzuc->setObjectName(QStringLiteral("btnPorzuc"));
    btnPorzuc->setToolTip(QStringLiteral("Porzucenie logowania do baz danych programu "));
    // the form answers Enter, F12 and Esc itself
    for (QPushButton* b : {btnZatwierdz, btnPorzuc}) {
        // Without this, a focused button would take Enter itself before the form's own handling.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // tight enough for the fixed size: picture, labels, fields and buttons side by side unclipped
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->addWidget(LoginPicture, 0, 0, 3, 1);
    grid->addWidget(lblLogin, 0, 1);
    grid->addWidget(edtLogin, 0, 2);
    grid->addWidget(lblPassword, 1, 1);
    grid->addWidget(edtPassword, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    buttons->addStretch();
    buttons->addWidget(btnZatwierdz);
    buttons->addWidget(btnPorzuc);
    grid->addLayout(buttons, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);

    // Key presses on these four widgets pass through eventFilter to the form first.
    for (QWidget* w : {static_cast<QWidget*>(edtLogin), static_cast<QWidget*>(edtPassword),
                       static_cast<QWidget*>(btnZatwierdz), static_cast<QWidget*>(btnPorzuc)})
        w->installEventFilter(this);

    connect(btnZatwierdz, &QPushButton::clicked, this, &TLoginForm::Zatwierdz);
    connect(btnPorzuc, &QPushButton::clicked, this, &QDialog::reject);
}

void TLoginForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // made without an owner: in the middle of the screen, over the splash while that shows
    CentreOnOwner(this, parentWidget() ? parentWidget()->window() : nullptr);
    // The fields are cleared each time the form is shown, so no earlier entry stays in them.
    edtLogin->clear();
    edtPassword->clear();
    edtLogin->setFocus();
    raise();
    activateWindow();
}

bool TLoginForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        // keyPressEvent accepts the keys it handles and ignores all others. Only the ignored ones
        // go on to the watched widget.
        keyPressEvent(static_cast<QKeyEvent*>(Event));
        if (Event->isAccepted())
            return true;
        // left ignored, the edit's own handling of a key (Tab) would be repeated by the dialog
        Event->accept();
    }
    // For a key press this passes on to the watched widget's normal handling.
    return QDialog::eventFilter(Watched, Event);
}

void TLoginForm::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F12:
        btnZatwierdz->click();
        break;
    case Qt::Key_Escape:
        btnPorzuc->click();
        break;
    case Qt::Key_F1:
        break; // no help file ships with the system
    default:
        Event->ignore();
        return;
    }
    // F1 falls through to here too: it is accepted and does nothing.
    Event->accept();
}

void TLoginForm::Zatwierdz()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TSettings& s = AppSettings();
    // Cleared first, so a failed or aborted attempt never leaves an earlier login marked as
    // current.
    s.SetIsLogged(false);
    bool ok = false;
    try {
        ok = Core().DM->Login(edtLogin->text(), edtPassword->text());
    } catch (const std::exception& e) {
        // The wait cursor is restored on both paths; an exception is shown and the dialog stays
        // open.
        QApplication::restoreOverrideCursor();
        PublishException(e);
        return;
    }
    QApplication::restoreOverrideCursor();
    if (ok) {
        // The credentials are stored only after the database accepted them.
        s.SetUserName(edtLogin->text());
        s.SetPassword(edtPassword->text());
        s.SetIsLogged(true);
        accept();
        return;
    }
    Komunikat(
        QStringLiteral("Błąd logowania"),
        QStringLiteral(
            "Podany użytkownik lub hasło są nieprawidłowe !\r\n Spróbuj ponownie, rozróżniane są duże/małe litery "),
        QStringLiteral("I"), 1);
    // After a rejection both fields are emptied and the login field has the focus again.
    edtLogin->clear();
    edtPassword->clear();
    edtLogin->setFocus();
}

bool Login()
{
    TSettings& s = AppSettings();
    // These two tries are outside the try block, so their exceptions reach the caller. IsLogged
    // records their result before the dialog is shown.
    bool ok = Core().DM->Login(s.UserName(), s.Password());
    if (!ok)
        ok = Core().DM->LoginFromDurazova();
    s.SetIsLogged(ok);
    if (ok)
        return true;
    try {
        TLoginForm form;
        // Only the dialog's own exceptions are caught here; they are shown and count as a failed
        // login.
        return ExecModal(form) == QDialog::Accepted;
    } catch (const std::exception& e) {
        PublishException(e, true);
        return false;
    }
}

bool CheckInterfaceTables()
{
    const QStringList missing = Core().DM->MissingInterfaceTables();
    if (missing.isEmpty())
        return true;
    // what to do first: the names may need the scroll bar
    QString text = QStringLiteral("W bazie danych użytkowników brakuje tabel interfejsu konsoli. ");
    // The message depends on whether this run already had the switch that creates the tables.
    // Example: missing "A" and "B" ends the text with "Brakujące tabele: A, B.".
    if (AppSettings().UpdateTable())
        text += QStringLiteral("Start z przełącznikiem -u nie utworzył ich: sprawdź, czy użytkownik bazy danych "
                               "może zmieniać jej strukturę.");
    else
        text += QStringLiteral("Jedno uruchomienie programu z przełącznikiem -u je utworzy.");
    text += QStringLiteral("\r\nBrakujące tabele: ") + missing.join(QStringLiteral(", ")) + QLatin1Char('.');
    Komunikat(QStringLiteral("Brak tabel"), text, QStringLiteral("L"), 1);
    return false;
}
