/*
 * Builds the single message dialog of the process and routes the console logic's message and error
 * calls to it. The dialog has a fixed layout, four painted pictures and three flat buttons.
 * KomunikatDialog creates the dialog on first use and calls Execute. Execute sets a wait cursor,
 * lets Prepare hide everything and show the picture and button set of the message, then runs the
 * dialog through ExecModal. showEvent centres the window, takes focus and drops the wait cursor.
 * The buttons, the close box and the Enter and Escape keys end the dialog with 6, 2 or 1.
 */
#include "console/ui/dialogs/Komunikaty.h"

#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "db/Trace.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Used as the window title at construction and again on every Prepare, whatever caption the caller
// passed.
const QString kTitle = QStringLiteral(" DURAZOVA.SYN ");

// Guarded pointer: it becomes null if the dialog is deleted, so KomunikatDialog builds a new one
// rather than using a dangling one.
QPointer<TKomunikat_form> g_form;

enum class Picture { Error, Question, Warning, Information };

// Paints one picture on a transparent square with sides of length size. Shapes are inset by 2
// pixels, and the glyph font is 5/8 of the side, e.g. 40 pixels for 64.
QPixmap drawPicture(Picture kind, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2, 2, size - 4, size - 4);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(size * 5 / 8);
    p.setFont(f);
    switch (kind) {
    case Picture::Error: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd0, 0x20, 0x20));
        p.drawEllipse(r);
        QPen pen(Qt::white, size / 9.0, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // The cross runs between 32% and 68% of the side, for 64 from about 20.5 to 43.5, with a
        // pen a ninth of the side wide.
        const qreal a = size * 0.32, b = size * 0.68;
        p.drawLine(QPointF(a, a), QPointF(b, b));
        p.drawLine(QPointF(a, b), QPointF(b, a));
        break;
    }
    case Picture::Question:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x60, 0xc0));
        p.drawEllipse(r);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
        break;
    case Picture::Warning: {
        QPainterPath tri;
        // The apex is at the top middle, with a 3-pixel margin at the sides and 5 pixels at the
        // bottom.
        tri.moveTo(size / 2.0, 3);
        tri.lineTo(size - 3, size - 5);
        tri.lineTo(3, size - 5);
        tri.closeSubpath();
        p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.5));
        p.setBrush(QColor(0xf5, 0xc8, 0x10));
        p.drawPath(tri);
        p.setPen(Qt::black);
        // The mark is drawn in a band from 18% to 93% of the height, so that it sits low inside
        // the triangle.
        p.drawText(QRectF(0, size * 0.18, size, size * 0.75), Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    case Picture::Information:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x60, 0xc0));
        p.drawEllipse(r);
        p.setPen(Qt::white);
        f.setFamily(QStringLiteral("serif"));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("i"));
        break;
    }
    return pm;
}

// Every picture sits at the same spot, left of the text frame, and starts hidden; Prepare shows at
// most one.
QLabel* pictureLabel(QWidget* parent, Picture kind, int size)
{
    auto* l = new QLabel(parent);
    l->setGeometry(8, 14, size, size);
    l->setPixmap(drawPicture(kind, size));
    l->hide();
    return l;
}

// The frames only draw lines; they let mouse events through, so clicks reach the buttons they
// overlap.
QFrame* outline(QWidget* parent, const QRect& geometry, QFrame::Shape shape = QFrame::Box)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Plain);
    f->setGeometry(geometry);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return f;
}

// No focus, so keys go to the dialog's keyPressEvent rather than to a button. The button starts
// hidden.
QToolButton* flatButton(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(geometry);
    b->hide();
    return b;
}

// The console logic's dialog interface, answered by this file's windows. The caption is passed on
// to KomunikatDialog, which ignores it.
class TUiDialogs : public TConsoleDialogs {
public:
    qint16 Komunikat(const QString& Caption, const QString& Text, const QString& Kind, quint16 Buttons) override
    {
        return KomunikatDialog(Caption, Text, Kind, Buttons);
    }
    void ErrorBox(const QString& Text) override { ErrorBoxDialog(Text); }
};

} // namespace

