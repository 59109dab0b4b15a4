// The platform layer against the real system: real processes (this program
// started again in a helper role), real files in a temporary folder, the
// registry (or its POSIX store). The same source runs natively and, built with
// mingw-w64, under wine.
#include "platform.h"

#include "Patience.h"
#include "PlainFile.h"
#include "RecordedEnvironment.h"
#include "ResultFile.h"
#include "StartLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#include <wincrypt.h>
#else
#include "UserRights.h"

#include <cstddef>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// A symbolic link (Windows: as far as the system makes one); below.
bool makeLink(const fs::path &target, const fs::path &link, bool folder);

namespace {

// ---- a tiny harness ----------------------------------------------------------

int g_checksFailed = 0;

// Counts a failed check and prints its line and expression, with the detail in brackets when one
// is given; it returns ok, so a case can write if (!CHECK(...)) return; and skip the steps that
// need it.
bool check(bool ok, const char *what, int line, const std::string &detail = {})
{
    if (!ok) {
        ++g_checksFailed;
        std::cout << "    line " << line << ": " << what << (detail.empty() ? "" : "  [" + detail + "]") << "\n";
    }
    return ok;
}
// #cond is the expression's own text and __LINE__ the line of the check, so a failure names
// itself.
#define CHECK(cond) check((cond), #cond, __LINE__)
// Goes through checkEqual, so each side is evaluated once and both values show in the failure.
#define CHECK_EQ(a, b) checkEqual((a), (b), #a " == " #b, __LINE__)

std::string toText(const std::string &s)
{
    return s;
}
std::string toText(const char *s)
{
    return s;
}
// Any other type is printed through an ostringstream, so it needs an operator<<.
template <typename T> std::string toText(const T &v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}
template <typename T> std::string toText(const std::optional<T> &v)
{
    return v ? toText(*v) : std::string("<none>");
}

// Each side is evaluated once, so calls with effects can be compared.
template <typename A, typename B> bool checkEqual(const A &a, const B &b, const char *what, int line)
{
    // The detail quotes both sides, e.g. '7' vs '8'.
    return check(a == b, what, line, "'" + toText(a) + "' vs '" + toText(b) + "'");
}

// ---- helpers -------------------------------------------------------------------

#ifdef _WIN32
const char separator = '\\';
#else
// programDir ends with this, and a folder handed to the desktop gains it at the end.
const char separator = '/';
#endif

std::string u8(const fs::path &p)
{
    // Paths go to and from the platform functions as UTF-8 text; u8 and fromU8 do the two
    // directions.
    return p.u8string();
}

fs::path fromU8(const std::string &s)
{
    return fs::u8path(s);
}

bool isReadOnly(const fs::path &p)
{
    // Only the owner's write bit is looked at.
    return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Closes a descriptor of the folder calls.
bool closeFile(int fd)
{
#ifdef _WIN32
    // The descriptors come from the Folder calls; the runtime's close has another name on Windows.
    return _close(fd) == 0;
#else
    return close(fd) == 0;
#endif
}

void setEnv(const std::string &name, const std::string &value)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    // 1 replaces a value already set.
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unsetEnv(const std::string &name)
{
#ifdef _WIN32
    // An empty value removes the variable in the Windows runtime, so this unsets it.
    _putenv_s(name.c_str(), "");
#else
    unsetenv(name.c_str());
#endif
}

std::string envValue(const char *name)
{
    const char *v = std::getenv(name);
    // Unset and empty read the same, "", so a variable saved while unset is restored as empty on
    // POSIX.
    return v ? v : "";
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    // A last line without a line feed still counts, a trailing line feed adds no empty line, and
    // empty text gives no lines, which the before and after counts of the logs rely on.
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

#ifndef _WIN32
std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // Splits at any run of white space, so "a  b " gives {"a", "b"}, the argv a POSIX child gets
    // for a line with doubled blanks.
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}
#endif

std::string uniqueTag()
{
    // The pid tells suites running side by side apart, and the clock reading, kept short by the
    // modulo, tells calls of one run apart.
    return std::to_string(platform::currentProcessId()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007);
}

#ifdef _WIN32
bool runningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version and Windows' does not, so the symbol alone tells them
    // apart.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string utf8(const wchar_t *wide)
{
    // With a null buffer the call gives the size including the terminator, or 0 on failure.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // At least one byte, so data() points at a terminator even when the conversion failed.
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    // Cuts at the first NUL, dropping the terminator: L"ab" gives size 3, "ab\0", then "ab".
    text.resize(text.find('\0'));
    return text;
}

bool ownTokenElevated()
{
    HANDLE token = nullptr;
    // A token that cannot be opened counts as not elevated.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // The query must succeed and the flag be set; a failed query also counts as not elevated.
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}
#endif

// A fresh folder under the temporary directory, made in main and removed at the end of the run.
fs::path g_scratch;
// Shown in the summary line, never counted as a failure.
int g_skipped = 0;
// Started helpers, ended at exit whatever happened: only while a process of
// that pid still runs under the helper's file name (pids get reused).
std::vector<std::pair<std::uint32_t, std::string>> g_helpers;

std::string fileNameOf(const std::string &path)
{
    // Kept with each helper's pid and compared with findProcesses at exit, so a pid reused by
    // another program is never ended.
    return fs::u8path(path).filename().u8string();
}

// The role a started copy of this program plays, handed over in the environment
// because a Windows child's command line need not contain anything we choose.
class Role
{
public:
    // Set while the object lives and removed when it goes, so only starts made inside its scope
    // are handed the role.
    explicit Role(const std::string &role) { setEnv("KESTREL_TEST_ROLE", role); }
    ~Role() { unsetEnv("KESTREL_TEST_ROLE"); }
};

platform::StartResult startHelper(const std::string &role, const std::string &program,
                                  const std::string &commandLine = "helper", const std::string &workDir = {},
                                  bool suspended = false)
{
    // Set before startProcess, so the child starts with it.
    Role r(role);
    platform::StartRequest request;
    request.program = program;
    request.commandLine = commandLine;
    request.workDir = workDir;
    request.suspended = suspended;
    const platform::StartResult result = platform::startProcess(request);
    // Only a started child is registered; main ends it at exit if it still runs under this name.
    if (result.ok)
        g_helpers.emplace_back(result.pid, fileNameOf(program));
    return result;
}

struct Record
{
    std::string workDir;
    std::string commandLine; // as rawCommandLine gives it
    std::string programPath;
    std::string inheritedVariable;
    std::string argv0;
    std::string wideCommandLine; // Windows: GetCommandLineW; POSIX: as commandLine
    std::string rights;          // POSIX: userrights::ownIds(); Windows: "elevated=0" or "elevated=1"
    // The child's recorded variables, parsed from their own lines.
    recordedenv::Values environment;
    // The arguments after argv[0], one per line.
    std::vector<std::string> argv;
};

// A record that a started helper handed over; empty when none came.
Record waitForRecord(const fs::path &p)
{
    // All fields stay empty when no record came, which cases test through !r.commandLine.empty()
    // or !r.workDir.empty().
    Record r;
    const std::vector<std::string> l = lines(resultfile::waitFor(p).value_or(std::string()));
    const std::size_t argvAt = 7 + STANDIN_VARIABLE_COUNT;
    // A short text leaves every field empty rather than half filled; a text of exactly argvAt
    // lines means no arguments.
    if (l.size() >= argvAt) {
        r.workDir = l[0];
        r.commandLine = l[1];
        r.programPath = l[2];
        r.inheritedVariable = l[3];
        r.argv0 = l[4];
        r.wideCommandLine = l[5];
        r.rights = l[6];
        // Only the environment lines go to recordedenv::parse.
        r.environment = recordedenv::parse({l.begin() + 7, l.begin() + argvAt});
        r.argv.assign(l.begin() + argvAt, l.end());
    }
    return r;
}

// Set in main to start-log.txt in the scratch folder and handed to the platform layer through
// KESTREL_START_LOG.
fs::path g_startLog;

// The starts of that program the platform layer logged in this suite.
std::vector<startlog::Entry> startsOf(const std::string &program)
{
    // Filtered by program, so cases compare counts before and after a start of their own copy.
    return startlog::startsOf(g_startLog, program);
}

std::string copyOfSelf(const std::string &name)
{
    const fs::path target = g_scratch / name;
    // overwrite_existing lets a later case reuse a name; each copy is this program and so can play
    // any role.
    fs::copy_file(fromU8(platform::programPath()), target, fs::copy_options::overwrite_existing);
    return u8(target);
}

std::string exeName(const std::string &stem)
{
#ifdef _WIN32
    // Windows copies carry .exe; POSIX names stay bare.
    return stem + ".exe";
#else
    return stem;
#endif
}

bool contains(const std::vector<platform::ProcessEntry> &entries, std::uint32_t pid)
{
    // Matches by pid alone.
    return std::any_of(entries.begin(), entries.end(), [pid](const auto &e) { return e.pid == pid; });
}

#ifdef _WIN32
// The name the platform layer gives a mutex in test builds.
std::wstring rawMutexName(const std::string &name)
{
    // The namespace prefix comes first, as the platform layer adds it in test builds; each byte
    // becomes one wide character, which suits the ASCII names the cases build.
    const std::string full = envValue("KESTREL_MUTEX_NAMESPACE") + name;
    return std::wstring(full.begin(), full.end());
}

// A mutex whose DACL grants nobody anything, as one made by another user or an
// elevated process looks to us.
HANDLE createDeniedMutex(const std::string &name)
{
    // An ACL initialised with no entries and set as a present DACL denies every access, where a
    // null DACL would allow all.
    SECURITY_DESCRIPTOR descriptor;
    ACL acl;
    // sizeof(acl) leaves room for the header alone, enough for an ACL with no entries.
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !InitializeAcl(&acl, sizeof(acl), ACL_REVISION) || !SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE))
        return nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
    return CreateMutexW(&attributes, FALSE, rawMutexName(name).c_str());
}
#endif

// ---- helper roles ------------------------------------------------------------

