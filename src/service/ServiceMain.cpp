#include "service/ServiceMain.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "db/Trace.h"
#include "engine/base/DatabaseActivity.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

std::atomic<TServiceWork>& workUnderWay()
{
    static std::atomic<TServiceWork> work{TServiceWork::swIdle};
    return work;
}

double spanSeconds(const QDateTime& from, const QDateTime& to)
{
    return std::chrono::duration<double>(std::chrono::milliseconds(qAbs(from.msecsTo(to)))).count();
}

// A settings value that does not read as a number is logged and replaced by its default.
template <typename T, typename Read>
T readTiming(Read read, T fallback, const TSettingKey& key)
{
    T value = fallback;
    LogAndGoOn([&] { value = read(); },
               [&](const std::exception& e) {
                   LogError(QStringLiteral("Niepoprawna wartość %1 w pliku ustawień (%2) - przyjęto %3")
                                .arg(key.Attribute(), QString::fromUtf8(e.what()))
                                .arg(fallback));
               });
    return value;
}

} // namespace

TServiceWork ServiceWorkUnderWay()
{
    return workUnderWay().load();
}

void SetServiceWorkUnderWay(TServiceWork work)
{
    workUnderWay().store(work);
}

TDurazovaSynSrv::TDurazovaSynSrv(TServiceWaiter& waiter, TServiceOperations& operations)
    : m_waiter(waiter), m_ops(operations)
{
}

void TDurazovaSynSrv::LoadTimings()
{
    TSettings& s = AppSettings();
    const qint64 intervalMs = qint64(SettingDefault::Interval) * 1000;
    m_startDelay =
        readTiming([&] { return s.ServiceStartDelay(); }, SettingDefault::StartDelay, SettingKey::StartDelay);
    m_refreshInterval = readTiming([&] { return s.ServiceRefreshInterval(); }, SettingDefault::RefreshInterval,
                                   SettingKey::RefreshInterval);
    m_intervalMs = readTiming([&] { return s.ServiceIntervalMs(); }, intervalMs, SettingKey::Interval);
    // a period of nothing would spin
    if (m_intervalMs <= 0) {
        LogError(QStringLiteral("Niepoprawna wartość %1 w pliku ustawień (%2 s) - przyjęto %3 s")
                     .arg(SettingKey::Interval.Attribute())
                     .arg(m_intervalMs / 1000)
                     .arg(SettingDefault::Interval));
        m_intervalMs = intervalMs;
    }
}

void TDurazovaSynSrv::ServiceExecute()
{
    LogMessage(QStringLiteral("Uruchomienie usługi DurazovaB2BSrvSync"));
    try {
        LogMessage(QStringLiteral("Konfiguracja: ") + AppSettings().XmlConfig().FileName());
        LoadTimings();
        m_period = 1000;
        refreshTime = startTime = Now();
        while (!m_waiter.StopRequested()) {
            if (m_waiter.Wait(m_period))
                break;
            Timer1Timer();
        }
    } catch (...) {
        try {
            LogMessage(QStringLiteral("Zamknięcie usługi DurazovaB2BSrvSync"));
        } catch (const ELogWriteError& e) {
            // the day log is what failed, so its trace could only fail again: standard error
            std::fprintf(stderr, "DurazovaSynSrv: %s\n", e.what());
        } catch (const std::exception&) {
            // the error under way matters more than its closing line
            db::TraceError("TDurazovaSynSrv::ServiceExecute");
        }
        throw;
    }
    LogMessage(QStringLiteral("Zamknięcie usługi DurazovaB2BSrvSync"));
}

void TDurazovaSynSrv::UpdateUsersConnected()
{
    m_connected = false;
    QString reason;
    m_connected = m_ops.TryConnectUsersDatabase(reason);
    if (!m_connected) {
        UsersDatabaseLost(reason);
    } else if (m_usersLost) {
        m_usersLost = false;
        LogMessage(QStringLiteral("Połączenie z bazą USERS przywrócone - harmonogram wznowiony"));
    }
}

void TDurazovaSynSrv::UsersDatabaseLost(const QString& reason)
{
    m_connected = false;
    if (m_usersLost)
        return;
    m_usersLost = true;
    LogError(QStringLiteral("Brak połączenia z bazą USERS - harmonogram wstrzymany: ") + reason);
}