TKomunikat_form::TKomunikat_form(QWidget* parent)
    : QDialog(parent,
              // without the customize hint the window system adds its minimise and maximise boxes
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Komunikat_form"));
    setWindowTitle(kTitle);
    setModal(true);
    // Fixed at 378 by 139 pixels; every child below is placed by absolute geometry inside that
    // area.
    setFixedSize(378, 139);

    shframe = outline(this, QRect(0, 0, 378, 139));
    frame = outline(this, QRect(78, 4, 297, 89));
    memtxt = new QTextEdit(this);
    memtxt->setReadOnly(true);
    memtxt->setFrameShape(QFrame::NoFrame);
    memtxt->setGeometry(80, 6, 293, 85);
    memtxt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memtxt->setFocusPolicy(Qt::NoFocus);

    Image1 = pictureLabel(this, Picture::Error, 64);
    Image2 = pictureLabel(this, Picture::Question, 66);
    Image3 = pictureLabel(this, Picture::Warning, 64);
    Image4 = pictureLabel(this, Picture::Information, 64);

    // The sbOK and sbNO pair and the sbClose button share the right-hand strip from x 286. Prepare
    // shows at most one of the two sets, never both.
    frameTAKNIE = outline(this, QRect(198, 100, 176, 34));
    sbOK = flatButton(this, QStringLiteral("&TAK"), QRect(201, 103, 83, 28));
    separate = outline(this, QRect(286, 104, 1, 26), QFrame::VLine);
    sbNO = flatButton(this, QStringLiteral("&NIE"), QRect(288, 103, 83, 28));
    frameExit = outline(this, QRect(286, 100, 88, 34));
    sbClose = flatButton(this, QStringLiteral("&Wyjście"), QRect(289, 103, 82, 28));
    // Only the outer frame and the text frame stay visible; each button frame appears with its
    // button set.
    for (QFrame* f : {frameTAKNIE, separate, frameExit})
        f->hide();

    connect(sbOK, &QToolButton::clicked, this, &TKomunikat_form::sbOKClick);
    connect(sbNO, &QToolButton::clicked, this, &TKomunikat_form::sbNOClick);
    connect(sbClose, &QToolButton::clicked, this, &TKomunikat_form::sbCloseClick);

    // the form sees the keys before its controls
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // The dialog takes focus itself, so keys pressed while no child has focus still reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

void TKomunikat_form::sbOKClick()
{
    // Execute returns these codes as exec hands them back.
    done(6);
}

void TKomunikat_form::sbNOClick()
{
    done(2);
}

void TKomunikat_form::sbCloseClick()
{
    done(1);
}

// The close box, and any other reject such as the one from EndModalDialogs, answers 2, the same as
// sbNO.
void TKomunikat_form::reject()
{
    done(2);
}

// Enter clicks whichever of sbClose and sbOK is showing, and Escape clicks whichever of sbClose
// and sbNO is showing. With Buttons 1, both keys give 1; with Buttons 6, Enter gives 6 and Escape
// gives 2. Other keys go to QDialog.
void TKomunikat_form::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (sbClose->isVisibleTo(this))
            sbClose->click();
        if (sbOK->isVisibleTo(this))
            sbOK->click();
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        if (sbClose->isVisibleTo(this))
            sbClose->click();
        if (sbNO->isVisibleTo(this))
            sbNO->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Each key press in a watched child is handled here and consumed, so no child ever receives one.
// Other events go on as usual.
bool TKomunikat_form::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TKomunikat_form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // over the window that asks, else in the middle of the screen
    QWidget* owner = QApplication::activeWindow();
    // The dialog is centred on the active window unless that window is this dialog. With no other
    // active window it is centred on the screen's available area, and an invalid rect leaves the
    // position unchanged.
    const QRect area =
        (owner && owner != this) ? owner->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    raise();
    activateWindow();
    setFocus();
    // The wait cursor set by Execute ends as soon as the message is visible, so the user answers
    // with the normal cursor.
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
}

