// The console's login: command line, single sign-on, then the dialog.
#pragma once

#include <QDialog>

class ImageListBox;
class QLineEdit;
class QPushButton;

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget* parent = nullptr);

    ImageListBox* LoginPicture;
    QLineEdit* edtLogin;
    QLineEdit* edtPassword;
    QPushButton* btnZatwierdz;
    QPushButton* btnPorzuc;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Zatwierdz();
};

// Sets IsLogged; true when a user is logged in. A connection failure of the user database
// leaves it as an exception.
bool Login();

// After the login: true when the user database holds every interface table of the console.
// Otherwise the message dialog names the missing ones and how to create them, and the result is
// false. A failed read is raised.
bool CheckInterfaceTables();
