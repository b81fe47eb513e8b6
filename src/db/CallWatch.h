// Inside the layer only: the answer bound of a server call. A call registers its deadline with
// the process's one watchdog thread; one that has no answer by then is cancelled (the server
// asked to stop it, and a little later the link closed on this side), and its connection counts
// as lost.
#pragma once

#include "db/Client.h"

#include <chrono>

namespace db {

struct AttachmentImpl;

class CallWatch {
public:
    // How long after the server was asked to stop a call the link is closed on this side.
    static constexpr std::chrono::seconds AbortAfter{5};

    // Watches the calls made until finish() on a's link; none when a is null or no bound is set.
    explicit CallWatch(AttachmentImpl* a);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // Ends the watch. True when the bound passed: the link is then marked lost and closed, and the
    // call counts as failed whatever it returned.
    bool finish();
    // finish(), or the call failed
    bool failed(Status& s);
    // The error of a failed call: the bound's when it passed, else the one of s.
    Error error(Status& s);
    Error timeoutError() const;

    // Runs a call of the layer that raises db::Error; one raised past the bound becomes the
    // bound's error.
    template <typename F>
    decltype(auto) run(F&& f)
    {
        try {
            return f();
        } catch (const Error&) {
            if (finish())
                raise(timeoutError());
            throw;
        }
    }

private:
    friend class Watchdog;
    AttachmentImpl* m_a = nullptr;
    Firebird::IAttachment* m_att = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    int m_boundS = 0;
    bool m_registered = false;
    bool m_expired = false;
    // the watchdog's, under its lock
    int m_stage = 0;     // 0 waiting, 1 asked to stop, 2 link closed
    bool m_busy = false; // the watchdog is cancelling it at this moment
    CallWatch* m_prev = nullptr;
    CallWatch* m_next = nullptr;
};

} // namespace db