// Resets the shared window for the next message: every optional part is hidden, then the picture
// of Kind and the button set of Buttons are shown.
void TKomunikat_form::Prepare(const QString& Text, const QString& Kind, quint16 Buttons)
{
    for (QWidget* w : std::initializer_list<QWidget*>{sbOK, sbNO, sbClose, Image1, Image2, Image3, Image4, frameTAKNIE,
                                                      frameExit, separate})
        w->hide();
    setWindowTitle(kTitle);
    memtxt->setPlainText(Text);
    // Selecting all applies the centring to every paragraph. The cursor then moves back to the
    // start so the text shows from its first line.
    memtxt->selectAll();
    memtxt->setAlignment(Qt::AlignHCenter);
    QTextCursor c = memtxt->textCursor();
    c.clearSelection();
    c.movePosition(QTextCursor::Start);
    memtxt->setTextCursor(c);
    QLabel* picture = nullptr;
    // Kind is matched by its single letter in either case; any other value shows no picture.
    if (Kind == QLatin1String("L") || Kind == QLatin1String("l"))
        picture = Image1;
    else if (Kind == QLatin1String("P") || Kind == QLatin1String("p"))
        picture = Image2;
    else if (Kind == QLatin1String("W") || Kind == QLatin1String("w"))
        picture = Image3;
    else if (Kind == QLatin1String("I") || Kind == QLatin1String("i"))
        picture = Image4;
    if (picture) {
        picture->show();
        picture->raise();
    }
    // Only 1 and 6 name button sets; any other value shows no button.
    if (Buttons == 1) {
        frameExit->show();
        sbClose->show();
    } else if (Buttons == 6) {
        frameTAKNIE->show();
        separate->show();
        sbOK->show();
        sbNO->show();
    }
}

// The wait cursor is pushed once, guarded by m_waitCursor. It is popped either by showEvent or at
// the end here when the window never showed, so each push gets one restore.
qint16 TKomunikat_form::Execute(const QString& Text, const QString& Kind, quint16 Buttons)
{
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    try {
        Prepare(Text, Kind, Buttons);
    } catch (...) {
        // shown as far as it was prepared
        db::TraceError("TKomunikat_form::Execute");
    }
    // One beep per message, before the modal loop starts.
    QApplication::beep();
    int result = 1;
    try {
        result = ExecModal(*this);
    } catch (...) {
        // a message that cannot be shown answers as its first button
        db::TraceError("TKomunikat_form::Execute");
        result = 1;
    }
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    // The exec result, e.g. 6 from sbOK, is narrowed to qint16. ExecModal's QDialog::Rejected
    // while the program ends comes back as 0.
    return qint16(result);
}

// Only reads the guarded pointer; it never creates the dialog.
TKomunikat_form* Komunikat_form()
{
    return g_form;
}

// The caption parameter is unnamed and unused; the title always comes from Prepare.
qint16 KomunikatDialog(const QString&, const QString& Text, const QString& Kind, quint16 Buttons)
{
    try {
        if (!g_form) {
            // No parent, so the dialog is a top-level window that lives until the post routine
            // deletes it.
            g_form = new TKomunikat_form();
            // freed with the application
            qAddPostRoutine([] { delete g_form.data(); });
        }
        return g_form->Execute(Text, Kind, Buttons);
    } catch (...) {
        // a message that cannot be shown answers as its first button
        db::TraceError("KomunikatDialog");
        return 1;
    }
}

// Kind L shows the error picture and Buttons 1 shows the sbClose button; the answer is dropped.
void ErrorBoxDialog(const QString& Text)
{
    // the console's own dialog, like every other message of it
    KomunikatDialog(QString(), Text, QStringLiteral("L"), 1);
}

// The object handed to SetConsoleDialogs is a function-local static that lives until the program
// exits, and repeated calls hand over the same object.
void InstallConsoleDialogs()
{
    static TUiDialogs dialogs;
    SetConsoleDialogs(&dialogs);
}
