/*
 * Holds the helpers both platform backends share: checks and reshaping of desktop targets and
 * command lines, a bounds-checked read of a storage descriptor's serial, drive-root and
 * overflow-safe arithmetic tests, and the test-build hooks. In test builds, environment variables
 * prefix mutex names, scope process lists, name log files that each call appends one tab-separated
 * line to, and override folder room. Injected serial and memory sources live in function-local
 * statics guarded by one mutex; platform::testing sets them and the injected* functions read them.
 * Without KESTREL_TEST_HOOKS every hook gives empty, false or nothing, so the backends ask the
 * system.
 */
#include "internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>

namespace platform::detail {

std::string mutexName(const std::string &name)
{
#ifdef KESTREL_TEST_HOOKS
    if (const char *prefix = std::getenv("KESTREL_MUTEX_NAMESPACE"))
        return prefix + name;
#endif
    return name;
}

std::optional<std::string> processScope()
{
#ifdef KESTREL_TEST_HOOKS
    const char *scope = std::getenv("KESTREL_PROCESS_SCOPE");
    if (scope && *scope)
        return std::string(scope);
#endif
    return std::nullopt;
}

namespace {

// Test builds: one line of tab-separated fields appended to the file named by `variable`.
void appendTestLog(const char *variable, std::initializer_list<const std::string *> fields)
{
#ifdef KESTREL_TEST_HOOKS
    const char *path = std::getenv(variable);
    if (!path || !*path)
        return;
    std::string line;
    for (const std::string *field : fields) {
        // Fields are told apart by address, so a tab goes before each field but the first.
        if (field != *fields.begin())
            line += '\t';
        line += *field;
    }
    line += '\n';
    // Binary append mode keeps '\n' from becoming "\r\n" on Windows, so each call adds exactly one
    // line at the end.
    if (FILE *f = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
#else
    (void)variable;
    (void)fields;
#endif
}

} // namespace

void logShellCall(const std::string &verb, const std::string &file, const std::string &parameters,
                  const std::string &directory)
{
    appendTestLog("KESTREL_SHELL_LOG", {&verb, &file, &parameters, &directory});
}

void logStart(const StartRequest &request, bool invokingUser)
{
    const std::string commandLine = handedCommandLine(request);
    const std::string rights = invokingUser ? "invoking user" : "own";
    appendTestLog("KESTREL_START_LOG", {&request.program, &commandLine, &request.workDir, &rights});
}

void logOpen(DesktopItem item, const std::string &target, bool invokingUser)
{
    const std::string kind = item == DesktopItem::Folder ? "folder" : "page";
    const std::string rights = invokingUser ? "invoking user" : "own";
    appendTestLog("KESTREL_OPEN_LOG", {&kind, &target, &rights});
}

std::string testDesktopOpener()
{
#ifdef KESTREL_TEST_HOOKS
    if (const char *opener = std::getenv("KESTREL_DESKTOP_OPENER"))
        return opener;
#endif
    return {};
}

namespace {

bool startsWithNoCase(const std::string &text, const char *prefix)
{
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size() || (text[i] | 0x20) != prefix[i])
            return false;
    }
    return true;
}

bool isAbsoluteFolder(const std::string &path, char separator)
{
    // POSIX: "/" alone is refused because the size must exceed 1; "/home" passes.
    if (separator == '/')
        return path.size() > 1 && path[0] == '/';
    // A drive ("C:\...") or a share ("\\server\...").
    const bool drive =
        path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' && path[2] == '\\';
    return drive || (path.size() > 2 && path[0] == '\\' && path[1] == '\\');
}

} // namespace

std::string desktopTarget(DesktopItem item, const std::string &target, char separator)
{
    // Every opener takes the target as one piece of its command line.
    for (unsigned char c : target) {
        // Control characters, DEL and double quotes are refused for both kinds before anything
        // else is checked.
        if (c < 0x20 || c == 0x7f || c == '"')
            return {};
    }
    if (item == DesktopItem::WebPage) {
        const std::size_t scheme = startsWithNoCase(target, "https://")  ? 8
                                   : startsWithNoCase(target, "http://") ? 7
                                                                         : 0;
        if (scheme == 0 || target.size() == scheme || target.find(' ') != std::string::npos)
            return {};
        return target;
    }
    std::string folder = target;
    if (separator != '/') {
        for (char &c : folder) {
            if (c == '/')
                c = separator;
        }
    }
    if (!isAbsoluteFolder(folder, separator))
        return {};
    // The folder is not empty here, since isAbsoluteFolder passed. With separator '\\', "C:/Games"
    // became "C:\\Games" above and leaves as "C:\\Games\\".
    if (folder.back() != separator)
        folder += separator;
    return folder;
}

std::string handedCommandLine(const StartRequest &request)
{
    if (!request.programFirst)
        return request.commandLine;
    // Program "/g/run" with command line "-x" gives "\"/g/run\" -x"; an empty command line gives
    // just "\"/g/run\"".
    return "\"" + request.program + "\"" + (request.commandLine.empty() ? "" : " " + request.commandLine);
}