std::vector<std::string> splitRole(const std::string &role)
{
    // Splits at every '|': "record|/tmp/x" gives {"record", "/tmp/x"}, and a role with no bar is
    // one part.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto bar = role.find('|', start);
        // npos as the length takes the rest of the text for the last part.
        parts.push_back(role.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

int runRole(const std::string &role, int argc, char **argv)
{
    // p[0] always exists: splitRole returns at least one part; each role also checks its exact
    // part count.
    const std::vector<std::string> p = splitRole(role);
    // Writes the lines waitForRecord reads, in the same order, and exits at once.
    if (p[0] == "record" && p.size() == 2) {
        std::ostringstream out;
        // Working folder, raw command line, program path, whether KESTREL_COMMAND_LINE is still
        // set, argv[0], the wide command line, then the rights.
        out << u8(fs::current_path()) << "\n"
            << platform::rawCommandLine() << "\n"
            << platform::programPath() << "\n"
            << (std::getenv("KESTREL_COMMAND_LINE") ? "inherited" : "-") << "\n"
            << (argc > 0 ? argv[0] : "<none>") << "\n"
#ifdef _WIN32
            << utf8(GetCommandLineW()) << "\n"
            << "elevated=" << (ownTokenElevated() ? 1 : 0) << "\n";
#else
            << platform::rawCommandLine() << "\n"
            << userrights::ownIds() << "\n";
#endif
        char environment[16384];
        // The environment text, or a marker line when it does not fit the buffer.
        out << (environmentText(environment, sizeof environment, '\n') ? environment : "<too long>\n");
        for (int i = 1; i < argc; ++i)
            out << argv[i] << "\n";
        // Written once, after everything is gathered.
        resultfile::write(fromU8(p[1]), out.str());
        return 0;
    }
    if (p[0] == "hold-mutex" && p.size() == 3) {
        platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
        // The object lives until the role returns, so the name stays held while the helper sleeps.
        auto mutex = platform::NamedMutex::create(p[1], &state);
        // Written before the sleep, so the parent learns the outcome while the name is held.
        resultfile::write(fromU8(p[2]), state == platform::NamedMutex::State::Created ? "created" : "not created");
        // Sleeps for what is left of the suite's patience; cases end the helper sooner.
        std::this_thread::sleep_for(patience::left());
        return 0;
    }
#ifdef _WIN32
    if (p[0] == "hold-denied-mutex" && p.size() == 3) {
        HANDLE mutex = createDeniedMutex(p[1]);
        // GetLastError is read only when creation failed.
        resultfile::write(fromU8(p[2]), mutex ? "created" : "error " + std::to_string(GetLastError()));
        std::this_thread::sleep_for(patience::left());
        return 0;
    }
#endif
#ifdef _WIN32
    if (p[0] == "shell" && p.size() == 2) {
        // The process the desktop-shell cases name through KESTREL_DESKTOP_SHELL: it reports its
        // elevation and then keeps running for them.
        resultfile::write(fromU8(p[1]), std::string("elevated=") + (ownTokenElevated() ? "1" : "0"));
        std::this_thread::sleep_for(patience::left());
        return 0;
    }
    // Played by an unelevated launcher copy: it starts the game program as a start from a game
    // folder does, with the record role passed on.
    if (p[0] == "start-from-game" && p.size() == 5) {
        // Replaces this process's own role, so the program started next records instead of
        // repeating this one.
        setEnv("KESTREL_TEST_ROLE", "record|" + p[2]);
        platform::StartRequest request;
        request.program = p[1];
        request.commandLine = "-n Nick";
        request.workDir = p[3];
        request.suspended = true;
        request.asInvokingUser = true;
        const platform::StartResult started = platform::startProcess(request);
        // "started", or "refused" with the error, for the parent.
        resultfile::write(fromU8(p[4]), started.ok ? "started" : "refused " + std::to_string(started.error));
        return 0;
    }
#endif
#ifndef _WIN32
    if (p[0] == "find" && p.size() == 3) {
        // "found" even when nothing is, so an empty look-up still answers.
        std::string text = "found";
        for (const platform::ProcessEntry &e : platform::findProcesses(p[1]))
            text += " " + std::to_string(e.pid);
        resultfile::write(fromU8(p[2]), text);
        return 0;
    }
    if (p[0] == "probe-mutex" && p.size() == 3) {
        // Looks only, as another user's process sees the name.
        resultfile::write(fromU8(p[2]), platform::mutexExists(p[1]) ? "exists" : "absent");
        return 0;
    }
    if ((p[0] == "squat" || p[0] == "toggle") && p.size() == 3) {
        // Binds the abstract name itself, as anyone on the machine may:
        // "squat" holds it, "toggle" binds and lets go in a loop.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path[0] stays zero from the braces, which makes the address abstract; the name
        // follows it, capped to fit the array.
        std::memcpy(address.sun_path + 1, p[1].data(), std::min(p[1].size(), sizeof address.sun_path - 1));
        // Counts the family field, the leading NUL and the name's bytes, with no terminator: a
        // 10-byte name gives offsetof(sockaddr_un, sun_path) + 11.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + p[1].size());
        // A datagram socket bound to the name, or -1 with nothing left open.
        const auto bindOnce = [&] {
            const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
            if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
                return fd;
            if (fd >= 0)
                close(fd);
            return -1;
        };
        const int fd = bindOnce();
        // Written before either branch, so the parent knows the name was bound once.
        resultfile::write(fromU8(p[2]), fd >= 0 ? "created" : "not created");
        if (p[0] == "squat" || fd < 0) {
            std::this_thread::sleep_for(patience::left());
            return 0;
        }
        // toggle lets go of its first binding before looping.
        close(fd);
        const auto end = std::chrono::steady_clock::now() + patience::left();
        // The clock is read only when round is a multiple of 4096, round 0 included, so most
        // rounds just bind and let go.
        for (unsigned round = 0; round % 4096 != 0 || std::chrono::steady_clock::now() < end; ++round) {
            const int again = bindOnce();
            if (again >= 0)
                close(again);
        }
        return 0;
    }
#endif
    if (p[0] == "sleep") {
        std::this_thread::sleep_for(patience::left());
        return 0;
    }
    // Writes count values named prefix_0, prefix_1 and so on: "w2" and 15 give w2_0 to w2_14, each
    // holding its own index as text.
    if (p[0] == "registry-writer" && p.size() == 4) {
        // atoi gives 0 for text that isn't a number, and then nothing is written.
        const int count = std::atoi(p[2].c_str());
        for (int i = 0; i < count; ++i)
            platform::registrySetString(platform::Hive::CurrentUser, p[1], p[3] + "_" + std::to_string(i),
                                        std::to_string(i));
        return 0;
    }
    // Checks from this process, whose own signer is what the file is compared with.
    if (p[0] == "trust-check" && p.size() == 3) {
        resultfile::write(fromU8(p[2]), platform::isTrustedBySameSigner(p[1]) ? "trusted" : "refused");
        return 0;
    }
    if (p[0] == "trust-start" && p.size() == 5) {
        // As in start-from-game, the program started next records rather than repeating this role.
        setEnv("KESTREL_TEST_ROLE", "record|" + p[2]);
        platform::StartRequest request;
        request.program = p[1];
        request.commandLine = "start";
        request.workDir = p[3];
        request.programFirst = true; // as the launcher starts the self-update program
        // Checks and starts in one call; the answer reports both, so "trusted not-started" can
        // show.
        const platform::TrustedStart started = platform::startIfTrusted(request);
        resultfile::write(fromU8(p[4]), std::string(started.trusted ? "trusted" : "refused") + " " +
                                            (started.started ? "started" : "not-started"));
        return 0;
    }
    std::cerr << "unknown role " << role << "\n";
    // 3 marks a role that was not understood, apart from a role's own 0.
    return 3;
}

// ---- the cases ---------------------------------------------------------------

void testProgramPaths()
{
    const std::string path = platform::programPath();
    const std::string dir = platform::programDir();
    CHECK(fromU8(path).is_absolute());
    CHECK(fs::is_regular_file(fromU8(path)));
    // The folder ends with a separator, so folder and file name join directly: "/x/" +
    // "tst_platform" must give the program path.
    CHECK(!dir.empty() && dir.back() == separator);
    CHECK_EQ(dir + u8(fromU8(path).filename()), path);
    // pathInProgramDir only joins; the file need not exist.
    CHECK_EQ(platform::pathInProgramDir("kestrel-starter.exe"), dir + "kestrel-starter.exe");
}

#ifndef _WIN32
// Windows cannot start a program from a path past MAX_PATH at all (wine and
// CreateProcessW give ERROR_INVALID_NAME), so only the POSIX side runs this.
void testLongProgramPath()
{
    // Deeper than the 260 characters of a classic path buffer.
    fs::path folder = g_scratch;
    // Adds a fixed name until the path's text is at least 300 characters.
    while (u8(folder).size() < 300)
        folder /= "a-rather-long-folder-name-0123456789";
    fs::create_directories(folder);
    const fs::path exe = folder / exeName("long-path-helper");
    // No overwrite option: the scratch folder is fresh, so the copy cannot exist yet.
    fs::copy_file(fromU8(platform::programPath()), exe);
    const fs::path out = g_scratch / "long-path.txt";
    const auto started = startHelper("record|" + u8(out), u8(exe), "x", u8(g_scratch));
    if (!CHECK(started.ok))
        return;
    // The child reports the long program path whole.
    CHECK_EQ(waitForRecord(out).programPath, u8(exe));
}
#endif

// Starts a helper that makes the mutex `name` in `role` and holds it; not ok
// unless it has made it.
platform::StartResult startMutexHolder(const std::string &role, const std::string &name)
{
    const fs::path ready = g_scratch / ("ready_" + name);
    const auto helper = startHelper(role + "|" + name + "|" + u8(ready), platform::programPath());
    // The ready file is named after the mutex, so holders of different names never share one.
    if (!CHECK(helper.ok) || !CHECK_EQ(resultfile::waitFor(ready), "created"))
        return {};
    return helper;
}

void testMutexHeldByAnotherProcess()
{
    const std::string name = "held_" + uniqueTag();
    const auto helper = startMutexHolder("hold-mutex", name);
    if (!helper.ok)
        return;

    platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
    auto second = platform::NamedMutex::create(name, &state);
    // The second create fails as AlreadyExists and gives no object.
    CHECK(state == platform::NamedMutex::State::AlreadyExists);
    CHECK(second == nullptr);
    CHECK(platform::mutexExists(name));

    // Ending the holder releases its name once the process is gone.
    CHECK(platform::endProcess(helper.pid));
    CHECK(platform::waitProcessGone(helper.pid, patience::ms()));
    // Polled, since the name may outlast the process for a moment.
    CHECK(patience::waitUntil([&] { return !platform::mutexExists(name); }));
    auto mine = platform::NamedMutex::create(name, &state);
    CHECK(state == platform::NamedMutex::State::Created);
    CHECK(mine != nullptr);
    CHECK(platform::mutexExists(name));
    // Dropping our object ends the name at once: no other holder remains.
    mine.reset();
    CHECK(!platform::mutexExists(name));
}

void testMutexProbeCreatesNothing()
{
    const std::string name = "probe_" + uniqueTag();
    // Asked twice: had the first probe made the name, the second would find it.
    CHECK(!platform::mutexExists(name));
    CHECK(!platform::mutexExists(name));
    platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
    auto mutex = platform::NamedMutex::create(name, &state);
    // The create proves it: a probe that had made the name would leave AlreadyExists here.
    CHECK(state == platform::NamedMutex::State::Created);
}

void testMutexNamespace()
{
    // Saved so the suite's namespace returns for the cases after.
    const std::string saved = envValue("KESTREL_MUTEX_NAMESPACE");
    const std::string name = "ns_" + uniqueTag();
    setEnv("KESTREL_MUTEX_NAMESPACE", "first_");
    // A null state pointer is accepted when only the object matters.
    auto mutex = platform::NamedMutex::create(name, nullptr);
    CHECK(mutex != nullptr);
    CHECK(platform::mutexExists(name));
    // The namespace is read at each call: the same name under another prefix is another mutex.
    setEnv("KESTREL_MUTEX_NAMESPACE", "second_");
    CHECK(!platform::mutexExists(name));
    setEnv("KESTREL_MUTEX_NAMESPACE", "first_");
    CHECK(platform::mutexExists(name));
    mutex.reset();
    // Restored whether it was set or not; an unset one comes back as empty.
    setEnv("KESTREL_MUTEX_NAMESPACE", saved);
}

void testStartGetsWorkDirAndExactCommandLine()
{
    // A folder with a blank and non-ASCII letters in its name.
    const fs::path work = g_scratch / fs::u8path("game folder \xd0\xb8\xd0\xb3\xd1\x80\xd0\xb0");
    fs::create_directories(work);
    // Doubled and trailing blanks must come through unchanged in the raw command line.
    const std::string commandLine = "-kestrel -c -h 192.0.2.10 -p 7777 -mem 2048 -n Test_Kestrel -ldo  -seasons ";
    // The same checks for a child started running and one started suspended, which must still run
    // and record.
    for (bool suspended : {false, true}) {
        const fs::path out = g_scratch / (suspended ? "record-suspended.txt" : "record.txt");
        const auto started =
            startHelper("record|" + u8(out), platform::programPath(), commandLine, u8(work), suspended);
        if (!CHECK(started.ok))
            continue;
        CHECK(started.pid != 0);
        const Record r = waitForRecord(out);
        if (!CHECK(!r.commandLine.empty()))
            continue;
        // equivalent, not text equality, since the child may spell the folder differently.
        CHECK(fs::equivalent(fromU8(r.workDir), work));
        CHECK_EQ(r.commandLine, commandLine);
#ifndef _WIN32
        const std::vector<std::string> pieces = {"-kestrel", "-c",   "-h", "192.0.2.10",   "-p",   "7777",
                                                 "-mem",     "2048", "-n", "Test_Kestrel", "-ldo", "-seasons"};
        // POSIX splits the line into argv with no empty pieces for the doubled or trailing blank.
        CHECK(r.argv == pieces);
        CHECK_EQ(r.inheritedVariable, "-"); // taken out of the environment at start-up
#endif
    }
}

// The child's whole command line is the request's, or its own quoted path
// followed by it; the start log has it before the child runs.
void testProgramFirst()
{
    const std::string program = copyOfSelf(exeName("program-first"));
    struct Case
    {
        const char *what;
        std::string commandLine;
        bool programFirst;
        std::string whole;
        std::string argv0;
        std::vector<std::string> argv;
    };
#ifdef _WIN32
    const std::string firstWord = "start"; // the runtime takes the line's first word for the program
    const std::vector<std::string> asGivenArgs = {"now"};
#else
    const std::string firstWord = program;
    const std::vector<std::string> asGivenArgs = {"start", "now"};
#endif
    // With programFirst the line is the quoted program path, then the request's text after one
    // blank, or the quoted path alone when the text is empty; without it the line is the request's
    // text as given.
    const Case cases[] = {
        {"one argument", "start", true, "\"" + program + "\" start", program, {"start"}},
        {"no argument", "", true, "\"" + program + "\"", program, {}},
        {"as given", "start now", false, "start now", firstWord, asGivenArgs},
    };
    int n = 0;
    for (const Case &c : cases) {
        const fs::path out = g_scratch / ("program-first-" + std::to_string(n++) + ".txt");
        // Set in this loop's scope, so each case's child records into its own file.
        Role r("record|" + u8(out));
        platform::StartRequest request;
        request.program = program;
        request.commandLine = c.commandLine;
        request.programFirst = c.programFirst;
        const auto started = platform::startProcess(request);
        if (!check(started.ok, c.what, __LINE__))
            continue;
        // Registered by hand, as startHelper would.
        g_helpers.emplace_back(started.pid, fileNameOf(program));
        const Record rec = waitForRecord(out);
        check(rec.commandLine == c.whole, c.what, __LINE__, rec.commandLine);
        check(rec.wideCommandLine == c.whole, c.what, __LINE__, rec.wideCommandLine);
        check(rec.argv0 == c.argv0, c.what, __LINE__, rec.argv0);
        check(rec.argv == c.argv, c.what, __LINE__, std::to_string(rec.argv.size()) + " arguments");
        const auto logged = startsOf(program);
        // The start log's last entry for this copy carries the same whole line, no working folder,
        // since none was asked for, and own rights.
        check(!logged.empty() && logged.back().commandLine == c.whole && logged.back().workDir.empty() &&
                  logged.back().rights == "own",
              c.what, __LINE__, logged.empty() ? "not logged" : logged.back().commandLine);
    }
}

#ifndef _WIN32
// What a start gets of the environment: ours, or ours with the other user's
// HOME, USER and LOGNAME.
recordedenv::Values environmentFor(bool ownRights)
{
    // When the other user's values cannot be had the result is empty, and the comparison fails.
    return ownRights ? recordedenv::own() : recordedenv::forUser(userrights::otherUid).value_or(recordedenv::Values{});
}

// Elevated through pkexec or sudo, a start from a game folder runs as the user
// who asked for it, with our environment but that user's HOME, USER and
// LOGNAME; the launcher's own starts and a root player's stay root, with our
// environment as it is.
void testInvokingUser()
{
    // Starting as another user needs root; without it the case is skipped, not failed.
    if (geteuid() != 0) {
        std::cout << "    skipped: needs root\n";
        ++g_skipped;
        return;
    }
    const std::optional<std::string> other = userrights::idsOfUser(userrights::otherUid);
    if (!CHECK(other.has_value()))
        return;
    // A game folder of the other user's, with a program of its own in it.
    const userrights::ReachableFolder reachable;
    if (!CHECK(reachable.ok()))
        return;
    const fs::path folder = reachable.path() / "other user's game";
    fs::create_directories(folder);
    // The folder goes to the other user, as a game folder of the player's would belong to them.
    CHECK(reachable.giveToOtherUser(folder));
    const std::string program = u8(folder / "gta_sa.exe");
    fs::copy_file(fromU8(platform::programPath()), fromU8(program));
    const std::string own = userrights::ownIds();
    // A uid no user has, for the refusal case.
    const std::string unknown = std::to_string(userrights::unknownUid());
    const std::string commandLine = "-kestrel -c -h 192.0.2.10 -p 7777 -mem 2048 -n Nick -ldo  -seasons ";

    struct Case
    {
        const char *what;
        const char *pkexecUid; // null: unset
        const char *sudoUid;
        bool asInvokingUser;
        bool suspended;
        std::optional<std::string> runsAs; // empty: refused
    };
    // PKEXEC_UID is taken before SUDO_UID even when SUDO_UID names root; a uid with a trailing
    // blank, one nobody has and an empty PKEXEC_UID are refused rather than passed over, the last
    // even with a usable SUDO_UID behind it.
    const Case cases[] = {
        {"PKEXEC_UID names another user", "65534", nullptr, true, true, other},
        {"SUDO_UID names another user", nullptr, "65534", true, false, other},
        {"PKEXEC_UID before SUDO_UID", "65534", "0", true, true, other},
        {"root asked for it", "0", nullptr, true, true, own},
        {"no elevation: the player is root", nullptr, nullptr, true, true, own},
        {"not from a game folder", "65534", nullptr, false, true, own},
        {"unknown uid", unknown.c_str(), nullptr, true, true, std::nullopt},
        {"not a uid", "65534 ", nullptr, true, true, std::nullopt},
        {"empty", "", "65534", true, true, std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Both variables are set or removed in each case, so nothing of the previous case remains.
        for (const auto &[name, value] : {std::pair{"PKEXEC_UID", c.pkexecUid}, std::pair{"SUDO_UID", c.sudoUid}}) {
            if (value)
                setEnv(name, value);
            else
                unsetEnv(name);
        }
        const fs::path out = folder / ("record-" + std::to_string(n++) + ".txt");
        // Counted before the start: a refused start must add no entry.
        const std::size_t loggedBefore = startsOf(program).size();
        Role r("record|" + u8(out));
        platform::StartRequest request;
        request.program = program;
        request.commandLine = commandLine;
        request.workDir = u8(folder);
        request.suspended = c.suspended;
        request.asInvokingUser = c.asInvokingUser;
        const platform::StartResult started = platform::startProcess(request);
        const auto logged = startsOf(program);
        if (!c.runsAs) {
            // A refusal here is about rights: noUserRights with a nonzero error.
            check(!started.ok && started.noUserRights && started.error != 0, c.what, __LINE__,
                  "error " + std::to_string(started.error));
            check(logged.size() == loggedBefore, c.what, __LINE__, "a start was logged");
            continue;
        }
        if (!check(started.ok && !started.noUserRights, c.what, __LINE__, "error " + std::to_string(started.error)))
            continue;
        const Record rec = waitForRecord(out);
        check(rec.rights == *c.runsAs, c.what, __LINE__, rec.rights);
        // Running as the other user means their HOME, USER and LOGNAME with the rest of ours; our
        // own rights mean our environment unchanged.
        check(rec.environment == environmentFor(*c.runsAs == own), c.what, __LINE__,
              recordedenv::text(rec.environment));
        check(!rec.workDir.empty() && fs::equivalent(fromU8(rec.workDir), folder), c.what, __LINE__, rec.workDir);
        check(rec.commandLine == commandLine, c.what, __LINE__, rec.commandLine);
        // words() gives the argv a POSIX child sees for the same line.
        check(rec.argv == words(commandLine), c.what, __LINE__, std::to_string(rec.argv.size()) + " arguments");
        // The start log names the rights "own" or "invoking user".
        const std::string rights = *c.runsAs == own ? "own" : "invoking user";
        check(logged.size() == loggedBefore + 1 && logged.back().rights == rights, c.what, __LINE__,
              logged.empty() ? "not logged" : logged.back().rights);
    }
    // Left unset for the cases after.
    unsetEnv("PKEXEC_UID");
    unsetEnv("SUDO_UID");
}
#endif

// What the player's desktop is handed: a web page or a folder, each with
// its one check, to a stand-in opener that records what it got.
void testOpenOnDesktop()
{
    const fs::path log = g_scratch / "open-log.txt";
    // Each open adds a line to this log: kind, target as handed and rights, separated by tabs.
    setEnv("KESTREL_OPEN_LOG", u8(log));
    const std::string opener = copyOfSelf(exeName("desktop-opener"));
    // The program started for each open, a copy of this one that records what it was given.
    setEnv("KESTREL_DESKTOP_OPENER", opener);
#ifdef _WIN32
    // Every wine process is elevated: an elevated shell (this suite) keeps
    // our own rights, as testDesktopShell shows.
    setEnv("KESTREL_DESKTOP_SHELL", fileNameOf(platform::programPath()));
#endif
    const fs::path folder = g_scratch / "game folder 1";
    fs::create_directories(folder);
    const std::string folderText = u8(folder);
    using platform::DesktopItem;
    struct Case
    {
        const char *what;
        DesktopItem item;
        std::string target;
        std::string handed; // empty: refused
    };
    const std::string page = "https://shop.example/t/launcher_pay.php?username=Nick%20A&server_id=1&packet_id=7";
    // Accepted are http or https in either case and absolute folders, which gain one separator
    // unless they end in one; refused are other schemes, blanks, quotes or line feeds in the
    // target, a scheme with nothing after it, relative folders and empty text.
    std::vector<Case> cases = {
        {"a page", DesktopItem::WebPage, page, page},
        {"http in capitals", DesktopItem::WebPage, "HTTP://site.example/r", "HTTP://site.example/r"},
        {"a folder", DesktopItem::Folder, folderText, folderText + separator},
        {"a folder with its separator", DesktopItem::Folder, folderText + separator, folderText + separator},
        {"another scheme", DesktopItem::WebPage, "ftp://files.example/x", ""},
        {"a script", DesktopItem::WebPage, "javascript:alert(1)", ""},
        {"a local file as a page", DesktopItem::WebPage, "file:///etc/passwd", ""},
        {"a blank", DesktopItem::WebPage, "https://a.example/x y", ""},
        {"a quote", DesktopItem::WebPage, "https://a.example/\"x", ""},
        {"a line feed", DesktopItem::WebPage, "https://a.example/\nx", ""},
        {"the scheme alone", DesktopItem::WebPage, "https://", ""},
        {"a relative folder", DesktopItem::Folder, "bin/Kestrel", ""},
        {"a folder with a quote", DesktopItem::Folder, folderText + "\"x", ""},
        {"nothing", DesktopItem::Folder, "", ""},
    };
#ifdef _WIN32
    std::string forward = folderText;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    // On Windows a folder written with forward slashes is handed on with the system's own
    // separators.
    cases.push_back({"a folder written with slashes", DesktopItem::Folder, forward, folderText + separator});
#endif
    int n = 0;
    for (const Case &c : cases) {
        const fs::path out = g_scratch / ("opened-" + std::to_string(n++) + ".txt");
        const std::size_t startsBefore = startsOf(opener).size();
        // Counted before the open: a refusal must add neither a start nor a log line.
        const std::size_t opensBefore = lines(plainfile::read(log)).size();
        platform::StartResult result;
        {
            Role r("record|" + u8(out));
            // The role holds only for this call, so only the opener is handed it.
            result = platform::openOnDesktop(c.item, c.target);
        }
        const std::vector<std::string> opens = lines(plainfile::read(log));
        if (c.handed.empty()) {
            // These refusals are not about rights: noUserRights stays false.
            check(!result.ok && result.error != 0 && !result.noUserRights, c.what, __LINE__,
                  "error " + std::to_string(result.error));
            check(startsOf(opener).size() == startsBefore && opens.size() == opensBefore, c.what, __LINE__,
                  "something was started");
            continue;
        }
        if (!check(result.ok, c.what, __LINE__, "error " + std::to_string(result.error)))
            continue;
        const Record rec = waitForRecord(out);
        // The target whole, as one piece after the opener.
        check(rec.commandLine == "\"" + opener + "\" " + c.handed, c.what, __LINE__, rec.commandLine);
#ifndef _WIN32
        check(rec.argv == std::vector<std::string>{c.handed}, c.what, __LINE__, std::to_string(rec.argv.size()));
        // On POSIX the opener runs from the root folder, whatever ours is.
        check(rec.workDir == "/", c.what, __LINE__, rec.workDir);
#endif
        const std::string kind = c.item == DesktopItem::Folder ? "folder" : "page";
        // For the first case that is "page", the page and "own", joined by tabs.
        check(opens.size() == opensBefore + 1 && opens.back() == kind + "\t" + c.handed + "\town", c.what, __LINE__,
              opens.empty() ? "no open logged" : opens.back());
        check(startsOf(opener).size() == startsBefore + 1 && startsOf(opener).back().rights == "own", c.what, __LINE__,
              "start log");
    }
    unsetEnv("KESTREL_OPEN_LOG");
    unsetEnv("KESTREL_DESKTOP_OPENER");
    unsetEnv("KESTREL_DESKTOP_SHELL");
}

#ifndef _WIN32
// A folder every user of the machine reaches, whatever TMPDIR is: programs
// started as another user run from it, and write their results into its
// "results", which all may write.
class UsersFolder
{
public:
    UsersFolder()
    {
        // mkdtemp replaces the X's with a unique name in place; 0755 lets every user enter the
        // folder and run what is in it.
        char name[] = "/tmp/kestrel-platform-users-XXXXXX";
        if (!mkdtemp(name) || chmod(name, 0755) != 0)
            return;
        m_root = name;
        std::error_code ec;
        // 0777 lets programs running as any user write their answers into results; after any
        // failure m_root is cleared and the object tests false.
        if (!fs::create_directory(m_root / "results", ec) || chmod((m_root / "results").c_str(), 0777) != 0)
            m_root.clear();
    }
    ~UsersFolder()
    {
        std::error_code ec;
        // Removed only when it was made.
        if (!m_root.empty())
            fs::remove_all(m_root, ec);
    }
    explicit operator bool() const { return !m_root.empty(); }
    fs::path results() const { return m_root / "results"; }
    // A copy of this program that every user may run.
    std::string program(const std::string &name) const
    {
        const fs::path target = m_root / name;
        fs::copy_file(fromU8(platform::programPath()), target, fs::copy_options::overwrite_existing);
        // 0755, so other users may run the copy.
        chmod(target.c_str(), 0755);
        return u8(target);
    }

private:
    fs::path m_root;
};

// The elevation variables (null: unset).
void setElevation(const char *pkexecUid, const char *sudoUid)
{
    // Each is set when given and removed when null, so the pair always matches the arguments.
    for (const auto &[name, value] : {std::pair{"PKEXEC_UID", pkexecUid}, std::pair{"SUDO_UID", sudoUid}}) {
        if (value)
            setEnv(name, value);
        else
            unsetEnv(name);
    }
}

// This program in `role`, as a start from a game folder runs it while this
// one is elevated by the user `uid` names (null: not elevated, our own rights).
platform::StartResult startAs(const char *uid, const std::string &program, const std::string &role)
{
    // Elevation is set only for this start and cleared after, so callers set it again before calls
    // of their own that need it.
    setElevation(uid, nullptr);
    Role r(role);
    platform::StartRequest request;
    request.program = program;
    request.commandLine = "helper";
    // Only an elevated start asks to run as the invoking user.
    request.asInvokingUser = uid != nullptr;
    const platform::StartResult started = platform::startProcess(request);
    if (started.ok)
        g_helpers.emplace_back(started.pid, fileNameOf(program));
    setElevation(nullptr, nullptr);
    return started;
}

// The cases with the other users need root, the other user and a third one.
bool otherUsersAtHand()
{
    // Root and both users must exist; otherwise the case is skipped.
    if (geteuid() != 0 || !getpwuid(userrights::otherUid) || !getpwuid(userrights::thirdUid)) {
        std::cout << "    skipped: needs root and the users " << userrights::otherUid << " and " << userrights::thirdUid
                  << "\n";
        ++g_skipped;
        return false;
    }
    return true;
}

// The processes of the user whom a start from a game folder runs as are
// told from this program's own and from a third user's.
void testProcessesOfTheInvokingUser()
{
    UsersFolder users;
    if (!otherUsersAtHand() || !CHECK(bool(users)))
        return;
    // A unique name, so only this case's three processes match.
    const std::string name = exeName("leftover-" + uniqueTag());
    const std::string program = users.program(name);
    const std::string other = std::to_string(userrights::otherUid);
    const std::string third = std::to_string(userrights::thirdUid);
    // Three sleepers under one name: as the other user, as the third, and with our own rights.
    const auto asOther = startAs(other.c_str(), program, "sleep");
    const auto asThird = startAs(third.c_str(), program, "sleep");
    const auto asOwn = startAs(nullptr, program, "sleep");
    if (!CHECK(asOther.ok && asThird.ok && asOwn.ok))
        return;
    const std::string unknown = std::to_string(userrights::unknownUid());
    struct Case
    {
        const char *what;
        const char *pkexecUid;
        const char *sudoUid;
        bool otherIsInvoking;
        bool thirdIsInvoking;
    };
    // The flags mark which process belongs to the user the elevation variables name; an unknown
    // uid names nobody.
    const Case cases[] = {
        {"PKEXEC_UID names the other user", other.c_str(), nullptr, true, false},
        {"SUDO_UID names the other user", nullptr, other.c_str(), true, false},
        {"PKEXEC_UID before SUDO_UID", third.c_str(), other.c_str(), false, true},
        {"not elevated", nullptr, nullptr, false, false},
        {"an unknown uid", unknown.c_str(), nullptr, false, false},
    };
    for (const Case &c : cases) {
        setElevation(c.pkexecUid, c.sudoUid);
        std::vector<platform::ProcessEntry> found;
        // Polled until all three are listed, since a look-up right after the starts may miss one.
        const bool all = patience::waitUntil([&] {
            found = platform::findProcesses(name);
            return contains(found, asOther.pid) && contains(found, asThird.pid) && contains(found, asOwn.pid);
        });
        if (!check(all && found.size() == 3, c.what, __LINE__, std::to_string(found.size()) + " found"))
            continue;
        for (const platform::ProcessEntry &e : found) {
            const bool own = e.pid == asOwn.pid;
            // Our own process is never the invoking user's here; the other's and the third's are
            // as the case says.
            const bool invoking = e.pid == asOther.pid ? c.otherIsInvoking : e.pid == asThird.pid && c.thirdIsInvoking;
            check(e.currentUser == own && e.invokingUser == invoking, c.what, __LINE__,
                  "pid " + std::to_string(e.pid) + (e.currentUser ? " own" : "") + (e.invokingUser ? " invoking" : ""));
        }
    }
    setElevation(nullptr, nullptr);
}

// Test builds look up only the processes of the caller's scope (its
// KESTREL_PROCESS_SCOPE), so that suites running side by side never find or
// end each other's stand-ins: a process of the name is found when its own
// environment holds the same scope, whoever runs it, and not otherwise; a
// caller without a scope finds every one, as a release build does.
void testProcessScope()
{
    UsersFolder users;
    if (!CHECK(bool(users)))
        return;
    const std::string name = exeName("scoped-" + uniqueTag());
    const std::string program = users.program(name);
    const std::string savedScope = envValue("KESTREL_PROCESS_SCOPE");
    const std::string scope = "scope_" + uniqueTag();
    const std::string other = std::to_string(userrights::otherUid);
    // Cases as another user need root and that user; the rest run without them.
    const bool otherAtHand = geteuid() == 0 && getpwuid(userrights::otherUid);
    struct Case
    {
        const char *what;
        std::optional<std::string> scope; // the started process's; empty: unset
        std::optional<std::string> note;  // its KESTREL_NOTE, another variable
        bool asOther;                     // started as the user 65534 (root only)
        bool found;
    };
    // The scope must match whole: a longer or shorter value, the same text inside another
    // variable's value, or no scope at all, does not count.
    const Case cases[] = {
        {"the same scope", scope, std::nullopt, false, true},
        {"another scope", "other_" + scope, std::nullopt, false, false},
        {"a scope that begins with this one", scope + "0", std::nullopt, false, false},
        {"the beginning of this scope", scope.substr(0, scope.size() - 1), std::nullopt, false, false},
        {"no scope", std::nullopt, std::nullopt, false, false},
        {"no scope, this one in another variable's value", std::nullopt, "KESTREL_PROCESS_SCOPE=" + scope, false,
         false},
        {"the same scope, as another user", scope, std::nullopt, true, true},
        {"no scope, as another user", std::nullopt, std::nullopt, true, false},
    };
    struct Started
    {
        const Case *c;
        std::uint32_t pid;
    };
    std::vector<Started> started;
    for (const Case &c : cases) {
        if (c.asOther && !otherAtHand) {
            std::cout << "    skipped: " << c.what << ": needs root and the user " << userrights::otherUid << "\n";
            ++g_skipped;
            continue;
        }
        // The scope set here is the one the started process's environment holds.
        if (c.scope)
            setEnv("KESTREL_PROCESS_SCOPE", *c.scope);
        else
            unsetEnv("KESTREL_PROCESS_SCOPE");
        if (c.note)
            setEnv("KESTREL_NOTE", *c.note);
        const platform::StartResult result =
            c.asOther ? startAs(other.c_str(), program, "sleep") : startHelper("sleep", program);
        // Removed right after the start, so the note reaches only this case's process.
        unsetEnv("KESTREL_NOTE");
        if (check(result.ok, c.what, __LINE__, "not started"))
            started.push_back({&c, result.pid});
    }

    // The look-up runs in this scope; only processes with the same value should match.
    setEnv("KESTREL_PROCESS_SCOPE", scope);
    std::vector<platform::ProcessEntry> found;
    // Waits until every process the case expects is listed; those that must not be found are
    // checked below.
    CHECK(patience::waitUntil([&] {
        found = platform::findProcesses(name);
        return std::all_of(started.begin(), started.end(),
                           [&](const Started &s) { return !s.c->found || contains(found, s.pid); });
    }));
    for (const Started &s : started)
        check(contains(found, s.pid) == s.c->found, s.c->what, __LINE__, contains(found, s.pid) ? "found" : "missed");

    // Another user's look-up cannot read root's environment: it finds its own
    // process of the scope, not root's.
    if (otherAtHand) {
        // expected[0] is the other user's process of the scope and expected[1] root's, each listed
        // once in the cases.
        std::vector<std::string> expected(2);
        for (const Started &s : started) {
            if (s.c->found)
                expected[s.c->asOther ? 0 : 1] = std::to_string(s.pid);
        }
        const fs::path out = users.results() / "found-by-other.txt";
        // The other user's own look-up, started through startAs, writes what it found.
        if (CHECK(startAs(other.c_str(), program, "find|" + name + "|" + u8(out)).ok)) {
            const std::vector<std::string> seen = words(resultfile::waitFor(out).value_or(std::string()));
            // It finds its own process and not root's, whose environment it cannot read.
            CHECK(std::count(seen.begin(), seen.end(), expected[0]) == 1);
            CHECK(std::count(seen.begin(), seen.end(), expected[1]) == 0);
        }
    }

    // They all run under the name: without a scope each one is found.
    unsetEnv("KESTREL_PROCESS_SCOPE");
    // With no scope set the look-up takes every process of the name.
    CHECK(patience::waitUntil([&] {
        found = platform::findProcesses(name);
        return std::all_of(started.begin(), started.end(), [&](const Started &s) { return contains(found, s.pid); });
    }));
    for (const Started &s : started) {
        // Ends only those still found under the name.
        if (contains(platform::findProcesses(name), s.pid) && CHECK(platform::endProcess(s.pid)))
            CHECK(platform::waitProcessGone(s.pid, patience::ms()));
    }
    // Restored only when it was set; otherwise it stays unset.
    if (!savedScope.empty())
        setEnv("KESTREL_PROCESS_SCOPE", savedScope);
}

// A page and a folder open as the user who asked for the elevation, with
// that user's HOME, USER and LOGNAME; for a user who cannot be had nothing
// opens.
void testOpenAsInvokingUser()
{
    UsersFolder users;
    if (!otherUsersAtHand() || !CHECK(bool(users)))
        return;
    // A copy any user may run, since the open may run as the other user.
    const std::string opener = users.program(exeName("desktop-opener"));
    const fs::path log = g_scratch / "open-log-elevated.txt";
    setEnv("KESTREL_OPEN_LOG", u8(log));
    setEnv("KESTREL_DESKTOP_OPENER", opener);
    const std::string other = std::to_string(userrights::otherUid);
    const std::optional<std::string> otherIds = userrights::idsOfUser(userrights::otherUid);
    const std::string unknown = std::to_string(userrights::unknownUid());
    const std::string own = userrights::ownIds();
    struct Case
    {
        const char *what;
        const char *pkexecUid;
        const char *sudoUid;
        std::optional<std::string> runsAs; // empty: refused
    };
    // As with starts, a named uid opens as that user, root or no elevation keeps our rights, and
    // an unknown uid or one with text after it is refused.
    const Case cases[] = {
        {"PKEXEC_UID names the other user", other.c_str(), nullptr, otherIds},
        {"SUDO_UID names the other user", nullptr, other.c_str(), otherIds},
        {"root asked for it", "0", nullptr, own},
        {"the player is root", nullptr, nullptr, own},
        {"an unknown uid", unknown.c_str(), nullptr, std::nullopt},
        {"not a uid", "65534x", nullptr, std::nullopt},
    };
    const std::pair<platform::DesktopItem, std::string> items[] = {
        {platform::DesktopItem::WebPage, "https://shop.example/t/launcher_pay.php?username=Nick&server_id=1"},
        {platform::DesktopItem::Folder, "/home/player/Kestrel Launcher/bin/Kestrel"}};
    int n = 0;
    for (const Case &c : cases) {
        for (const auto &[item, target] : items) {
            // A folder is handed on with "/" appended.
            const std::string handed = item == platform::DesktopItem::Folder ? target + "/" : target;
            const fs::path out = users.results() / ("opener-" + std::to_string(n++) + ".txt");
            const std::size_t startsBefore = startsOf(opener).size();
            const std::size_t opensBefore = lines(plainfile::read(log)).size();
            // Set only around the open, so the log is read between cases as ourselves.
            setElevation(c.pkexecUid, c.sudoUid);
            platform::StartResult result;
            {
                Role r("record|" + u8(out));
                result = platform::openOnDesktop(item, target);
            }
            setElevation(nullptr, nullptr);
            const std::vector<std::string> opens = lines(plainfile::read(log));
            if (!c.runsAs) {
                // These refusals are about rights: noUserRights with an error.
                check(!result.ok && result.noUserRights && result.error != 0, c.what, __LINE__, handed);
                check(startsOf(opener).size() == startsBefore && opens.size() == opensBefore, c.what, __LINE__,
                      "something was started");
                continue;
            }
            if (!check(result.ok, c.what, __LINE__, handed + " error " + std::to_string(result.error)))
                continue;
            const Record rec = waitForRecord(out);
            const bool asOther = *c.runsAs != own;
            check(rec.rights == *c.runsAs, c.what, __LINE__, rec.rights);
            check(rec.argv == std::vector<std::string>{handed}, c.what, __LINE__, handed);
            // environmentFor(!asOther) gives ours unchanged, or the other user's HOME, USER and
            // LOGNAME with the rest of ours.
            check(rec.environment == environmentFor(!asOther), c.what, __LINE__, recordedenv::text(rec.environment));
            const std::string rights = asOther ? "invoking user" : "own";
            const std::string kind = item == platform::DesktopItem::Folder ? "folder" : "page";
            check(opens.size() == opensBefore + 1 && opens.back() == kind + "\t" + handed + "\t" + rights, c.what,
                  __LINE__, opens.empty() ? "no open logged" : opens.back());
            check(startsOf(opener).size() == startsBefore + 1 && startsOf(opener).back().rights == rights, c.what,
                  __LINE__, "start log");
        }
    }
    unsetEnv("KESTREL_OPEN_LOG");
    unsetEnv("KESTREL_DESKTOP_OPENER");
}

// Single-instance names lie in the namespace of the login user, the invoking
// user's when elevated: that user's own processes meet the elevated holder's
// names, a third user's do not, and a name a third user binds there holds
// nothing.
void testMutexOfTheLoginUser()
{
    UsersFolder users;
    if (!otherUsersAtHand() || !CHECK(bool(users)))
        return;
    const std::string tag = uniqueTag();
    const std::string program = users.program(exeName("mutex-user-" + tag));
    const std::string other = std::to_string(userrights::otherUid);
    const std::string third = std::to_string(userrights::thirdUid);
    const std::string name = "login_" + tag;
    // Runs a look-up as the given user and gives its answer; "not started" and "no answer" keep
    // failures readable.
    const auto probe = [&](const char *uid, const std::string &what) {
        const fs::path out = users.results() / ("probe-" + what + "-" + tag);
        return startAs(uid, program, "probe-mutex|" + name + "|" + u8(out)).ok
                   ? resultfile::waitFor(out).value_or("no answer")
                   : std::string("not started");
    };
    // Runs a holder role as the given user and gives whether it bound the name.
    const auto holder = [&](const char *uid, const std::string &role, const std::string &what) {
        const fs::path ready = users.results() / ("ready-" + what + "-" + tag);
        return startAs(uid, program, role + "|" + u8(ready)).ok ? resultfile::waitFor(ready).value_or("no answer")
                                                                : std::string("not started");
    };

    // The launcher, elevated by the other user, holds the name.
    setElevation(other.c_str(), nullptr);
    // With elevation by the other user, our name lies in that user's namespace.
    platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
    auto held = platform::NamedMutex::create(name, &state);
    CHECK(state == platform::NamedMutex::State::Created);
    // The other user's own process sees it; the third user's does not.
    CHECK_EQ(probe(other.c_str(), "other"), "exists");
    CHECK_EQ(probe(third.c_str(), "third"), "absent");
    // The third user's own holder takes nothing from it.
    setElevation(other.c_str(), nullptr);
    // startAs cleared the elevation, so it is set again around each helper.
    CHECK_EQ(holder(third.c_str(), "hold-mutex|" + name, "third"), "created");
    setElevation(other.c_str(), nullptr);
    // Still ours after the third user's holder made one of its own.
    CHECK(platform::mutexExists(name));
    held.reset();
    CHECK(!platform::mutexExists(name));

    // The third user binds the name in the other user's namespace itself.
    const std::string raw = "kestrel-mutex/" + other + "/" + envValue("KESTREL_MUTEX_NAMESPACE") + name;
    // The raw name is laid out as kestrel-mutex/<uid>/<namespace><name>, here in the other user's
    // namespace, bound by the third user directly.
    CHECK_EQ(holder(third.c_str(), "squat|" + raw, "squat"), "created");
    setElevation(other.c_str(), nullptr);
    CHECK(!platform::mutexExists(name));
    held = platform::NamedMutex::create(name, &state);
    // A binding by the third user never makes our create find the name taken.
    CHECK(state != platform::NamedMutex::State::AlreadyExists);
    // Nor does the other user's look-up count it.
    CHECK_EQ(probe(other.c_str(), "other-squatted"), "absent");
    // A player who is root has names of its own.
    setElevation(nullptr, nullptr);
    // With no elevation the name lies in root's own namespace.
    CHECK(!platform::mutexExists(name));
    auto rootsOwn = platform::NamedMutex::create(name, &state);
    CHECK(state == platform::NamedMutex::State::Created);
}

// A third user who binds and lets go of the player's name in a loop holds
// nothing: no create of the launcher finds it taken and no look-up of the
// starter finds it there, whether the player elevated the launcher or is
// root.
void testMutexStrangerToggling()
{
    UsersFolder users;
    if (!otherUsersAtHand() || !CHECK(bool(users)))
        return;
    const std::string tag = uniqueTag();
    const std::string program = users.program(exeName("mutex-toggle-" + tag));
    const std::string other = std::to_string(userrights::otherUid);
    const std::string third = std::to_string(userrights::thirdUid);
    struct Case
    {
        const char *what;
        const char *player; // PKEXEC_UID, null: the player is root
        bool create;        // the launcher's create, else the starter's look-up
    };
    const Case cases[] = {
        {"elevated, create", other.c_str(), true},
        {"elevated, look-up", other.c_str(), false},
        {"root, create", nullptr, true},
        {"root, look-up", nullptr, false},
    };
    // Enough rounds for the stranger's binds and releases to fall between many creates or
    // look-ups.
    constexpr int rounds = 2000;
    for (const Case &c : cases) {
        // Each case has its own name, so one case's toggler cannot meet another's.
        const std::string name = "toggled_" + tag + (c.create ? "_c" : "_l") + (c.player ? "_e" : "_r");
        // Root's namespace is uid 0 when no player is named.
        const std::string raw = "kestrel-mutex/" + std::string(c.player ? c.player : "0") + "/" +
                                envValue("KESTREL_MUTEX_NAMESPACE") + name;
        const fs::path ready = users.results() / ("toggle-" + name);
        const auto toggler = startAs(third.c_str(), program, "toggle|" + raw + "|" + u8(ready));
        // Without a toggler that bound the name once, the case is not run.
        if (!check(toggler.ok && resultfile::waitFor(ready).value_or("") == "created", c.what, __LINE__,
                   "no toggling stranger"))
            continue;
        setElevation(c.player, nullptr);
        int wrong = 0;
        int created = 0;
        for (int i = 0; i < rounds; ++i) {
            if (c.create) {
                platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
                auto mutex = platform::NamedMutex::create(name, &state);
                // wrong counts rounds where the stranger's binding passed for ours: a create
                // finding the name taken, or a look-up finding it.
                wrong += state == platform::NamedMutex::State::AlreadyExists;
                // How many creates held the name is printed, not checked.
                created += state == platform::NamedMutex::State::Created;
            } else {
                wrong += platform::mutexExists(name);
            }
        }
        setElevation(nullptr, nullptr);
        // The toggler is ended before the next case starts its own.
        platform::endProcess(toggler.pid);
        platform::waitProcessGone(toggler.pid, patience::ms());
        check(wrong == 0, c.what, __LINE__, std::to_string(wrong) + " of " + std::to_string(rounds) + " wrong");
        if (c.create)
            std::cout << "    " << c.what << ": " << created << " of " << rounds << " held the name\n";
    }
}

// The store's folder, lock, file and temporary names are the user's: links
// planted at any of them change nothing outside, and the store is never
// read through one.
void testRegistryStoreLinks()
{
    const std::string savedStore = envValue("KESTREL_REGISTRY_STORE");
    const std::string savedHome = envValue("HOME");
    const std::string savedXdg = envValue("XDG_CONFIG_HOME");
    // With both unset the store lies under HOME, which each case points at a home of its own.
    unsetEnv("KESTREL_REGISTRY_STORE");
    unsetEnv("XDG_CONFIG_HOME");
    const fs::path root = g_scratch / "store-links";
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    // The planted file holds a line in the store's form for the key and name the cases query, so a
    // read through a link would return "stolen".
    const std::string stolen = "V\tHKCU\tSoftware\\RAGE-MP\tplayer_name\tstolen\n";
    plainfile::write(outside / "victim.txt", stolen);
    // Names and contents of everything outside, compared before and after each case.
    const auto outsideNow = [&outside] {
        std::string text;
        for (const auto &e : fs::directory_iterator(outside))
            text += u8(e.path().filename()) + "=" + plainfile::read(e.path()) + ";";
        return text;
    };
    const std::string before = outsideNow();

    struct Case
    {
        const char *what;
        std::string link; // below the home folder
        fs::path target;  // what it points at
        bool written;     // the value is stored in a real store all the same
    };
    // written holds where the link sits at the store's own name or at a temporary name: the value
    // is still stored in a real file. At the folders or the lock nothing is stored.
    const Case cases[] = {
        {"the store's folder", ".config/kestrel", outside, false},
        {"the folder above it", ".config", outside, false},
        {"the store", ".config/kestrel/registry.txt", outside / "victim.txt", true},
        {"the lock, dangling", ".config/kestrel/registry.txt.lock", outside / "made.txt", false},
        {"the lock", ".config/kestrel/registry.txt.lock", outside / "victim.txt", false},
        {"a temporary name once used", ".config/kestrel/registry.txt.tmp." + std::to_string(getpid()),
         outside / "victim.txt", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A fresh home for each case, so earlier cases' links stay out of the way.
        const fs::path home = root / ("home-" + std::to_string(n++));
        const fs::path link = home / c.link;
        fs::create_directories(link.parent_path());
        // Folder links are made as such, for platforms that tell the two kinds apart.
        if (!check(makeLink(c.target, link, fs::is_directory(c.target)), c.what, __LINE__))
            continue;
        setEnv("HOME", u8(home));
        // Never read through the link.
        check(!platform::registryGetString(platform::Hive::CurrentUser, "Software\\RAGE-MP", "player_name"), c.what,
              __LINE__, "read through the link");
        // set must match written: the write succeeds only where a real store is made without the
        // link.
        const bool set =
            platform::registrySetString(platform::Hive::CurrentUser, "Software\\RAGE-MP", "player_name", "Nick");
        check(set == c.written, c.what, __LINE__, set ? "written" : "not written");
        // Nothing outside changed, whatever the write did.
        check(outsideNow() == before, c.what, __LINE__, outsideNow());
        if (c.written) {
            const fs::path store = home / ".config" / "kestrel";
            // symlink_status: the store's name now holds a real file, not the link it was.
            check(fs::is_regular_file(fs::symlink_status(store / "registry.txt")), c.what, __LINE__, "no file");
            check(platform::registryGetString(platform::Hive::CurrentUser, "Software\\RAGE-MP", "player_name") ==
                      std::optional<std::string>("Nick"),
                  c.what, __LINE__);
            std::vector<std::string> names;
            for (const auto &e : fs::directory_iterator(store))
                names.push_back(u8(e.path().filename()));
            std::sort(names.begin(), names.end());
            // The planted link itself stays where it is not in the way.
            if (link.filename() != "registry.txt")
                names.erase(std::remove(names.begin(), names.end(), link.filename().string()), names.end());
            // Only the store and its lock remain, once a link left at another name is taken out of
            // the list.
            check(names == std::vector<std::string>{"registry.txt", "registry.txt.lock"}, c.what, __LINE__,
                  std::to_string(names.size()) + " names");
        }
    }
    // HOME is restored, XDG_CONFIG_HOME only when it was set, and the store variable as before.
    setEnv("HOME", savedHome);
    if (!savedXdg.empty())
        setEnv("XDG_CONFIG_HOME", savedXdg);
    setEnv("KESTREL_REGISTRY_STORE", savedStore);
}
#endif

void testRelativeProgramIsTheCallersOwn()
{
    // A bare program name is taken relative to our current folder, where the copy lives, not to
    // the child's working folder, which holds none.
    const fs::path before = fs::current_path();
    const fs::path other = g_scratch / "other-folder";
    fs::create_directories(other);
    const std::string name = exeName("relative-standin");
    copyOfSelf(name);
    fs::current_path(g_scratch);
    const fs::path out = g_scratch / "relative-record.txt";
    const auto started = startHelper("record|" + u8(out), name, "x", u8(other));
    // Our current folder is restored at once, before anything can fail.
    fs::current_path(before);
    if (CHECK(started.ok)) {
        const Record r = waitForRecord(out);
        CHECK(!r.workDir.empty() && fs::equivalent(fromU8(r.workDir), other));
    }
}

void testStartFailures()
{
    // A file that exists but is no program.
    const fs::path text = g_scratch / "not-a-program.txt";
    plainfile::write(text, "just text\n");
    struct Case
    {
        const char *what;
        std::string program;
        std::string workDir;
    } cases[] = {
        {"missing program", u8(g_scratch / exeName("no-such-program")), {}},
        {"not a program", u8(text), {}},
        {"missing working folder", platform::programPath(), u8(g_scratch / "no-such-folder")},
    };
    for (const Case &c : cases) {
        platform::StartRequest request;
        request.program = c.program;
        request.commandLine = "x";
        request.workDir = c.workDir;
        const auto result = platform::startProcess(request);
        // Each start fails with a nonzero error.
        check(!result.ok && result.error != 0, c.what, __LINE__, "error " + std::to_string(result.error));
        // A start that ran anyway is registered so main ends it at exit.
        if (result.ok)
            g_helpers.emplace_back(result.pid, fileNameOf(c.program));
    }
}

#ifndef _WIN32
void testCommandLineWithoutHandOver()
{
    // Started by a shell rather than by us: the shell-start form.
    const fs::path out = g_scratch / "plain-start.txt";
    // The shell sets KESTREL_TEST_ROLE for this command alone; role and program path are
    // single-quoted.
    const std::string command = "KESTREL_TEST_ROLE='record|" + u8(out) + "' '" + platform::programPath() + "' one two";
    CHECK(std::system(command.c_str()) == 0);
    // Without a hand-over the line is rebuilt as the quoted program path and the arguments.
    CHECK_EQ(waitForRecord(out).commandLine, "\"" + platform::programPath() + "\" one two");
}
#endif

void testFindEndAndWait()
{
    // A unique name, so only these two copies can match it.
    const std::string standinName = exeName("kestrel-standin-" + uniqueTag());
    const std::string standin = copyOfSelf(standinName);
    const auto first = startHelper("sleep", standin);
    const auto second = startHelper("sleep", standin);
    // The sibling runs under this program's own name, for the self-exclusion check below.
    const auto sibling = startHelper("sleep", platform::programPath());
    if (!CHECK(first.ok && second.ok && sibling.ok))
        return;

    std::vector<platform::ProcessEntry> found;
    CHECK(patience::waitUntil([&] {
        found = platform::findProcesses(standinName);
        return contains(found, first.pid) && contains(found, second.pid);
    }));
    // Exactly two: look-ups match the name whole.
    CHECK_EQ(found.size(), 2u);
    for (const auto &e : found)
        CHECK(e.currentUser);
    // Dropping the first character matches nothing: there is no partial match.
    CHECK(platform::findProcesses(standinName.substr(1)).empty()); // exact names only

    // Asked for its own name, the caller finds its sibling but never itself.
    const std::string ownName = u8(fromU8(platform::programPath()).filename());
    CHECK(patience::waitUntil([&] { return contains(platform::findProcesses(ownName), sibling.pid); }));
    // The caller never lists itself, even under its own name.
    CHECK(!contains(platform::findProcesses(ownName), platform::currentProcessId()));

    CHECK(platform::endProcess(first.pid));
    CHECK(platform::waitProcessGone(first.pid, patience::ms()));
    found = platform::findProcesses(standinName);
    CHECK(!contains(found, first.pid));
    CHECK(contains(found, second.pid));
    // Ending a process that is gone fails.
    CHECK(!platform::endProcess(first.pid)); // gone: nothing to end

    // Returns false after 100 ms while the process still runs.
    CHECK(!platform::waitProcessGone(second.pid, 100)); // still running: the wait is bounded
    CHECK(platform::endProcess(second.pid));
    CHECK(platform::endProcess(sibling.pid));
    CHECK(platform::waitProcessGone(second.pid, patience::ms()));
    CHECK(platform::waitProcessGone(sibling.pid, patience::ms()));
    CHECK(platform::findProcesses(standinName).empty());
}

void testTotalMemory()
{
    const auto real = platform::totalPhysicalMemory();
    CHECK(real.has_value() && *real > 0);
    // 1610612736 is 1536 MiB; the test switch replaces the real value until reset with nullopt.
    platform::testing::setTotalPhysicalMemory(1610612736ULL);
    CHECK_EQ(platform::totalPhysicalMemory(), std::optional<std::uint64_t>(1610612736ULL));
    platform::testing::setTotalPhysicalMemory(std::nullopt);
    // nullopt brings the real value back.
    CHECK_EQ(platform::totalPhysicalMemory(), real);
}

void testFileTimes()
{
    const fs::path file = g_scratch / "stamped.bin";
    plainfile::write(file, "content");
#ifdef _WIN32
    auto times = [&](FILETIME &creation, FILETIME &access) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(file.wstring().c_str(), GetFileExInfoStandard, &data))
            return false;
        creation = data.ftCreationTime;
        access = data.ftLastAccessTime;
        return true;
    };
    FILETIME creationBefore{}, accessBefore{};
    CHECK(times(creationBefore, accessBefore));
#else
    // An access time far from both now and the stamps, to see it is left alone.
    timespec old[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
    // An access time of 1000000000 s after the epoch; UTIME_OMIT leaves the write time alone.
    CHECK(utimensat(AT_FDCWD, file.c_str(), old, 0) == 0);
#endif
    const std::unique_ptr<platform::Folder> folder = platform::Folder::open(u8(g_scratch));
    if (!CHECK(folder != nullptr))
        return;
    // Three stamps, among them 2147483647, the largest 32-bit signed value, and 1; each must read
    // back the same by path and by handle.
    for (std::int64_t stamp : {std::int64_t(1600000000), std::int64_t(2147483647), std::int64_t(1)}) {
        CHECK(folder->setLastWriteTime("stamped.bin", stamp));
        CHECK_EQ(platform::lastWriteTime(u8(file)), std::optional<std::int64_t>(stamp));
        CHECK_EQ(folder->entry("stamped.bin").lastWriteTime, stamp);
    }
#ifdef _WIN32
    FILETIME creationAfter{}, accessAfter{};
    CHECK(times(creationAfter, accessAfter));
    // Wine reports the Unix status-change time as creation time; it moves with every stamp.
    if (!runningUnderWine())
        CHECK(CompareFileTime(&creationBefore, &creationAfter) == 0);
    // Stamping the write time leaves the access time as it was.
    CHECK(CompareFileTime(&accessBefore, &accessAfter) == 0);
#else
    struct stat st;
    // The access time is still the one set before.
    CHECK(stat(file.c_str(), &st) == 0 && st.st_atim.tv_sec == 1000000000);
#endif
    CHECK_EQ(plainfile::read(file), "content");
    const std::string missing = u8(g_scratch / "missing.bin");
    // A missing file is neither stamped nor created.
    CHECK(!folder->setLastWriteTime("missing.bin", 1600000000));
    CHECK(!platform::lastWriteTime(missing).has_value());
    CHECK(!fs::exists(fromU8(missing)));
}

void testRenameOver()
{
    const fs::path other = g_scratch / "rename-target";
    fs::create_directories(other);
    const fs::path target = other / "replaced.bin";
    // The new content comes from a part file in another folder.
    const fs::path part = g_scratch / ".replaced.bin.download";
    plainfile::write(target, "old");
    // Read-only for all, so the rename must replace a file that could not be written.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    plainfile::write(part, "new");
    // Both folders open as handles; rename takes the target folder as a handle too.
    const auto from = platform::Folder::open(u8(g_scratch));
    const auto to = platform::Folder::open(u8(other));
    if (!CHECK(from && to))
        return;
    // Into another folder, over a read-only file.
    CHECK(from->rename(".replaced.bin.download", *to, "replaced.bin"));
    CHECK_EQ(plainfile::read(target), "new");
    CHECK(!fs::exists(part));
    // A source that is not there moves nothing.
    CHECK(!from->rename(".replaced.bin.download", *to, "replaced.bin"));
    CHECK_EQ(plainfile::read(target), "new");
    // Within one folder.
    CHECK(to->rename("replaced.bin", *to, "renamed.bin"));
    CHECK(!fs::exists(target));
    CHECK_EQ(plainfile::read(other / "renamed.bin"), "new");
    // A file never takes a folder's place, empty or not: both stay.
    fs::create_directories(other / "empty");
    fs::create_directories(other / "full");
    plainfile::write(other / "full" / "kept.txt", "kept");
    for (const char *folder : {"empty", "full"}) {
        // A file never replaces a folder, and stays at its old name.
        CHECK(!to->rename("renamed.bin", *to, folder));
        CHECK(fs::is_directory(other / folder));
        CHECK_EQ(plainfile::read(other / "renamed.bin"), "new");
    }
    CHECK_EQ(plainfile::read(other / "full" / "kept.txt"), "kept");
    // Write permission back before the folder is removed.
    fs::permissions(other / "renamed.bin", fs::perms::owner_all);
    fs::remove_all(other);
}

// A folder moves with what it holds, only to a name where nothing stands.
void testRenameNoReplace()
{
    const fs::path root = g_scratch / "rename-no-replace";
    fs::create_directories(root / "top");
    fs::create_directories(root / "deep" / "chain" / "inner");
    plainfile::write(root / "deep" / "chain" / "inner" / "file.txt", "held");
    fs::create_directories(root / "top" / "empty");
    fs::create_directories(root / "top" / "full");
    plainfile::write(root / "top" / "full" / "kept.txt", "kept");
    plainfile::write(root / "top" / "file.txt", "file");
    const auto deep = platform::Folder::open(u8(root / "deep"));
    const auto top = platform::Folder::open(u8(root / "top"));
    if (!CHECK(deep && top))
        return;
    // Each kind of occupant refuses the move: an empty folder, a full one and a file.
    for (const char *taken : {"empty", "full", "file.txt"}) {
        CHECK(!deep->renameNoReplace("chain", *top, taken));
        CHECK(fs::is_directory(root / "deep" / "chain" / "inner"));
    }
    CHECK(fs::is_directory(root / "top" / "empty"));
    CHECK_EQ(plainfile::read(root / "top" / "full" / "kept.txt"), "kept");
    CHECK_EQ(plainfile::read(root / "top" / "file.txt"), "file");
    CHECK(deep->renameNoReplace("chain", *top, "moved"));
    CHECK(!fs::exists(root / "deep" / "chain"));
    CHECK_EQ(plainfile::read(root / "top" / "moved" / "inner" / "file.txt"), "held");
    // The source is gone after the move, so a second move fails.
    CHECK(!deep->renameNoReplace("chain", *top, "again"));
    std::error_code ec;
    fs::remove_all(root, ec);
}

bool makeHardLink(const fs::path &target, const fs::path &link)
{
    std::error_code ec;
    // With an error_code, create_hard_link reports failure through ec instead of throwing.
    fs::create_hard_link(target, link, ec);
    return !ec;
}

void testProbeFileAndDelete()
{
    const fs::path probe = g_scratch / "Xq7RmT2vLp9KwZ3nB8yJd";
    const fs::path other = g_scratch / "other-name.txt";
    // A left-over file at the probe's name.
    plainfile::write(probe, "left over");
    {
        auto file = platform::ProbeFile::create(u8(probe));
        if (!CHECK(file != nullptr))
            return;
        // The probe starts empty even where a file stood.
        CHECK(fs::exists(probe) && fs::file_size(probe) == 0);
        // Closed and removed through the folder it was made in.
        CHECK(file->remove());
        CHECK(!fs::exists(probe));
    }
    // fs::remove returns false when nothing is there.
    CHECK(!fs::remove(probe));
    // No folder, no probe: create gives null rather than making the folder.
    CHECK(platform::ProbeFile::create(u8(g_scratch / "no-such-folder" / "probe")) == nullptr);

    // A second name of another file at the probe's name: that file is never emptied.
    plainfile::write(other, "precious");
    // The probe's name becomes a second name of other.
    if (!CHECK(makeHardLink(other, probe)))
        return;
    {
        auto file = platform::ProbeFile::create(u8(probe));
        if (!CHECK(file != nullptr))
            return;
        // other keeps its content: creating the probe never empties through a second name.
        CHECK_EQ(plainfile::read(other), "precious");
        // The probe's name now holds an empty file of its own.
        CHECK(fs::exists(probe) && fs::file_size(probe) == 0);
        CHECK(file->remove());
    }
    CHECK(!fs::exists(probe));
    CHECK_EQ(plainfile::read(other), "precious");
    fs::remove(other);
}

// A second name (hard link) in the game folder of a read-only file outside
// it: nothing done through that name changes the file.
void testHardLinks()
{
    const fs::path root = g_scratch / "hardlinks";
    const fs::path outside = root / "outside";
    const fs::path game = root / "game";
    fs::create_directories(outside);
    fs::create_directories(game);
    const fs::path shared = outside / "shared.txt";
    const fs::path writableShared = outside / "writable.txt";
    plainfile::write(shared, "shared");
    plainfile::write(writableShared, "writable");
    const std::unique_ptr<platform::Folder> folder = platform::Folder::open(u8(game));
    const std::unique_ptr<platform::Folder> outsideFolder = platform::Folder::open(u8(outside));
    if (!CHECK(folder && outsideFolder))
        return;
    // A known write time on the shared file, checked after each operation.
    CHECK(outsideFolder->setLastWriteTime("shared.txt", 1000000000));
    fs::permissions(shared, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    struct Operation
    {
        const char *name;
        std::function<bool()> run;
        bool allowed; // what the call returns
    };
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    // allowed is what each call returns; all must leave the shared file's content, read-only state
    // and time as they were. Removal and renaming over it take only the second name on POSIX and
    // are refused on Windows.
    const std::vector<Operation> operations = {
        {"permission change", [&] { return folder->makeWritable("second-0.txt"); }, false},
        {"time stamp", [&] { return folder->setLastWriteTime("second-1.txt", 1600000000); }, false},
        {"append",
         [&] {
             const int fd = folder->openForAppending("second-2.txt");
             return fd >= 0 && closeFile(fd);
         },
         false},
        // What a second name reads may be a file that lives elsewhere.
        {"read",
         [&] {
             const int fd = folder->openForReading("second-3.txt");
             return fd >= 0 && closeFile(fd);
         },
         false},
        // Windows: the read-only attribute would have to go first, on the shared file.
        {"removal", [&] { return folder->removeEntry("second-4.txt"); }, !windows},
        {"rename over it",
         [&] {
             plainfile::write(game / "part", "part");
             // The part file is removed whichever way the rename went.
             const bool ok = folder->rename("part", *folder, "second-5.txt");
             fs::remove(game / "part");
             return ok;
         },
         !windows},
    };
    // Each operation at a name of its own: Windows would not remove a
    // read-only second name between two of them.
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const Operation &operation = operations[i];
        // Names carry the index, so every operation has its own.
        const std::string name = "second-" + std::to_string(i) + ".txt";
        if (!check(makeHardLink(shared, game / name), "hard link made", __LINE__, operation.name))
            continue;
        // links counts the file's names: at least the two made here.
        check(folder->entry(name).links >= 2, "two names", __LINE__, operation.name);
        check(operation.run() == operation.allowed, "allowed or refused", __LINE__, operation.name);
        check(plainfile::read(shared) == "shared", "content kept", __LINE__, operation.name);
        check(isReadOnly(shared), "still read-only", __LINE__, operation.name);
        check(outsideFolder->entry("shared.txt").lastWriteTime == 1000000000, "time kept", __LINE__, operation.name);
    }

    // A writable file with a second name is removed by that name alone; the other stays.
    std::error_code ec;
    if (CHECK(makeHardLink(writableShared, game / "writable.txt"))) {
        // Only the name in the game folder goes; the file stays under its other name.
        CHECK(folder->removeEntry("writable.txt"));
        CHECK(!fs::exists(game / "writable.txt"));
        CHECK_EQ(plainfile::read(writableShared), "writable");
    }
    // Write permission back, so remove_all can clear the folder.
    fs::permissions(shared, fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
}

// Each operation relative to a folder's handle, on real files and folders.
void testFolderHandles()
{
    const fs::path root = g_scratch / "handles";
    fs::create_directories(root / "sub");
    plainfile::write(root / "file.txt", "12345");
    const std::unique_ptr<platform::Folder> folder = platform::Folder::open(u8(root));
    if (!CHECK(folder != nullptr))
        return;
    // Only existing folders open: a file or a missing name gives null.
    CHECK(platform::Folder::open(u8(root / "file.txt")) == nullptr);
    CHECK(platform::Folder::open(u8(root / "none")) == nullptr);

    const platform::EntryInfo file = folder->entry("file.txt");
    CHECK(file.kind == platform::PathKind::File);
    CHECK_EQ(file.size, std::uint64_t(5));
    // A file with one name.
    CHECK_EQ(file.links, std::uint32_t(1));
    CHECK(folder->entry("sub").kind == platform::PathKind::Folder);
    CHECK(folder->entry("none").kind == platform::PathKind::Missing);
    // A plain file is no link, so there is no target to find.
    CHECK(!folder->linkTargetExists("file.txt"));

    // Only plain names: a step up or a separator never reaches another folder.
    // Windows: neither a drive or stream colon nor its own separator.
    std::vector<const char *> refused = {"", ".", "..", "sub/x", "../handles"};
#ifdef _WIN32
    // Windows also refuses a colon and its own separator.
    refused.insert(refused.end(), {"a:b", "sub\\x"});
#endif
    // Every call refuses every such name.
    for (const char *name : refused) {
        check(folder->entry(name).kind == platform::PathKind::Missing, "no entry", __LINE__, name);
        check(folder->createFile(name) < 0, "no creation", __LINE__, name);
        check(!folder->makeFolder(name), "no folder", __LINE__, name);
        check(!folder->openFolder(name), "not opened", __LINE__, name);
    }
    // Nothing appeared in the folder above either.
    CHECK(!fs::exists(g_scratch / "x"));

    CHECK(folder->makeFolder("made"));
    // A second makeFolder on the same name fails.
    CHECK(!folder->makeFolder("made"));
    std::unique_ptr<platform::Folder> made = folder->openFolder("made");
    if (!CHECK(made != nullptr))
        return;
    CHECK(folder->openFolder("file.txt") == nullptr);
    const int fd = made->createFile("new.bin");
    CHECK(fd >= 0);
    if (fd >= 0)
        closeFile(fd);
    // createFile refuses a name that exists and leaves that file.
    CHECK(made->createFile("new.bin") < 0);
    CHECK(fs::is_regular_file(root / "made" / "new.bin"));

    // names lists every entry but . and ..; value_or turns a failure into an empty list.
    std::vector<std::string> names = folder->names().value_or(std::vector<std::string>());
    std::sort(names.begin(), names.end());
    CHECK(names == (std::vector<std::string>{"file.txt", "made", "sub"}));

    // Appending creates the file and adds to it, opening keeps what it holds.
    CHECK(platform::appendToFile(u8(root / "made" / "log.txt"), "one "));
    // Opening for appending keeps the content: "one " stays and "two" follows it.
    const int out = made->openForAppending("log.txt");
    CHECK(out >= 0 && closeFile(out));
    CHECK(platform::appendToFile(u8(root / "made" / "log.txt"), "two"));
    CHECK_EQ(plainfile::read(root / "made" / "log.txt"), "one two");
    const int in = made->openForReading("log.txt");
    CHECK(in >= 0);
    if (in >= 0)
        closeFile(in);
    CHECK(made->openForReading("none") < 0);
    // A folder opens neither for reading nor for appending.
    CHECK(folder->openForReading("sub") < 0);
    CHECK(folder->openForAppending("sub") < 0);

    // Read-only: cleared through the handle, and a read-only file still goes.
    fs::permissions(root / "file.txt", fs::perms::owner_read);
    // makeWritable clears read-only through the handle.
    CHECK(folder->makeWritable("file.txt"));
    CHECK(!isReadOnly(root / "file.txt"));
    fs::permissions(root / "file.txt", fs::perms::owner_read);
    // removeEntry takes a read-only file without making it writable first.
    CHECK(folder->removeEntry("file.txt"));
    CHECK(!fs::exists(root / "file.txt"));
    CHECK(!folder->makeWritable("none"));

    // Folders: a non-empty one stays, a real one never goes as an entry.
    CHECK(!folder->removeFolder("made"));
    // A folder is never removed as an entry, and a non-empty one stays.
    CHECK(!folder->removeEntry("sub"));
    CHECK(made->removeEntry("new.bin") && made->removeEntry("log.txt"));
    // Windows removes a folder only once no handle holds it.
    made.reset();
    // Succeeds once the handle on made is released.
    CHECK(folder->removeFolder("made"));
    CHECK(!fs::exists(root / "made"));
    CHECK(folder->removeFolder("sub"));
    // Removed once; the second call finds nothing.
    CHECK(!folder->removeFolder("sub"));
    std::error_code ec;
    fs::remove_all(root, ec);
}

// The room a new file has on a folder's volume: some, never more than the
// volume holds, and none of the blocks only root may take (closer to what an
// unprivileged user has than to what is free, where the two differ). The test
// switch reports what it names.
void testFolderRoom()
{
    const fs::path root = g_scratch / "room";
    fs::create_directories(root);
    const std::unique_ptr<platform::Folder> folder = platform::Folder::open(u8(root));
    if (!CHECK(folder != nullptr))
        return;
    const fs::space_info volume = fs::space(root);
    // Compared with what std::filesystem reports for the same volume.
    const std::optional<std::uint64_t> room = folder->room();
    if (CHECK(room.has_value())) {
        const std::string detail = toText(*room) + " of " + toText(volume.capacity) + ", " + toText(volume.available) +
                                   " available, " + toText(volume.free) + " free";
        check(*room > 0 && *room <= volume.capacity, "some room, within the volume", __LINE__, detail);
        // The blocks only root may take; used only when free exceeds available, so where it is
        // used the unsigned subtraction cannot wrap.
        const std::uint64_t reserved = volume.free - volume.available;
        const std::uint64_t fromAvailable =
            *room > volume.available ? *room - volume.available : volume.available - *room;
        // Where the two differ, room must lie within half the reserved blocks of available: 100 GB
        // free and 95 GB available allow 92.5 to 97.5 GB.
        check(volume.free <= volume.available || fromAvailable < reserved / 2, "an unprivileged user's room", __LINE__,
              detail);
    }

    setEnv("KESTREL_FOLDER_ROOM", "12345");
    CHECK_EQ(folder->room(), std::optional<std::uint64_t>(12345));
    // The largest uint64 value is accepted as it is.
    setEnv("KESTREL_FOLDER_ROOM", "18446744073709551615");
    CHECK_EQ(folder->room(), std::optional<std::uint64_t>(UINT64_MAX));
    // A word, one past the largest uint64, trailing letters and a negative number all give no
    // room.
    for (const char *none : {"none", "18446744073709551616", "12x", "-1"}) {
        setEnv("KESTREL_FOLDER_ROOM", none);
        check(!folder->room(), "no room reported", __LINE__, none);
    }
    unsetEnv("KESTREL_FOLDER_ROOM");
    // Unset again, the real room comes back.
    CHECK(folder->room().has_value());
    std::error_code ec;
    fs::remove_all(root, ec);
}

void testRegistry()
{
    using platform::Hive;
    // A unique key per run, removed at the end on Windows; the POSIX store lives in the scratch
    // folder.
    const std::string root = "Software\\KestrelTest\\" + uniqueTag();
    const std::string rage = root + "\\RAGE-MP";
    const std::string gameUx = root + "\\GameUX\\ServiceLocation";

    // Without the key nothing is set and nothing appears.
    CHECK(!platform::registrySetEmptyIfKeyExists(Hive::CurrentUser, gameUx, "Games"));
    // The "only if the key exists" call made neither the key nor its parents.
    CHECK(!platform::registryKeyExists(Hive::CurrentUser, gameUx));
    CHECK(!platform::registryKeyExists(Hive::CurrentUser, root));
    // Nor under the classes hive, at another unique path.
    CHECK(!platform::registrySetEmptyIfKeyExists(
        Hive::ClassesRoot, "Local Settings\\Software\\KestrelTest\\" + uniqueTag() + "\\ServiceLocation", "Games"));

    // Tab, line feed, percent sign and non-ASCII text must round-trip unchanged, as must an empty
    // value.
    const std::string odd = "tab\there, line\nend, 100% \xd0\xbd\xd0\xb8\xd0\xba";
    const struct
    {
        std::string name;
        std::string value;
    } values[] = {{"launch.ip", "192.0.2.10"}, {"launch.port", "7777"}, {"player_name", odd}, {"empty", ""}};
    for (const auto &v : values)
        CHECK(platform::registrySetString(Hive::CurrentUser, rage, v.name, v.value));
    for (const auto &v : values)
        CHECK_EQ(platform::registryGetString(Hive::CurrentUser, rage, v.name), std::optional<std::string>(v.value));
    // Value names match without regard to case.
    CHECK_EQ(platform::registryGetString(Hive::CurrentUser, rage, "LAUNCH.IP"),
             std::optional<std::string>("192.0.2.10"));
    CHECK(platform::registrySetString(Hive::CurrentUser, rage, "launch.ip", "198.51.100.7"));
    CHECK_EQ(platform::registryGetString(Hive::CurrentUser, rage, "launch.ip"),
             std::optional<std::string>("198.51.100.7"));
    // A name never set reads as no value, not as empty.
    CHECK(!platform::registryGetString(Hive::CurrentUser, rage, "missing").has_value());
    CHECK(!platform::registryGetString(Hive::ClassesRoot, rage, "launch.ip").has_value()); // hives are apart
    CHECK(platform::registryKeyExists(Hive::CurrentUser, root));                           // parents come with the key

    // Once the key exists the value is set, as an empty string.
    CHECK(platform::registrySetString(Hive::CurrentUser, gameUx, "Other", "kept"));
    // Once the key exists the call sets the value to empty text and leaves other values alone.
    CHECK(platform::registrySetEmptyIfKeyExists(Hive::CurrentUser, gameUx, "Games"));
    CHECK_EQ(platform::registryGetString(Hive::CurrentUser, gameUx, "Games"), std::optional<std::string>(""));
    CHECK_EQ(platform::registryGetString(Hive::CurrentUser, gameUx, "Other"), std::optional<std::string>("kept"));

    // Writers in several processes at once lose nothing.
    const std::string shared = root + "\\Shared";
    std::vector<std::uint32_t> writers;
    for (int w = 0; w < 4; ++w) {
        // Four processes write 15 values each into one key at the same time.
        const auto started =
            startHelper("registry-writer|" + shared + "|15|w" + std::to_string(w), platform::programPath());
        if (CHECK(started.ok))
            writers.push_back(started.pid);
    }
    for (std::uint32_t pid : writers)
        CHECK(platform::waitProcessGone(pid, patience::ms()));
    int present = 0;
    for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 15; ++i) {
            const auto v = platform::registryGetString(Hive::CurrentUser, shared,
                                                       "w" + std::to_string(w) + "_" + std::to_string(i));
            present += v == std::optional<std::string>(std::to_string(i)) ? 1 : 0;
        }
    }
    // 4 x 15 = 60: every value of every writer is there with its own content.
    CHECK_EQ(present, 60);

#ifdef _WIN32
    // On POSIX the store goes with the scratch folder.
    RegDeleteTreeW(HKEY_CURRENT_USER, fs::u8path(root).wstring().c_str());
#endif
}

#ifndef _WIN32
void testRegistryStoreFile()
{
    // A fresh store: the "only if the key exists" call must not even create the file.
    const fs::path store = g_scratch / "fresh-store" / "registry.txt";
    // Saved and restored, since main points the store at the scratch folder.
    const std::string saved = envValue("KESTREL_REGISTRY_STORE");
    setEnv("KESTREL_REGISTRY_STORE", u8(store));
    const std::string gameUx = "Local Settings\\Software\\Microsoft\\Windows\\GameUX\\ServiceLocation";
    CHECK(!platform::registrySetEmptyIfKeyExists(platform::Hive::ClassesRoot, gameUx, "Games"));
    // Not even the store's folder was made.
    CHECK(!fs::exists(store.parent_path()));
    CHECK(platform::registrySetString(platform::Hive::CurrentUser, "Software\\RAGE-MP", "launch.port", "7777"));
    // After a real write the store exists, and still the call adds nothing under the other hive.
    CHECK(!platform::registrySetEmptyIfKeyExists(platform::Hive::ClassesRoot, gameUx, "Games"));
    CHECK(!platform::registryKeyExists(platform::Hive::ClassesRoot, gameUx));
    CHECK(plainfile::read(store).find("GameUX") == std::string::npos);
    std::size_t leftovers = 0;
    // A temporary name left behind would contain ".tmp"; none may remain.
    for (const auto &e : fs::directory_iterator(store.parent_path()))
        leftovers += e.path().filename().string().find(".tmp") != std::string::npos ? 1 : 0;
    CHECK_EQ(leftovers, 0u);
    setEnv("KESTREL_REGISTRY_STORE", saved);
}
#endif

void testSerials()
{
    using platform::testing::SerialSources;
    struct Case
    {
        const char *what;
        std::vector<unsigned char> bytes;
        std::size_t returned;
        std::optional<std::string> serial;
    };
    // A zeroed 40-byte header plus the tail, with the offset as 4 bytes at byte 24 and the tail
    // from byte 40.
    auto descriptor = [](std::uint32_t offset, const std::string &tail) {
        std::vector<unsigned char> d(40 + tail.size(), 0);
        std::memcpy(d.data() + 24, &offset, 4);
        std::memcpy(d.data() + 40, tail.data(), tail.size());
        return d;
    };
    const std::string withNul("ABC123\0", 7);
    // With offset 40 and tail "ABC123\0", 47 bytes reach the NUL at byte 46, giving "ABC123";
    // offset 0 gives nothing, 27 bytes stop one short of the 28 that end the offset field, offset
    // 47 starts past the returned bytes, and 45 bytes stop before the NUL.
    const Case cases[] = {
        {"serial", descriptor(40, withNul), 47, std::string("ABC123")},
        {"offset 0", descriptor(0, withNul), 47, std::nullopt},
        {"empty serial", descriptor(40, std::string(1, '\0')), 41, std::string()},
        {"size short of the offset field", descriptor(40, withNul), 27, std::nullopt},
        {"offset past the returned bytes", descriptor(47, withNul), 47, std::nullopt},
        {"text runs past the returned bytes", descriptor(40, withNul), 45, std::nullopt},
    };
    for (const Case &c : cases) {
        // returned counts the bytes the source handed back, which may be fewer than the vector
        // holds.
        const auto got = platform::testing::descriptorSerial(c.bytes.data(), c.returned);
        check(got == c.serial, c.what, __LINE__, toText(got));
    }

    std::string serial = "untouched";
    // As these calls show, diskSerial returns the first field and copies the second into its
    // argument only when the first is 0 and a text is given; volumeSerial gives the third field
    // for "C:\\" and the fourth for the empty path.
    platform::testing::setSerialSources(SerialSources{0u, std::string("WD-123"), 7u, 8u});
    CHECK_EQ(platform::diskSerial(serial), 0u);
    CHECK_EQ(serial, "WD-123");
    CHECK_EQ(platform::volumeSerial("C:\\"), 7u);
    CHECK_EQ(platform::volumeSerial(""), 8u);
    serial = "untouched";
    platform::testing::setSerialSources(SerialSources{0u, std::nullopt, 0u, 0u});
    // With no text the argument keeps what it held.
    CHECK_EQ(platform::diskSerial(serial), 0u);
    CHECK_EQ(serial, "untouched");
    platform::testing::setSerialSources(SerialSources{5u, std::string("ignored"), std::nullopt, std::nullopt});
    // A nonzero first field leaves the argument alone though a text is given.
    CHECK_EQ(platform::diskSerial(serial), 5u);
    CHECK_EQ(serial, "untouched");
    // nullopt returns to the real sources.
    platform::testing::setSerialSources(std::nullopt);

    // The real sources answer without harm; a volume that does not exist gives 0.
    std::string real;
    // Only has to run; its value depends on the machine.
    platform::diskSerial(real);
#ifdef _WIN32
    // The empty path answers for the current folder's volume.
    CHECK_EQ(platform::volumeSerial(""), platform::volumeSerial(u8(fs::current_path().root_path())));
#else
    CHECK_EQ(platform::volumeSerial(""), platform::volumeSerial(u8(fs::current_path())));
    // On POSIX a Windows drive root reads as the root folder.
    CHECK_EQ(platform::volumeSerial("C:\\"), platform::volumeSerial("/"));
#endif
    // A folder that does not exist gives 0.
    CHECK_EQ(platform::volumeSerial(u8(g_scratch / "no-such-volume") + separator), 0u);
}

void testShellExecute()
{
    const fs::path log = g_scratch / "shell.log";
    const std::string savedLog = envValue("KESTREL_SHELL_LOG");
    // Each call adds a line to this log: verb, file, parameters and folder, separated by tabs.
    setEnv("KESTREL_SHELL_LOG", u8(log));

    const fs::path work = g_scratch / "shell folder";
    fs::create_directories(work);
    const std::string program = copyOfSelf(exeName("shell-standin"));
    // A copy inside the working folder, for the bare-name case below.
    fs::copy_file(fromU8(program), work / exeName("bare-standin"));
    const fs::path out = g_scratch / "shell-record.txt";
    const fs::path bareOut = g_scratch / "shell-bare-record.txt";
    {
        Role r("record|" + u8(out));
        // Above 32 means the start went ahead, as with the Windows shell call.
        CHECK(platform::shellExecute("open", program, "start", u8(work)) > 32);
    }
    const Record rec = waitForRecord(out);
    if (CHECK(!rec.workDir.empty())) {
        CHECK(fs::equivalent(fromU8(rec.workDir), work));
        CHECK(rec.commandLine.find("start") != std::string::npos);
#ifndef _WIN32
        CHECK_EQ(rec.commandLine, "\"" + program + "\" start");
        CHECK(rec.argv == std::vector<std::string>{"start"});
#endif
    }
    {
        // "runas" with a bare name is looked up in the directory; as root (and
        // under wine) it starts without a prompt.
        Role r("record|" + u8(bareOut));
        const auto result = platform::shellExecute("runas", exeName("bare-standin"), "start", u8(work));
#ifndef _WIN32
        // Without root the case accepts either 5 or a start.
        if (geteuid() != 0)
            CHECK(result == 5 || result > 32);
        else
#endif
            CHECK(result > 32 && resultfile::waitFor(bareOut));
    }

    // A missing program and a file no program opens give the values the case fixes, 2 and 31, and
    // are logged too.
    CHECK_EQ(platform::shellExecute("open", u8(g_scratch / exeName("missing-program")), "start", u8(work)), 2);
    const fs::path unknown = g_scratch / "document.kestrelnoassoc";
    plainfile::write(unknown, "no program opens this");
    CHECK_EQ(platform::shellExecute("open", u8(unknown), "", u8(work)), 31);

    const std::vector<std::string> logged = lines(plainfile::read(log));
    // Two starts and two failures make four lines.
    if (check(logged.size() == 4u, "four calls logged", __LINE__, plainfile::read(log))) {
        CHECK_EQ(logged[0], "open\t" + program + "\tstart\t" + u8(work));
        CHECK_EQ(logged[1], "runas\t" + exeName("bare-standin") + "\tstart\t" + u8(work));
    }
    setEnv("KESTREL_SHELL_LOG", savedLog);
}

void testTrustRefusesUnsigned()
{
    const std::string unsignedCopy = copyOfSelf(exeName("unsigned-updater"));
    // A missing file is refused too.
    CHECK(!platform::isTrustedBySameSigner(unsignedCopy));
    CHECK(!platform::isTrustedBySameSigner(u8(g_scratch / "no-such-file.exe")));
    const fs::path out = g_scratch / "unsigned-start.txt";
    Role r("record|" + u8(out));
    platform::StartRequest request;
    request.program = unsignedCopy;
    request.commandLine = "start";
    const auto result = platform::startIfTrusted(request);
    // Refused means not started: neither flag is set.
    CHECK(!result.trusted);
    CHECK(!result.started);
    // And no start of it was logged.
    CHECK(startsOf(unsignedCopy).empty());
}

// The trust cases shared by both backends: a launcher stand-in checks
// candidates and starts the one that passes.
struct TrustCase
{
    // expected is the helper's answer, "trusted" or "refused".
    const char *what;
    std::string file;
    const char *expected;
};

void runTrustCases(const std::string &launcher, const std::vector<TrustCase> &cases, const std::string &good,
                   const std::string &bad)
{
    int n = 0;
    for (const auto &c : cases) {
        const fs::path out = g_scratch / ("trust-" + std::to_string(n++) + ".txt");
        // Each check runs in a copy of the launcher, since trust compares the candidate with the
        // checking program's own signer.
        const auto started = startHelper("trust-check|" + c.file + "|" + u8(out), launcher);
        const auto text = started.ok ? resultfile::waitFor(out) : std::nullopt;
        // Compared as an optional: a helper that never started or answered gives nullopt, which
        // fails any expected text.
        check(text == c.expected, c.what, __LINE__, toText(text));
    }
    // This test program is unsigned: it trusts nothing, not even a good file.
    CHECK(!platform::isTrustedBySameSigner(good));

    // The signed launcher starts the file that passed, with its folder and command line.
    const fs::path work = g_scratch / "trusted-work";
    fs::create_directories(work);
    const fs::path record = g_scratch / "trusted-record.txt";
    const fs::path result = g_scratch / "trusted-result.txt";
    // The launcher starts the good file with the record role passed on, so that file reports how
    // it was started.
    auto started = startHelper("trust-start|" + good + "|" + u8(record) + "|" + u8(work) + "|" + u8(result), launcher);
    if (CHECK(started.ok) && CHECK_EQ(resultfile::waitFor(result), "trusted started")) {
        // The self-update program's one argument is "start", its own path before it.
        const Record r = waitForRecord(record);
        // As programFirst builds it: the quoted path, then the one argument.
        const std::string whole = "\"" + good + "\" start";
        CHECK(!r.workDir.empty() && fs::equivalent(fromU8(r.workDir), work));
        CHECK_EQ(r.commandLine, whole);
        CHECK_EQ(r.wideCommandLine, whole);
        CHECK(r.argv == std::vector<std::string>{"start"});
        // argv[0] names the started file itself.
        CHECK(!r.argv0.empty() && fs::equivalent(fromU8(r.argv0), fromU8(good)));
    }
    const fs::path refusedResult = g_scratch / "refused-result.txt";
    started = startHelper("trust-start|" + bad + "|" + u8(g_scratch / "refused-record.txt") + "|" + u8(work) + "|" +
                              u8(refusedResult),
                          launcher);
    // The bad file is refused and nothing starts: the log has no start of it.
    if (CHECK(started.ok) && CHECK_EQ(resultfile::waitFor(refusedResult), "refused not-started"))
        CHECK(startsOf(bad).empty());
}

#ifdef KESTREL_SIGN_TOOL
bool signTool(const std::string &arguments)
{
    // The tool and every path are single-quoted for the shell and its output discarded; success is
    // a zero exit.
    const std::string command = std::string("'") + KESTREL_SIGN_TOOL + "' " + arguments + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

void testTrustWithOurSignatures()
{
    const std::string keyA = u8(g_scratch / "a.pem");
    const std::string keyB = u8(g_scratch / "b.pem");
    // Two keys, A and B, in the scratch folder.
    CHECK(signTool("keygen '" + keyA + "'"));
    CHECK(signTool("keygen '" + keyB + "'"));

    // A launcher stand-in signed with key A, and candidate updaters.
    const std::string launcher = copyOfSelf("signed-launcher");
    const std::string signedA = copyOfSelf("updater-a");
    const std::string signedB = copyOfSelf("updater-b");
    const std::string tampered = copyOfSelf("updater-tampered");
    const std::string resigned = copyOfSelf("updater-resigned");
    const std::string unsignedOne = copyOfSelf("updater-unsigned");
    CHECK(signTool("sign '" + keyA + "' '" + launcher + "'"));
    CHECK(signTool("sign '" + keyA + "' '" + signedA + "'"));
    CHECK(signTool("sign '" + keyB + "' '" + signedB + "'"));
    // Signed with A, then changed below.
    CHECK(signTool("sign '" + keyA + "' '" + tampered + "'"));
    CHECK(signTool("sign '" + keyB + "' '" + resigned + "'"));
    // Signed with B, then A: it must end up trusted as signed with A alone.
    CHECK(signTool("sign '" + keyA + "' '" + resigned + "'")); // the block is replaced, not stacked
    {
        std::fstream f(tampered, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(1000);
        const char c = static_cast<char>(f.get());
        f.seekp(1000);
        // Flips the lowest bit of the byte at offset 1000, after signing.
        f.put(static_cast<char>(c ^ 0x01));
    }
    CHECK(signTool("verify '" + signedA + "'"));
    // The tool itself must see the change before the launcher cases rely on it.
    CHECK(!signTool("verify '" + tampered + "'"));

    runTrustCases(launcher,
                  {{"same key", signedA, "trusted"},
                   {"re-signed with the same key", resigned, "trusted"},
                   {"other key", signedB, "refused"},
                   {"tampered after signing", tampered, "refused"},
                   {"unsigned", unsignedOne, "refused"}},
                  signedA, signedB);
}
#endif

#ifdef _WIN32
// Authenticode with two throw-away signers that the build made. Their
// certificates are trusted only inside the test's own wine prefix: on a real
// Windows this would change the user's trust, so it never runs there.

void testAuthenticode()
{
    // The build makes the signed copies next to this program.
    const fs::path dir = fromU8(platform::programDir()) / "authenticode";
    if (!runningUnderWine() || !fs::exists(dir / "signed-launcher.exe")) {
        std::cout << "    skipped: needs wine and the signed copies (osslsigncode, openssl)\n";
        ++g_skipped;
        return;
    }
    // The current user's Root store, to which both signers' certificates are added.
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!CHECK(root != nullptr))
        return;
    for (const char *signer : {"a.der", "b.der"}) {
        const std::string der = plainfile::read(dir / signer);
        // Each replaces a copy an earlier run added.
        CHECK(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE *>(der.data()),
                                               static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                               nullptr));
    }
    CertCloseStore(root, 0);

    const auto file = [&](const char *name) { return u8(dir / name); };
    runTrustCases(file("signed-launcher.exe"),
                  {{"same signer", file("updater-a.exe"), "trusted"},
                   {"other signer", file("updater-b.exe"), "refused"},
                   {"tampered after signing", file("updater-tampered.exe"), "refused"},
                   {"unsigned", file("updater-unsigned.exe"), "refused"}},
                  file("updater-a.exe"), file("updater-b.exe"));
}
#endif

#ifdef _WIN32
// Another user's or an elevated process's mutex may exist without our being
// allowed to open it: that must count as existing, not as "no mutex".
void testMutexWeMayNotOpen()
{
    // A unique name, so no earlier holder answers.
    const std::string name = "denied_" + uniqueTag();
    const auto helper = startMutexHolder("hold-denied-mutex", name);
    if (!helper.ok)
        return;

    // Only a refusal tests the rule; a handle would take the "already exists" road.
    HANDLE created = CreateMutexW(nullptr, FALSE, rawMutexName(name).c_str());
    // Read right away, before another call changes it.
    const DWORD createError = GetLastError();
    // A handle means the system let us in and the rule isn't tested; only an access refusal goes
    // on to the create below, any other error fails the check.
    if (created) {
        CloseHandle(created);
        std::cout << "    skipped: the system gave us a handle to a mutex whose DACL grants nothing\n";
        ++g_skipped;
    } else if (CHECK_EQ(createError, DWORD(ERROR_ACCESS_DENIED))) {
        platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
        auto second = platform::NamedMutex::create(name, &state);
        CHECK(state == platform::NamedMutex::State::AlreadyExists);
        CHECK(second == nullptr);
    }
    // Wine grants SYNCHRONIZE whatever the DACL says, so there the probe opens it.
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, rawMutexName(name).c_str());
    // A handle here means the refusal road of mutexExists isn't reached; the check below must
    // still hold.
    if (opened) {
        CloseHandle(opened);
        std::cout << "    note: the probe was allowed to open the mutex; its access-denied road is not reached\n";
    }
    CHECK(platform::mutexExists(name));

    CHECK(platform::endProcess(helper.pid));
    CHECK(platform::waitProcessGone(helper.pid, patience::ms()));
    // The name goes once the holder is gone.
    CHECK(patience::waitUntil([&] { return !platform::mutexExists(name); }));
}
#endif

#ifdef _WIN32
// A copy of this program started with the limited twin of our token, as an
// unelevated process of the same user runs; 0 when it could not be started.
std::uint32_t startLimited(const std::string &program, const std::string &role)
{
    Role r(role);
    HANDLE own = nullptr;
    // Without our token nothing starts and 0 is returned.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own))
        return 0;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    // An elevated token's linked token is its limited twin.
    const bool haveLinked = GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size);
    CloseHandle(own);
    HANDLE primary = nullptr;
    // Duplicated as a primary token, the kind CreateProcessAsUserW takes.
    if (!haveLinked ||
        !DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primary))
        return 0;
    CloseHandle(linked.LinkedToken);
    const std::wstring path = fromU8(program).wstring();
    // The quoted path alone; the role travels in the environment.
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // DETACHED_PROCESS: the child gets no console.
    const bool created = CreateProcessAsUserW(primary, path.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                              DETACHED_PROCESS, nullptr, nullptr, &startup, &info);
    CloseHandle(primary);
    if (!created)
        return 0;
    // Only the pid is kept, and registered for cleanup.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    g_helpers.emplace_back(info.dwProcessId, fileNameOf(program));
    return info.dwProcessId;
}

