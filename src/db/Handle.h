// Owns one interface of the Firebird client, so that no path forgets to give it back.
#pragma once

#include <utility>

namespace db {

// The ending of an interface that has no closing call of its own: its reference is given back.
struct ReleaseEnd {
    template <typename T>
    static void end(T* p) noexcept
    {
        p->release();
    }
};

// Holds one reference and ends it with End::end on destruction or reset; move-only, so one
// interface has one owner. End may first make the interface's closing call (rollback, free,
// detach), which gives the reference back when it succeeds.
template <typename T, typename End = ReleaseEnd>
class Handle {
public:
    Handle() noexcept = default;
    explicit Handle(T* p) noexcept : m_p(p) {}
    ~Handle() { reset(); }

    Handle(Handle&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_p, nullptr));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // ends what is held, then holds p
    void reset(T* p = nullptr) noexcept
    {
        if (T* old = std::exchange(m_p, p))
            End::end(old);
    }
    // gives back the reference without the closing call: that call failed, or the interface
    // broke before it could be made
    void drop() noexcept
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->release();
    }
    // the closing call was made and succeeded: the client has let the interface go itself
    void forget() noexcept { m_p = nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace db
