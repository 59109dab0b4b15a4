/*
 * Reads and writes string values under HKEY_CLASSES_ROOT or HKEY_CURRENT_USER, converting key
 * names, value names and data between UTF-8 and UTF-16. Key closes its registry handle on
 * destruction, so each early return releases it. Each function opens its key with only the access
 * it needs.
 */
#include "platform.h"
#include "utf.h"

#include <windows.h>

#include <vector>

namespace platform {
namespace {

HKEY root(Hive hive)
{
    // Any hive other than ClassesRoot maps to HKEY_CURRENT_USER.
    return hive == Hive::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
}

class Key
{
public:
    Key() = default;
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    // Meant for a Key that is still empty, because a handle it already holds would be overwritten
    // without being closed.
    HKEY *out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

bool registrySetString(Hive hive, const std::string &key, const std::string &name, const std::string &value)
{
    Key k;
    // Creates the whole key path if it is missing.
    if (RegCreateKeyExW(root(hive), win32::toWide(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.out(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring data = win32::toWide(value);
    // The size is in bytes and includes the terminating NUL: "abc" is 3 wide characters plus one,
    // so 8 bytes.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(k.get(), win32::toWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                          bytes) == ERROR_SUCCESS;
}

bool registrySetEmptyIfKeyExists(Hive hive, const std::string &key, const std::string &name)
{
    Key k;
    // Opened, never created: without the key nothing happens.
    if (RegOpenKeyExW(root(hive), win32::toWide(key).c_str(), 0, KEY_SET_VALUE, k.out()) != ERROR_SUCCESS)
        return false;
    // Null data with size 0 stores an empty REG_SZ value.
    return RegSetValueExW(k.get(), win32::toWide(name).c_str(), 0, REG_SZ, nullptr, 0) == ERROR_SUCCESS;
}

std::optional<std::string> registryGetString(Hive hive, const std::string &key, const std::string &name)
{
    Key k;
    if (RegOpenKeyExW(root(hive), win32::toWide(key).c_str(), 0, KEY_QUERY_VALUE, k.out()) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring valueName = win32::toWide(name);
    DWORD type = 0;
    DWORD bytes = 0;
    // This first query gets only the type and size. Anything but REG_SZ or REG_EXPAND_SZ is
    // rejected, and REG_EXPAND_SZ comes back unexpanded.
    if (RegQueryValueExW(k.get(), valueName.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // One character more than the reported size, so the buffer ends in a NUL even when the stored
    // data had none. An odd byte count is rounded down before that character is added.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(k.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::size_t length = bytes / sizeof(wchar_t);
    // Drops every trailing NUL: the 8 bytes stored for "abc" give a length of 4, which is trimmed
    // to 3.
    while (length > 0 && buffer[length - 1] == L'\0')
        --length;
    return win32::toUtf8(buffer.data(), length);
}

bool registryKeyExists(Hive hive, const std::string &key)
{
    Key k;
    // Asks for KEY_READ, so a key that exists but cannot be read reports false.
    return RegOpenKeyExW(root(hive), win32::toWide(key).c_str(), 0, KEY_READ, k.out()) == ERROR_SUCCESS;
}

} // namespace platform
