// A kernel handle closed when it goes out of scope.
#pragma once

#include <windows.h>

namespace platform::win32 {

class Handle
{
public:
    explicit Handle(HANDLE h = nullptr) : m_h(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_h; }
    // For a call that hands a new handle back (only while this one holds none).
    HANDLE *out() { return &m_h; }
    explicit operator bool() const { return m_h != nullptr; }
    HANDLE release()
    {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }
    void reset()
    {
        if (m_h)
            CloseHandle(m_h);
        m_h = nullptr;
    }

private:
    HANDLE m_h;
};

} // namespace platform::win32