// The Win32 road of a start from a game folder, as far as wine shows it.
// Every wine process runs elevated and wine has no shell window, so a stand-in
// shell is named through KESTREL_DESKTOP_SHELL; wine's CreateProcessWithTokenW
// starts the program with the caller's token, so what rights the child gets
// cannot be seen here, only that the shell's token was taken and the command
// line, working folder and resume came through it, with the environment made
// for that token in place of ours.
void testDesktopShell()
{
    // Needs wine and an elevated token; elsewhere it is skipped.
    if (!runningUnderWine() || !ownTokenElevated()) {
        std::cout << "    skipped: runs under wine, whose processes are elevated\n";
        ++g_skipped;
        return;
    }
    // What the block made for the shell's token decides: wine's one user
    // has the profile we started with, and none of our marker. What wine
    // hands over from the Unix side (USER and the like) is left out: our
    // environment has it, whether the block has it is wine's choice.
    const auto decidedByTheBlock = [](recordedenv::Values values) {
        // Only these four are compared: what wine hands over from its own side is left out.
        recordedenv::Values decided;
        for (const char *name : {"USERPROFILE", "TEMP", "USERNAME", recordedenv::marker})
            decided[name] = values[name];
        return recordedenv::text(decided);
    };
    recordedenv::Values startedWith = recordedenv::own();
    CHECK(startedWith["USERPROFILE"] && startedWith["TEMP"] && startedWith["USERNAME"]);
    // The marker is ours alone, so the player's environment has none.
    startedWith[recordedenv::marker] = std::nullopt;
    const std::string players = decidedByTheBlock(startedWith);
    // We then take values of our own.
    const std::vector<std::pair<const char *, const char *>> launchersOwn = {
        {"USERPROFILE", "C:\\launcher-profile"}, {"TEMP", "C:\\launcher-temp"}, {"USERNAME", "launcher-user"}};
    // Launcher-only values, so an environment still carrying them is ours.
    for (const auto &[name, value] : launchersOwn)
        setEnv(name, value);
    const recordedenv::Values launchers = recordedenv::own();
    const fs::path work = g_scratch / "shell game folder";
    fs::create_directories(work);
    const std::string game = copyOfSelf(exeName("shell-game"));
    const std::string tag = uniqueTag();
    int n = 0;
    // Starts the game as a game start does; its record when it ran.
    const auto startGame = [&](platform::StartResult &started) {
        // n numbers this case's record files; starts and opens share it.
        const fs::path out = g_scratch / ("shell-game-" + std::to_string(n++) + ".txt");
        Role r("record|" + u8(out));
        platform::StartRequest request;
        request.program = game;
        request.commandLine = "-brook -c -h 192.0.2.10 -p 7777 -n Nick ";
        request.workDir = u8(work);
        request.suspended = true;
        request.asInvokingUser = true;
        started = platform::startProcess(request);
        // Registered like any helper.
        if (started.ok)
            g_helpers.emplace_back(started.pid, fileNameOf(game));
        return started.ok ? waitForRecord(out) : Record{};
    };
    const auto startsAsGiven = [&](const Record &rec) {
        return rec.commandLine == "-brook -c -h 192.0.2.10 -p 7777 -n Nick " && !rec.workDir.empty() &&
               fs::equivalent(fromU8(rec.workDir), work);
    };
    // Starts a shell copy with our token or the limited twin and gives its answer, "elevated=0" or
    // "elevated=1".
    const auto shellStandIn = [&](const std::string &name, bool limited) {
        const std::string program = copyOfSelf(name);
        const fs::path ready = g_scratch / (name + ".ready");
        const std::string role = "shell|" + u8(ready);
        const std::uint32_t pid = limited ? startLimited(program, role) : startHelper(role, program).pid;
        return pid != 0 ? resultfile::waitFor(ready).value_or("no answer") : std::string("not started");
    };

    // A page opened for the player takes the same road; its rights as the
    // open log has them, "refused" when nothing opened.
    const fs::path openLog = g_scratch / "shell-open-log.txt";
    const std::string opener = copyOfSelf(exeName("shell-opener"));
    setEnv("KESTREL_OPEN_LOG", u8(openLog));
    setEnv("KESTREL_DESKTOP_OPENER", opener);
    recordedenv::Values openedWith;
    // Gives the rights in the open log's last field, "refused" when the open was refused for
    // rights and nothing was logged, or a word for any other outcome.
    const auto openPage = [&]() -> std::string {
        openedWith.clear();
        const fs::path out = g_scratch / ("shell-opened-" + std::to_string(n++) + ".txt");
        Role r("record|" + u8(out));
        const std::size_t before = lines(plainfile::read(openLog)).size();
        const platform::StartResult opened =
            platform::openOnDesktop(platform::DesktopItem::WebPage, "https://site.example/r");
        const std::vector<std::string> opens = lines(plainfile::read(openLog));
        if (!opened.ok)
            return opened.noUserRights && opens.size() == before ? "refused" : "failed";
        const Record rec = waitForRecord(out);
        openedWith = rec.environment;
        if (rec.commandLine != "\"" + opener + "\" https://site.example/r" || opens.size() != before + 1)
            return "not as asked";
        // The text after the last tab.
        return opens.back().substr(opens.back().rfind('\t') + 1);
    };
    // Whether the leftover step would take a process of our own user for the
    // invoking user's (wine has one user: only the road shows).
    const std::string sibling = copyOfSelf(exeName("shell-sibling-" + tag));
    // A sleeper of our own under a unique name.
    const auto siblingStart = startHelper("sleep", sibling);
    // Whether findProcesses marks our own sleeper as the invoking user's, which only a road
    // through a limited shell's token does.
    const auto siblingIsInvokingUsers = [&] {
        const auto found = platform::findProcesses(fileNameOf(sibling));
        return found.size() == 1 && found.front().pid == siblingStart.pid && found.front().currentUser &&
               found.front().invokingUser;
    };
    CHECK(siblingStart.ok);

    platform::StartResult started;
    unsetEnv("KESTREL_DESKTOP_SHELL");
    // With no shell window and none named, a start from a game folder is refused with
    // ERROR_NOT_FOUND and no page opens.
    if (GetShellWindow() == nullptr) {
        startGame(started);
        CHECK(!started.ok && started.noUserRights && started.error == ERROR_NOT_FOUND);
        CHECK(startsOf(game).empty());
        CHECK_EQ(openPage(), "refused");
    } else {
        std::cout << "    note: this wine has a shell window; its own shell was not tried\n";
    }

    // A named shell that isn't running is refused the same way.
    setEnv("KESTREL_DESKTOP_SHELL", exeName("no-such-shell-" + tag));
    startGame(started);
    CHECK(!started.ok && started.noUserRights && started.error != 0);
    CHECK(startsOf(game).empty());
    CHECK_EQ(openPage(), "refused");
    CHECK(!siblingIsInvokingUsers());

    const std::string elevated = exeName("elevated-shell-" + tag);
    // The elevated shell reports as such before it is named.
    CHECK_EQ(shellStandIn(elevated, false), "elevated=1");
    setEnv("KESTREL_DESKTOP_SHELL", elevated);
    Record rec = startGame(started);
    // An elevated shell's token means our own rights: game and page run with our environment.
    CHECK(started.ok && startsAsGiven(rec));
    CHECK(startsOf(game).size() == 1 && startsOf(game).back().rights == "own");
    CHECK_EQ(recordedenv::text(rec.environment), recordedenv::text(launchers));
    CHECK_EQ(openPage(), "own");
    CHECK_EQ(recordedenv::text(openedWith), recordedenv::text(launchers));
    CHECK(!siblingIsInvokingUsers());

    const std::string limited = exeName("limited-shell-" + tag);
    // A shell with the limited token makes the start the invoking user's, with the environment
    // made for that token.
    if (CHECK_EQ(shellStandIn(limited, true), "elevated=0")) {
        setEnv("KESTREL_DESKTOP_SHELL", limited);
        rec = startGame(started);
        CHECK(started.ok && startsAsGiven(rec));
        CHECK(startsOf(game).size() == 2 && startsOf(game).back().rights == "invoking user");
        CHECK_EQ(decidedByTheBlock(rec.environment), players);
        CHECK_EQ(openPage(), "invoking user");
        CHECK_EQ(decidedByTheBlock(openedWith), players);
        CHECK(patience::waitUntil(siblingIsInvokingUsers));
        // Wine may start with our token whatever is passed; the record shows which, and this is
        // noted, not failed.
        if (rec.rights != "elevated=0")
            std::cout << "    note: wine's CreateProcessWithTokenW ignores the token: the game ran with " << rec.rights
                      << "\n";
    }
    unsetEnv("KESTREL_DESKTOP_SHELL");
    unsetEnv("KESTREL_OPEN_LOG");
    unsetEnv("KESTREL_DESKTOP_OPENER");
    // Our values of the three variables come back.
    for (const auto &[name, value] : launchersOwn)
        setEnv(name, startedWith[name].value_or(""));

    // A launcher that is not elevated needs no shell: its start is as any other.
    const std::string launcher = copyOfSelf(exeName("limited-launcher-" + tag));
    const fs::path record = g_scratch / "limited-launcher-record.txt";
    const fs::path result = g_scratch / "limited-launcher-result.txt";
    // A launcher running with the limited token needs no shell: it starts the game with its own
    // rights, the game's third start-log entry.
    if (CHECK(startLimited(launcher,
                           "start-from-game|" + game + "|" + u8(record) + "|" + u8(work) + "|" + u8(result)) != 0) &&
        CHECK_EQ(resultfile::waitFor(result), "started")) {
        rec = waitForRecord(record);
        CHECK(!rec.workDir.empty() && fs::equivalent(fromU8(rec.workDir), work));
        // The start-from-game role's command line, unchanged.
        CHECK_EQ(rec.commandLine, "-n Nick");
        CHECK(startsOf(game).size() == 3 && startsOf(game).back().rights == "own");
    }
}
#endif

} // namespace

