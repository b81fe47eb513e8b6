/*
 * Bounds how long a server call may go unanswered. A CallWatch built around a call reads the
 * process-wide bound, links itself with its deadline into the one Watchdog's list, and unlinks in
 * finish(). The watchdog thread sleeps until the earliest due time, first asks the server to raise
 * an error in the late call, then AbortAfter later aborts the link. finish() waits while a cancel
 * of that watch is still running, learns from the stage whether the bound passed, and then marks
 * the attachment lost and aborts its link once. failed(), error() and run() turn that outcome into
 * the call's error.
 */
#include "db/CallWatch.h"
#include "db/StatementCache.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Firebird;

namespace db {

namespace {

// The bound in seconds, 0 meaning none; each CallWatch reads it once when built, so a change
// reaches only calls started after it.
std::atomic<int> g_boundS{0};

} // namespace

// One thread for every watched call of the process; a call costs a lock to come and one to go.
class Watchdog {
public:
    static Watchdog& instance()
    {
        // never destroyed: attachments of static objects end after every other static
        static Watchdog* w = new Watchdog;
        return *w;
    }

    void add(CallWatch* w)
    {
        // Pushes w at the head of the doubly linked list; the thread is woken only when w's
        // deadline is earlier than the time it sleeps until, e.g. it sleeps until 12 s from now
        // and w is due in 10 s.
        std::lock_guard<std::mutex> lock(m_mutex);
        w->m_next = m_head;
        if (m_head)
            m_head->m_prev = w;
        m_head = w;
        if (w->m_deadline < m_wake) {
            m_wake = w->m_deadline;
            m_changed.notify_one();
        }
    }

    // Returns once the watchdog no longer touches w.
    void remove(CallWatch* w)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits while cancel() works on w unlocked, so w is neither unlinked nor destroyed under
        // it.
        m_idle.wait(lock, [w] { return !w->m_busy; });
        if (w->m_prev)
            w->m_prev->m_next = w->m_next;
        else
            m_head = w->m_next;
        if (w->m_next)
            w->m_next->m_prev = w->m_prev;
        w->m_prev = w->m_next = nullptr;
        // Stage 1 or 2 means a cancel was sent, so the bound counts as passed even if the call
        // answered meanwhile.
        w->m_expired = w->m_stage > 0;
    }

private:
    using Clock = std::chrono::steady_clock;

    Watchdog()
    {
        // The thread is detached and loops forever, so it needs the object to outlive it, which
        // the never-destroyed instance gives.
        std::thread([this] { run(); }).detach();
    }

    static Clock::time_point dueAt(const CallWatch* w)
    {
        // Stage 0 is due at the deadline and stage 1 AbortAfter later (a 10 s bound: raise at 10
        // s, abort at 15 s); stage 2 is never due again.
        switch (w->m_stage) {
        case 0:
            return w->m_deadline;
        case 1:
            return w->m_deadline + CallWatch::AbortAfter;
        default:
            return Clock::time_point::max();
        }
    }

    [[noreturn]] void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            CallWatch* due = nullptr;
            // Takes the first due watch and the earliest future time of the others; after a cancel
            // the scan starts over, since the list may have changed while unlocked.
            for (CallWatch* w = m_head; w; w = w->m_next) {
                const Clock::time_point at = dueAt(w);
                if (at <= now && !due)
                    due = w;
                else if (at < next)
                    next = at;
            }
            if (due) {
                cancel(lock, due);
                continue;
            }
            // add() compares a new deadline with m_wake to know whether the thread must wake
            // sooner.
            m_wake = next;
            if (next == Clock::time_point::max())
                m_changed.wait(lock);
            else
                m_changed.wait_until(lock, next);
        }
    }

    // The call's thread waits in remove() while this runs unlocked, so its link stays.
    void cancel(std::unique_lock<std::mutex>& lock, CallWatch* w)
    {
        // The first cancel asks the server to raise an error in the running call; the second
        // aborts the link.
        const int kind = w->m_stage == 0 ? fb_cancel_raise : fb_cancel_abort;
        // The stage moves before unlocking, so the rescan does not pick this watch again at once
        // but at its next due time.
        ++w->m_stage;
        w->m_busy = true;
        IAttachment* att = w->m_att;
        lock.unlock();
        {
            // a call that ended meanwhile leaves nothing to cancel: its watch says it is late
            Status s;
            att->cancelOperation(&s, kind);
        }
        lock.lock();
        w->m_busy = false;
        m_idle.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_idle;
    CallWatch* m_head = nullptr;
    Clock::time_point m_wake = Clock::time_point::max();
};

CallWatch::CallWatch(AttachmentImpl* a) : m_a(a)
{
    m_boundS = g_boundS.load(std::memory_order_relaxed);
    // No watch for a missing link, a bound of 0 or a link already lost; finish() then reports
    // false.
    if (!a || !a->att || m_boundS <= 0 || a->isLost())
        return;
    m_att = a->att.get();
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_boundS);
    Watchdog::instance().add(this);
    m_registered = true;
}

CallWatch::~CallWatch()
{
    finish();
}

bool CallWatch::finish()
{
    if (!m_registered)
        return m_expired;
    m_registered = false;
    Watchdog::instance().remove(this);
    // exchange lets only the first watch that finds the loss abort the link; later ones see lost
    // already set.
    if (m_expired && !m_a->lost->exchange(true)) {
        // nothing more goes through a link that left a call without an answer
        Status s;
        m_att->cancelOperation(&s, fb_cancel_abort);
    }
    return m_expired;
}

bool CallWatch::failed(Status& s)
{
    // finish() runs first so the watch always ends; an expired bound counts as failure even when s
    // reports success.
    return finish() || s.failed();
}

Error CallWatch::error(Status& s)
{
    // After failed() has ended the watch, this finish() only returns the stored result.
    return finish() ? timeoutError() : errorFromStatus(s.raw());
}

Error CallWatch::timeoutError() const
{
    return Error(QStringLiteral("Brak odpowiedzi serwera bazy danych %1 w ciągu %2 s - połączenie uznane za zerwane")
                     .arg(m_a->database)
                     .arg(m_boundS),
                 {isc_lost_db_connection}, 0, m_boundS);
}

void SetRequestTimeoutSeconds(int seconds)
{
    // Negative values clamp to 0, which means no bound.
    g_boundS.store(seconds > 0 ? seconds : 0, std::memory_order_relaxed);
}

int RequestTimeoutSeconds()
{
    return g_boundS.load(std::memory_order_relaxed);
}

} // namespace db
