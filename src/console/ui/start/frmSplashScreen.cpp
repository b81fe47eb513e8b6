/*
 * Runs the console's start-up behind a painted splash window that also stands as the core's
 * progress sink. InitializeApp checks the command line, connects to the user database or falls
 * back to the first-run dialog, and then logs in. On a silent start it skips the splash and the
 * login, and connects the scheduler database when that is requested. Whatever the outcome, it
 * tears the splash down and clears Core().GProgress before returning. The splash's progress
 * methods draw nothing, so the closing progress loop only paces the start.
 */
#include "console/ui/start/frmSplashScreen.h"

#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/base/LogicEngine.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/start/frmCheckInitSettings.h"
#include "console/ui/start/frmLogin.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <memory>

namespace {

// The default pause blocks the thread; SetStartUpSleep can replace it.
std::function<void(int)> StartUpSleep = [](int Milliseconds) {
    QThread::msleep(static_cast<unsigned long>(Milliseconds));
};

// the message of E with the text appended, as an exception PublishException can show
ESynError Appended(const std::exception& E, const QString& Text)
{
    return ESynError(ExceptionMessage(E) + QStringLiteral("\r\n") + Text);
}

} // namespace

void SetStartUpSleep(std::function<void(int)> Sleep)
{
    // An empty function installs a pause that does nothing.
    StartUpSleep = Sleep ? std::move(Sleep) : [](int) {};
}

TSplashScreenForm::TSplashScreenForm(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashScreenForm"));
    // 1000 by 562 of picture plus a 2-pixel frame on each side.
    setFixedSize(1000 + 4, 562 + 4);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSplashScreenForm::NewTask(const QString&, int)
{
}
void TSplashScreenForm::NextStep()
{
}

void TSplashScreenForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The white fill shows only as the 2-pixel frame around the gradient.
    p.fillRect(rect(), Qt::white);
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    QLinearGradient g(inner.topLeft(), inner.bottomRight());
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    g.setColorAt(1, QColor(0x9d, 0xc3, 0xe6));
    p.fillRect(inner, g);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(48);
    f.setBold(true);
    p.setFont(f);
    p.drawText(inner, Qt::AlignCenter, QStringLiteral("DURAZOVA.SYN"));
    f.setPointSize(16);
    f.setBold(false);
    p.setFont(f);
    p.drawText(inner.adjusted(0, 0, 0, -40), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("Synchronizacja pakietu DURAZOVA.ERP/B2B"));
}

void TSplashScreenForm::SmothShow()
{
    // The window becomes opaque in 256 steps, from 0/255 to 255/255, after a first paint at zero
    // opacity.
    setWindowOpacity(0);
    show();
    repaint();
    for (int alpha = 0; alpha <= 255; ++alpha)
        setWindowOpacity(alpha / 255.0);
}

void TSplashScreenForm::SmothHide()
{
    for (int alpha = 255; alpha >= 0; --alpha)
        setWindowOpacity(alpha / 255.0);
    hide();
}

bool InitializeApp(const QStringList& Arguments)
{
    App().SplashScreenForm = std::make_unique<TSplashScreenForm>();
    // The core reports progress to the splash until tearDown runs.
    Core().GProgress = App().SplashScreenForm.get();
    auto tearDown = [] {
        App().SplashScreenForm->SmothHide();
        // GProgress is cleared before the splash is destroyed, so the core never holds a pointer
        // to a deleted widget.
        Core().GProgress = nullptr;
        App().SplashScreenForm.reset();
    };
    try {
        // Command-line errors come before the splash is shown.
        CheckCmdLineParams(Arguments);
    } catch (const std::exception& e) {
        PublishException(Appended(e, QStringLiteral("Program nie zostanie uruchomiony. ")));
        tearDown();
        return false;
    }
    TSettings& s = AppSettings();
    try {
        if (!s.SilentStart()) {
            App().SplashScreenForm->SmothShow();
            App().SplashScreenForm->repaint();
        }
        // The first-run dialog is opened only when the saved settings fail to connect; cancelling
        // it ends the start.
        if (!TryConnectToUsersDB() && !GetNewInitSettings()) {
            tearDown();
            return false;
        }
        if (!s.SilentStart()) {
            ProgressNewTask(QStringLiteral("Logowanie..."), 1);
            ProgressNextStep();
            if (!Login() || !CheckInterfaceTables()) {
                tearDown();
                return false;
            }
        } else if (s.StartScheduler()) {
            // the scheduler host reads its status and schedule before anyone logs in
            Core().DM->ConnectIBDBDurazovaA();
        }
        ProgressNewTask(QStringLiteral("Inicjalizacja programu..."), 100);
        // 101 steps of 15 ms each make about 1.5 s with the default pause.
        for (int i = 0; i <= 100; ++i) {
            ProgressNextStep();
            StartUpSleep(15);
        }
        tearDown();
        return true;
    } catch (const std::exception& e) {
        // The splash is torn down before the error is shown, so the message is not hidden behind
        // it.
        tearDown();
        PublishException(Appended(e, QStringLiteral(" DURAZOVA.SYN nie zostanie uruchomiony ! ")));
        return false;
    }
}