bool TDurazovaSynSrv::HoldServiceLock()
{
    QString holder;
    if (m_ops.HoldServiceLock(holder)) {
        if (m_lockWaiting) {
            m_lockWaiting = false;
            m_lockHolder.clear();
            // the other service ran pairs meanwhile: the list is read again
            m_listDate = QDate();
            LogMessage(QStringLiteral("Druga usługa DurazovaSynSrv zakończyła pracę - harmonogram wznowiony"));
        }
        return true;
    }
    if (holder.isEmpty())
        holder = QStringLiteral("nieznany komputer i proces");
    if (!m_lockWaiting || holder != m_lockHolder) {
        const QString text = QStringLiteral("Harmonogram wstrzymany: bazę %1 obsługuje już inna usługa DurazovaSynSrv "
                                            "(%2); ta usługa czeka, aż tamta zakończy pracę")
                                 .arg(AppSettings().FullPathToUsers(), holder);
        // a service started by hand says so where it was started, too
        ReportTickError(text);
    }
    m_lockWaiting = true;
    m_lockHolder = holder;
    return false;
}

void TDurazovaSynSrv::BuildTaskList(const QDate& today)
{
    m_listDate = QDate();
    m_ops.GetTodayTaskList();
    m_listDate = today;
}

void TDurazovaSynSrv::ReportTickError(const QString& text)
{
    // the system's journal has it even when the day log cannot be written
    std::fprintf(stderr, "DurazovaSynSrv: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
    try {
        LogError(text);
    } catch (const ELogWriteError& e) {
        // the day log is what failed: the reason goes where the text went, to standard error
        std::fprintf(stderr, "DurazovaSynSrv: %s\n", e.what());
    } catch (const std::exception&) {
        db::TraceError("TDurazovaSynSrv::ReportTickError");
    }
}

void TDurazovaSynSrv::Timer1Timer()
{
    const QDateTime now = Now();
    if (m_startDelay > spanSeconds(startTime, now))
        return;
    // an error ends this step of the tick, not the service, also one of the day log itself
    auto step = [this](auto body) {
        SetServiceWorkUnderWay(TServiceWork::swUsersDatabase);
        try {
            body();
        } catch (const std::exception& e) {
            ReportTickError(ErrorText(e));
        } catch (const ELogWriteError& e) {
            ReportTickError(e.message());
        }
        SetServiceWorkUnderWay(TServiceWork::swIdle);
    };
    step([&] {
        bool fresh = false;
        bool pastList = false;
        if (!m_connected) {
            m_period = m_intervalMs;
            LogMessage(QStringLiteral("Baza danych: ") + AppSettings().FullPathToUsers());
            refreshTime = now;
            UpdateUsersConnected();
            fresh = true;
        } else if (spanSeconds(refreshTime, now) > m_refreshInterval || (!m_lockWaiting && m_listDate != now.date())) {
            // A list of an earlier day is read again once its pairs that could not begin before
            // midnight (the walk was busy, or the tick had not come) have run. A clock that moved
            // on further than a refresh interval since the last walk had the list read afresh.
            pastList = m_listDate.isValid() && m_listDate < now.date() && m_lastWalk.isValid() &&
                       spanSeconds(m_lastWalk, now) <= m_refreshInterval;
            LogMessage(QStringLiteral("Odświeżenie listy zadań"));
            refreshTime = now;
            AppSettings().ReloadSettings();
            LoadTimings();
            m_period = m_intervalMs;
            UpdateUsersConnected();
            fresh = true;
        }
        // another service of this user database runs the schedule: this one only waits for it
        if (!m_connected || !HoldServiceLock())
            return;
        try {
            // a list kept while another service ran the schedule is not this one's to finish
            if (pastList && m_listDate.isValid())
                m_ops.ExecuteTaskList();
            if (fresh || m_listDate != now.date())
                BuildTaskList(now.date());
            m_ops.ExecuteTaskList();
            m_lastWalk = Now();
        } catch (const EConnectError& e) {
            // the list or the walk could not reopen the user database: lost until a tick connects
            // again
            UsersDatabaseLost(ErrorText(e));
        }
    });
    // also after an error: a long-running service holds no transaction between ticks
    step([this] { m_ops.CloseUsersDatabase(); });
}
