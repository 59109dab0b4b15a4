/*
 * Creates and probes machine-wide named mutexes, which tell whether another instance already runs.
 * NamedMutex::create returns an owning HandleMutex only when the name was new. Through the
 * optional state pointer it reports whether it created the mutex, found one already there, or
 * failed. mutexExists only probes and closes at once. Both build the object name through
 * detail::mutexName.
 */
#include "common/internal.h"
#include "platform.h"
#include "utf.h"

#include <windows.h>

namespace platform {
namespace {

class HandleMutex : public NamedMutex
{
public:
    explicit HandleMutex(HANDLE handle) : m_handle(handle) {}
    // Closing this handle gives up this process's claim to the name; the kernel mutex goes once no
    // handle to it remains.
    ~HandleMutex() override { CloseHandle(m_handle); }

private:
    HANDLE m_handle;
};

void setState(NamedMutex::State *state, NamedMutex::State value)
{
    // A null state pointer means the caller does not want the outcome.
    if (state)
        *state = value;
}

} // namespace

std::unique_ptr<NamedMutex> NamedMutex::create(const std::string &name, State *state)
{
    const std::wstring wide = win32::toWide(detail::mutexName(name));
    HANDLE handle = CreateMutexW(nullptr, FALSE, wide.c_str());
    // Read at once, because CreateMutexW sets ERROR_ALREADY_EXISTS even when it returns a valid
    // handle.
    const DWORD error = GetLastError();
    if (!handle) {
        // Held by another user or an elevated process: we may not open it, but it exists.
        setState(state, error == ERROR_ACCESS_DENIED ? State::AlreadyExists : State::Failed);
        return nullptr;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        // The handle to a mutex someone else created is not kept, so only the first creator holds
        // a NamedMutex.
        CloseHandle(handle);
        setState(state, State::AlreadyExists);
        return nullptr;
    }
    setState(state, State::Created);
    return std::unique_ptr<NamedMutex>(new HandleMutex(handle));
}

bool mutexExists(const std::string &name)
{
    const std::wstring wide = win32::toWide(detail::mutexName(name));
    HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, wide.c_str());
    if (handle) {
        CloseHandle(handle);
        return true;
    }
    // Access denied means a mutex of that name exists but this process may not open it, so it
    // counts as existing.
    return GetLastError() == ERROR_ACCESS_DENIED;
}

} // namespace platform