// ---- links are never followed --------------------------------------------------

#ifdef _WIN32
bool makeLink(const fs::path &target, const fs::path &link, bool folder)
{
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2; // unprivileged create
    return CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags) != FALSE;
}

// A junction (mount point) as the system's own tools make one.
bool makeJunction(const fs::path &target, const fs::path &junction)
{
    // An empty folder made first, then turned into a mount point.
    if (!CreateDirectoryW(junction.wstring().c_str(), nullptr))
        return false;
    // Opened as the reparse point itself; BACKUP_SEMANTICS is needed to open a folder.
    HANDLE handle = CreateFileW(junction.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // The substitute name is the absolute target in NT form, the print name the target as shown.
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    const USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    const USHORT printBytes = static_cast<USHORT>(print.size() * sizeof(wchar_t));
    // 8 bytes of header, 8 of offsets and lengths, then both names each followed by a NUL: for
    // C:\x the substitute has 8 characters (16 bytes) and the print name 4 (8 bytes), so 8 + 8 +
    // 16 + 2 + 8 + 2 = 44.
    std::vector<unsigned char> buffer(8 + 8 + substituteBytes + 2 + printBytes + 2, 0);
    auto put16 = [&buffer](std::size_t at, USHORT value) { std::memcpy(buffer.data() + at, &value, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    // The data length leaves out the 8-byte header: 36 in the example.
    put16(4, static_cast<USHORT>(buffer.size() - 8));
    put16(8, 0);
    put16(10, substituteBytes);
    // The print name starts after the substitute and its NUL: 18 in the example.
    put16(12, static_cast<USHORT>(substituteBytes + 2));
    put16(14, printBytes);
    std::memcpy(buffer.data() + 16, substitute.data(), substituteBytes);
    std::memcpy(buffer.data() + 16 + substituteBytes + 2, print.data(), printBytes);
    DWORD returned = 0;
    const bool ok = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    nullptr, 0, &returned, nullptr) != FALSE;
    CloseHandle(handle);
    // On failure the empty folder is removed again.
    if (!ok)
        RemoveDirectoryW(junction.wstring().c_str());
    return ok;
}

#else
bool makeLink(const fs::path &target, const fs::path &link, bool)
{
    // The folder flag is unused: a POSIX link is the same for either target.
    return symlink(target.c_str(), link.c_str()) == 0;
}

#endif

void testNoFollow()
{
    const fs::path root = g_scratch / "nofollow";
    const fs::path outside = root / "outside";
    const fs::path game = root / "game";
    fs::create_directories(outside / "sub");
    fs::create_directories(game / "folder");
    plainfile::write(outside / "target.txt", "target");
    plainfile::write(outside / "sub" / "deep.txt", "deep");
    // Read-only, and its write time kept below, so any change through a link would show.
    fs::permissions(outside / "target.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    plainfile::write(game / "file.txt", "file");
    const auto targetTime = platform::lastWriteTime(u8(outside / "target.txt"));

    struct Planted
    {
        const char *name;
        fs::path target;
        bool folder;
    };
    // A link to a file, one to a folder and one to nothing, planted in the game folder.
    const std::vector<Planted> planted = {{"file-link", outside / "target.txt", false},
                                          {"folder-link", outside, true},
                                          {"dangling", outside / "gone.txt", false}};
    std::vector<fs::path> links;
    for (const Planted &p : planted) {
        if (!CHECK(makeLink(p.target, game / p.name, p.folder)))
            return;
#ifdef _WIN32
        // Wine 8 accepts CreateSymbolicLinkW and makes no reparse point.
        const DWORD attributes = GetFileAttributesW((game / p.name).wstring().c_str());
        // Wine may make a plain entry where a link was asked for; such an entry is removed and
        // skipped, not checked as a link.
        if (runningUnderWine() &&
            (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
            std::cout << "    skipped: wine made no reparse point for a symbolic link (" << p.name << ", attributes "
                      << std::hex << attributes << std::dec << ")\n";
            ++g_skipped;
            std::error_code ec;
            fs::remove(game / p.name, ec);
            continue;
        }
#endif
        links.push_back(game / p.name);
    }
#ifdef _WIN32
    // Windows adds a junction when the system can make one.
    if (makeJunction(outside, game / "junction")) {
        links.push_back(game / "junction");
    } else {
        std::cout << "    skipped: this system cannot make a junction (error " << GetLastError() << ")\n";
        ++g_skipped;
    }
#endif

    CHECK(platform::pathKind(u8(game / "file.txt")) == platform::PathKind::File);
    CHECK(platform::pathKind(u8(game / "folder")) == platform::PathKind::Folder);
    CHECK(platform::pathKind(u8(game / "none")) == platform::PathKind::Missing);
    const std::unique_ptr<platform::Folder> folder = platform::Folder::open(u8(game));
    if (!CHECK(folder != nullptr))
        return;
    for (const fs::path &link : links) {
        const std::string path = u8(link);
        const std::string name = u8(link.filename());
        check(platform::pathKind(path) == platform::PathKind::Link, "a link is a link", __LINE__, path);
        check(folder->entry(name).kind == platform::PathKind::Link, "a link by handle", __LINE__, path);
        // Only the dangling link has no target.
        check(folder->linkTargetExists(name) == (name != "dangling"), "its target looked at", __LINE__, path);
        // Nothing is made, opened or changed through it.
        check(folder->createFile(name) < 0, "no creation at a link", __LINE__, path);
        check(!folder->makeWritable(name), "no permission change through a link", __LINE__, path);
        check(!folder->setLastWriteTime(name, 1000000000), "no time through a link", __LINE__, path);
        check(folder->openForReading(name) < 0, "no read through a link", __LINE__, path);
        check(folder->openForAppending(name) < 0, "no append through a link", __LINE__, path);
        check(folder->openFolder(name) == nullptr, "no folder through a link", __LINE__, path);
        check(!folder->removeFolder(name), "a link is no folder", __LINE__, path);
        check(!folder->makeFolder(name), "no folder made at a link", __LINE__, path);
    }
    // A platform that makes links shows the probe file never goes through one.
    if (!links.empty()) {
        {
            // A probe at a link's name is made, not through the link: the name then holds a plain
            // file and the target is untouched.
            auto probe = platform::ProbeFile::create(u8(links.front()));
            CHECK(probe != nullptr);
        }
        CHECK(platform::pathKind(u8(links.front())) == platform::PathKind::File);
        CHECK(fs::remove(links.front()));
        // The link is put back for the removal checks below.
        CHECK(makeLink(planted.front().target, links.front(), planted.front().folder));
    }
    CHECK(!fs::exists(outside / "gone.txt"));
    CHECK(isReadOnly(outside / "target.txt"));
    CHECK_EQ(plainfile::read(outside / "target.txt"), "target");
    CHECK_EQ(platform::lastWriteTime(u8(outside / "target.txt")), targetTime);

    // Removal takes the link itself.
    for (const fs::path &link : links) {
        // removeEntry takes the link, not what it points at.
        check(folder->removeEntry(u8(link.filename())), "link removed", __LINE__, u8(link));
        check(platform::pathKind(u8(link)) == platform::PathKind::Missing, "link gone", __LINE__, u8(link));
    }
    CHECK_EQ(plainfile::read(outside / "target.txt"), "target");
    CHECK_EQ(plainfile::read(outside / "sub" / "deep.txt"), "deep");
    // The folder link's target and its contents stay.
    CHECK(fs::exists(outside / "sub"));

    fs::permissions(outside / "target.txt", fs::perms::owner_all);
}

int main(int argc, char **argv)
{
    // A role comes first: a copy started with one plays only that role and exits.
    const std::string role = envValue("KESTREL_TEST_ROLE");
    if (!role.empty())
        return runRole(role, argc, argv);
    // A copy under another name is always a helper: one whose role did not
    // come through in its environment must not run the suite again.
    if (fileNameOf(platform::programPath()) != exeName("tst_platform")) {
        // A copy under another name without its role exits with 3.
        std::cerr << "a helper without its role\n";
        return 3;
    }

    std::error_code ec;
    // uniqueTag gives runs side by side folders of their own.
    g_scratch = fs::temp_directory_path() / ("kestrel-platform-test-" + uniqueTag());
    fs::create_directories(g_scratch);
#ifndef _WIN32
    // On POSIX the registry store lives in the scratch folder and goes with it.
    setEnv("KESTREL_REGISTRY_STORE", u8(g_scratch / "registry.txt"));
#endif
    // Every start of the suite and of its helpers.
    g_startLog = g_scratch / "start-log.txt";
    // In the environment, so helpers' starts are logged into the same file.
    setEnv("KESTREL_START_LOG", u8(g_startLog));
    // Ours alone: what a start for the player keeps of our environment shows by it.
    setEnv(recordedenv::marker, "the launcher's");

    // Run in this order, each by name; a case that cannot run here counts itself skipped and
    // passes.
    const std::vector<std::pair<const char *, void (*)()>> tests = {
        {"program paths", testProgramPaths},
#ifndef _WIN32
        {"long program path", testLongProgramPath},
#endif
        {"mutex held by another process", testMutexHeldByAnotherProcess},
        {"mutex probe creates nothing", testMutexProbeCreatesNothing},
        {"mutex namespace", testMutexNamespace},
#ifdef _WIN32
        {"mutex we may not open", testMutexWeMayNotOpen},
#endif
        {"start: working folder and exact command line", testStartGetsWorkDirAndExactCommandLine},
        {"start: relative program", testRelativeProgramIsTheCallersOwn},
        {"start: program first on the command line", testProgramFirst},
#ifndef _WIN32
        {"start: as the invoking user", testInvokingUser},
        {"processes of the invoking user", testProcessesOfTheInvokingUser},
        {"processes of the caller's scope", testProcessScope},
        {"desktop: opened as the invoking user", testOpenAsInvokingUser},
        {"mutex of the login user", testMutexOfTheLoginUser},
        {"mutex: a stranger binding and letting go", testMutexStrangerToggling},
#else
        {"start: the desktop shell's rights", testDesktopShell},
#endif
        {"start failures", testStartFailures},
#ifndef _WIN32
        {"command line without hand-over", testCommandLineWithoutHandOver},
#endif
        {"find, end and wait", testFindEndAndWait},
        {"total memory", testTotalMemory},
        {"file times", testFileTimes},
        {"probe file and delete", testProbeFileAndDelete},
        {"folder handles", testFolderHandles},
        {"room on a folder's volume", testFolderRoom},
        {"hard links change nothing behind them", testHardLinks},
        {"links are never followed", testNoFollow},
        {"registry", testRegistry},
#ifndef _WIN32
        {"registry store file", testRegistryStoreFile},
        {"registry store: links change nothing outside", testRegistryStoreLinks},
#endif
        {"desktop: pages and folders", testOpenOnDesktop},
        {"rename over", testRenameOver},
        {"rename where nothing stands", testRenameNoReplace},
        {"serial numbers", testSerials},
        {"shell execute", testShellExecute},
        {"trust refuses unsigned", testTrustRefusesUnsigned},
#ifdef KESTREL_SIGN_TOOL
        {"trust with our signatures", testTrustWithOurSignatures},
#endif
#ifdef _WIN32
        {"trust with Authenticode", testAuthenticode},
#endif
    };

    int passed = 0;
    int failed = 0;
    for (const auto &[name, run] : tests) {
        const int before = g_checksFailed;
        // An exception counts as one failed check, and the next case still runs.
        try {
            run();
        } catch (const std::exception &e) {
            ++g_checksFailed;
            std::cout << "    exception: " << e.what() << "\n";
        }
        // A case passes when it added no failed check.
        const bool ok = g_checksFailed == before;
        std::cout << (ok ? "PASS " : "FAIL ") << name << std::endl;
        (ok ? passed : failed)++;
    }

    // Ends each registered helper still found under its file name, leaving a reused pid alone.
    for (const auto &[pid, name] : g_helpers) {
        if (contains(platform::findProcesses(name), pid) && platform::endProcess(pid))
            platform::waitProcessGone(pid, 5000);
    }
    // Errors while removing are left in ec.
    fs::remove_all(g_scratch, ec);
    std::cout << passed << " passed, " << failed << " failed";
    if (g_skipped > 0)
        std::cout << ", " << g_skipped << " skipped";
    std::cout << std::endl;
    // Skipped cases don't fail the run; any failed case does.
    return failed == 0 ? 0 : 1;
}