std::vector<std::string> splitOnBlanks(const std::string &commandLine)
{
    std::vector<std::string> pieces;
    std::string current;
    for (char c : commandLine) {
        // Runs of blanks and leading or trailing blanks add no empty pieces, and quotes group
        // nothing: "a \"b c\"" gives three pieces.
        if (c == ' ' || c == '\t') {
            if (!current.empty())
                pieces.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

std::optional<std::string> descriptorSerial(const unsigned char *data, std::size_t returned)
{
    constexpr std::size_t offsetField = 24;
    // The four bytes of the offset field (24 to 27) must lie within the returned bytes.
    if (!data || returned < offsetField + 4)
        return std::nullopt;
    std::uint32_t offset = 0;
    std::memcpy(&offset, data + offsetField, sizeof offset); // little-endian on every target
    // Offset 0 means the descriptor holds no serial; an offset at or past `returned` points
    // outside the valid bytes.
    if (offset == 0 || offset >= returned)
        return std::nullopt;
    // The text must end with a NUL before `returned`; without one nothing is returned rather than
    // reading past the buffer.
    const void *end = std::memchr(data + offset, 0, returned - offset);
    if (!end)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(data + offset),
                       static_cast<const unsigned char *>(end) - (data + offset));
}

bool isDriveRoot(const std::string &root, char drive)
{
    // Accepts "C:", "C:\\" and "C:/" only, with the letter compared case-insensitively, so "c:/"
    // matches drive 'C'.
    if (root.size() < 2 || root.size() > 3 || root[1] != ':')
        return false;
    if ((root[0] | 0x20) != (drive | 0x20))
        return false;
    return root.size() == 2 || root[2] == '\\' || root[2] == '/';
}

std::uint64_t saturatedProduct(std::uint64_t a, std::uint64_t b)
{
    // With a = b = 2^32, b exceeds (2^64-1)/2^32 = 2^32-1, so the result saturates instead of
    // wrapping to 0.
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

bool injectedRoom(std::optional<std::uint64_t> &room)
{
#ifdef KESTREL_TEST_HOOKS
    const char *value = std::getenv("KESTREL_FOLDER_ROOM");
    if (!value || !*value)
        return false;
    // Once the variable is set, the answer is decided: room is cleared first, so text that is not
    // a decimal number reports no room while still returning true.
    room.reset();
    std::uint64_t bytes = 0;
    for (const char *c = value; *c; ++c) {
        // Checks that bytes * 10 + digit still fits before it is computed; a value too large for
        // 64 bits also reports no room.
        if (*c < '0' || *c > '9' || bytes > (UINT64_MAX - static_cast<std::uint64_t>(*c - '0')) / 10)
            return true;
        bytes = bytes * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    room = bytes;
    return true;
#else
    (void)room;
    return false;
#endif
}

#ifdef KESTREL_TEST_HOOKS
namespace {
std::mutex &hookLock()
{
    static std::mutex m;
    return m;
}
std::optional<testing::SerialSources> &serialSources()
{
    static std::optional<testing::SerialSources> s;
    return s;
}
std::optional<std::uint64_t> &memorySource()
{
    static std::optional<std::uint64_t> s;
    return s;
}
} // namespace

std::optional<std::uint32_t> injectedDiskSerial(std::string &serial)
{
    std::lock_guard<std::mutex> lock(hookLock());
    const auto &s = serialSources();
    if (!s || !s->diskStatus)
        return std::nullopt;
    // The serial text is replaced only on status 0 with a serial given; any status, zero or not,
    // is returned as the result.
    if (*s->diskStatus == 0 && s->diskSerial)
        serial = *s->diskSerial;
    return s->diskStatus;
}

std::optional<std::uint32_t> injectedVolumeSerial(const std::string &root)
{
    std::lock_guard<std::mutex> lock(hookLock());
    const auto &s = serialSources();
    if (!s)
        return std::nullopt;
    if (root.empty())
        return s->volumeCurrent;
    // Only a C drive root gets volumeC; any other root gives empty, so the backend asks the
    // system.
    if (isDriveRoot(root, 'C'))
        return s->volumeC;
    return std::nullopt;
}

std::optional<std::uint64_t> injectedTotalMemory()
{
    std::lock_guard<std::mutex> lock(hookLock());
    return memorySource();
}
#else
std::optional<std::uint32_t> injectedDiskSerial(std::string &)
{
    return std::nullopt;
}
std::optional<std::uint32_t> injectedVolumeSerial(const std::string &)
{
    return std::nullopt;
}
std::optional<std::uint64_t> injectedTotalMemory()
{
    return std::nullopt;
}
#endif

} // namespace platform::detail

#ifdef KESTREL_TEST_HOOKS
namespace platform::testing {

void setSerialSources(const std::optional<SerialSources> &sources)
{
    std::lock_guard<std::mutex> lock(detail::hookLock());
    // Held under the same lock the injected* readers take, so a reader never sees a half-assigned
    // value.
    detail::serialSources() = sources;
}

void setTotalPhysicalMemory(const std::optional<std::uint64_t> &bytes)
{
    std::lock_guard<std::mutex> lock(detail::hookLock());
    detail::memorySource() = bytes;
}

std::optional<std::string> descriptorSerial(const unsigned char *data, std::size_t returned)
{
    return detail::descriptorSerial(data, returned);
}

} // namespace platform::testing
#endif
