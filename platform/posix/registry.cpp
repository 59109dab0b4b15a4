// The registry values the launcher writes, kept in one text file of our own:
//   K <TAB> hive <TAB> key
//   V <TAB> hive <TAB> key <TAB> name <TAB> value
// with '%', TAB, CR and LF written as %25, %09, %0D, %0A.
#include "descriptor.h"
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// One line of the store: a key when isValue is false, in which case name and value are unused, or
// a value under a key otherwise. The hive text is compared exactly as written.
struct Entry
{
    bool isValue = false;
    std::string hive;
    std::string key;
    std::string name;
    std::string value;
};

const char *hiveName(Hive hive)
{
    // Every hive other than ClassesRoot maps to "HKCU".
    return hive == Hive::ClassesRoot ? "HKCR" : "HKCU";
}

// Where the store lies: `base` taken as it stands (it alone may be a link,
// like a game folder's root), then each folder of `below`, made when missing
// and never reached through a link, and the file in the last of them.
struct StoreLocation
{
    std::string base;
    std::vector<std::string> below;
    std::string file;
};

std::optional<StoreLocation> storeLocation()
{
#ifdef KESTREL_TEST_HOOKS
    if (const char *store = std::getenv("KESTREL_REGISTRY_STORE"); store && *store) {
        // The file's folder is the store's; the one above it is the base.
        const std::string path = store;
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
            return std::nullopt;
        const std::string folder = path.substr(0, slash);
        const auto above = folder.find_last_of('/');
        if (above == std::string::npos)
            return std::nullopt;
        return StoreLocation{
            above == 0 ? "/" : folder.substr(0, above), {folder.substr(above + 1)}, path.substr(slash + 1)};
    }
#endif
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise HOME is used.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return StoreLocation{xdg, {"kestrel"}, "registry.txt"};
    if (const char *home = std::getenv("HOME"); home && *home)
        return StoreLocation{home, {".config", "kestrel"}, "registry.txt"};
    return std::nullopt;
}

using posix::Descriptor;

bool isPlainName(const std::string &name)
{
    // Rejects '/', "." and "..", so each step descends exactly one folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The store's folder held open; `make` creates the missing folders below the
// base (for the user only), otherwise a missing one gives none.
Descriptor openStoreFolder(const StoreLocation &location, bool make)
{
    Descriptor folder(open(location.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string &name : location.below) {
        if (!folder || !isPlainName(name))
            return Descriptor();
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        // O_NOFOLLOW with O_DIRECTORY makes a link at the name fail to open. The failure leaves an
        // empty descriptor, which the next round or the caller then rejects.
        int next = openat(folder.get(), name.c_str(), flags);
        // Only ENOENT leads to creation. EEXIST covers another process creating the folder first,
        // and the umask may only narrow 0700.
        if (next < 0 && errno == ENOENT && make && (mkdirat(folder.get(), name.c_str(), 0700) == 0 || errno == EEXIST))
            next = openat(folder.get(), name.c_str(), flags);
        folder = Descriptor(next);
    }
    return folder;
}

// A file in the folder, never through a link; O_NONBLOCK so that a pipe put
// at the name cannot hold the call.
Descriptor openInFolder(int folder, const std::string &name, int flags)
{
    // The 0600 mode applies only when the caller passes O_CREAT.
    return Descriptor(openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
}

// Lowers ASCII letters only, independent of locale, so non-ASCII letters still compare
// case-sensitively in sameName.
std::string lowered(const std::string &text)
{
    std::string out = text;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool sameName(const std::string &a, const std::string &b)
{
    return lowered(a) == lowered(b);
}

// "\\Software\\\\RAGE-MP\\" and "Software\\RAGE-MP" are the same key.
std::string normalizedKey(const std::string &key)
{
    // Splits on backslashes, drops empty parts and rejoins them with single backslashes. A key
    // made only of backslashes becomes empty, which the public functions reject.
    std::string out;
    std::string part;
    for (std::size_t i = 0; i <= key.size(); ++i) {
        if (i == key.size() || key[i] == '\\') {
            if (!part.empty())
                out += (out.empty() ? "" : "\\") + part;
            part.clear();
        } else {
            part += key[i];
        }
    }
    return out;
}

// '%' is escaped as well, so literal text such as "%09" survives a round trip as "%2509".
std::string encode(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\t':
            out += "%09";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string decode(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test i + 2 < size ensures both characters after '%' exist. When strtol does not
        // consume exactly those two characters, the '%' is copied literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char *end = nullptr;
            const long code = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(code);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Always returns at least one field: "a\t\tb" gives {"a", "", "b"} and an empty line gives {""},
// so f[0] in load is always valid.
std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::vector<Entry> load(int folder, const std::string &file)
{
    std::vector<Entry> entries;
    const Descriptor fd = openInFolder(folder, file, O_RDONLY);
    // A missing or unopenable file reads as an empty store, the same as a new one.
    if (!fd)
        return entries;
    std::string text;
    char chunk[8192];
    for (;;) {
        const ssize_t n = read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and read errors both stop reading; whatever was read so far is kept.
        if (n <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Lines starting with '#' are comments, such as the header that save writes.
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = splitTabs(line);
        // Lines with an unknown tag or the wrong field count are dropped silently. The hive field
        // is not decoded.
        if (f[0] == "K" && f.size() == 3)
            entries.push_back({false, f[1], decode(f[2]), {}, {}});
        else if (f[0] == "V" && f.size() == 5)
            entries.push_back({true, f[1], decode(f[2]), decode(f[3]), decode(f[4])});
    }
    return entries;
}

// A temporary file of a name nobody can foresee, created exclusively beside
// the store; its name in `name`.
Descriptor createTemporary(int folder, const std::string &file, std::string &name)
{
    // Only a name collision (EEXIST) leads to another of the 16 tries; any other open error, or a
    // short getrandom, stops at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return Descriptor();
        // Each of the 8 random bytes adds two lowercase hex digits, so the name is
        // ".registry.txt." followed by 16 digits.
        name = "." + file + ".";
        for (unsigned char byte : random) {
            name += "0123456789abcdef"[byte >> 4];
            name += "0123456789abcdef"[byte & 15];
        }
        Descriptor fd(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd || errno != EEXIST)
            return fd;
    }
    return Descriptor();
}

bool save(int folder, const std::string &file, const std::vector<Entry> &entries)
{
    std::ostringstream text;
    text << "# kestrel registry store\n";
    for (const Entry &e : entries) {
        if (e.isValue)
            text << "V\t" << e.hive << '\t' << encode(e.key) << '\t' << encode(e.name) << '\t' << encode(e.value)
                 << '\n';
        else
            text << "K\t" << e.hive << '\t' << encode(e.key) << '\n';
    }
    const std::string data = text.str();
    std::string temp;
    Descriptor fd = createTemporary(folder, file, temp);
    if (!fd)
        return false;
    bool ok = true;
    // Partial writes continue from done. A write returning 0 counts as failure, so the loop cannot
    // spin.
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = write(fd.get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // fsync runs before the rename so the new data is on disk before it replaces the old file.
    // Each call is placed before "&& ok", so close still runs after an earlier failure.
    ok = fsync(fd.get()) == 0 && ok;
    ok = fd.closeNow() && ok;
    // renameat replaces whatever stands at the name, a link itself.
    if (!ok || renameat(folder, temp.c_str(), folder, file.c_str()) != 0) {
        unlinkat(folder, temp.c_str(), 0);
        return false;
    }
    return true;
}

// Serialises writers of every process; readers rely on the atomic rename.
// The lock file is opened in the store's folder, never through a link.
class StoreLock
{
public:
    StoreLock(int folder, const std::string &file) : m_fd(openInFolder(folder, file + ".lock", O_RDWR | O_CREAT))
    {
        if (m_fd && flock(m_fd.get(), LOCK_EX) != 0)
            m_fd = Descriptor();
    }
    bool locked() const { return bool(m_fd); }

private:
    Descriptor m_fd;
};

bool hasKey(const std::vector<Entry> &entries, const std::string &hive, const std::string &key)
{
    for (const Entry &e : entries) {
        // The hive must match exactly; the key matches regardless of ASCII case.
        if (!e.isValue && e.hive == hive && sameName(e.key, key))
            return true;
    }
    return false;
}

void putValue(std::vector<Entry> &entries, const std::string &hive, const std::string &key, const std::string &name,
              const std::string &value)
{
    for (Entry &e : entries) {
        // The first match is updated in place, keeping the spelling of name and key from when they
        // were first written; otherwise a new entry is appended.
        if (e.isValue && e.hive == hive && sameName(e.key, key) && sameName(e.name, name)) {
            e.value = value;
            return;
        }
    }
    entries.push_back({true, hive, key, name, value});
}

} // namespace

// Loading happens only after the lock is taken, so a change written by another process between our
// load and save cannot be lost.
bool registrySetString(Hive hive, const std::string &key, const std::string &name, const std::string &value)
{
    const std::optional<StoreLocation> location = storeLocation();
    const std::string k = normalizedKey(key);
    if (!location || k.empty())
        return false;
    const Descriptor folder = openStoreFolder(*location, true);
    if (!folder)
        return false;
    StoreLock lock(folder.get(), location->file);
    if (!lock.locked())
        return false;
    std::vector<Entry> entries = load(folder.get(), location->file);
    // Like RegCreateKeyEx: every missing key on the way is created.
    for (std::size_t pos = 0; pos != std::string::npos;) {
        pos = k.find('\\', pos + 1);
        const std::string part = k.substr(0, pos);
        if (!hasKey(entries, hiveName(hive), part))
            entries.push_back({false, hiveName(hive), part, {}, {}});
    }
    putValue(entries, hiveName(hive), k, name, value);
    return save(folder.get(), location->file, entries);
}

bool registrySetEmptyIfKeyExists(Hive hive, const std::string &key, const std::string &name)
{
    const std::optional<StoreLocation> location = storeLocation();
    const std::string k = normalizedKey(key);
    if (!location || k.empty())
        return false;
    // No store, no key: and nothing gets created.
    const Descriptor folder = openStoreFolder(*location, false);
    // The store file must already exist; the descriptor opened here only tests for it and is
    // dropped at once.
    if (!folder || !openInFolder(folder.get(), location->file, O_RDONLY))
        return false;
    StoreLock lock(folder.get(), location->file);
    if (!lock.locked())
        return false;
    std::vector<Entry> entries = load(folder.get(), location->file);
    // Only the key itself is checked; when it is missing, nothing is written.
    if (!hasKey(entries, hiveName(hive), k))
        return false;
    putValue(entries, hiveName(hive), k, name, std::string());
    return save(folder.get(), location->file, entries);
}

namespace {

// Reads without the lock: save replaces the file by rename, so a reader sees either the whole old
// store or the whole new one.
std::vector<Entry> loadStore()
{
    const std::optional<StoreLocation> location = storeLocation();
    if (!location)
        return {};
    const Descriptor folder = openStoreFolder(*location, false);
    return folder ? load(folder.get(), location->file) : std::vector<Entry>();
}

} // namespace

std::optional<std::string> registryGetString(Hive hive, const std::string &key, const std::string &name)
{
    const std::string k = normalizedKey(key);
    // The first matching entry wins; key and name match regardless of ASCII case.
    for (const Entry &e : loadStore()) {
        if (e.isValue && e.hive == hiveName(hive) && sameName(e.key, k) && sameName(e.name, name))
            return e.value;
    }
    return std::nullopt;
}

bool registryKeyExists(Hive hive, const std::string &key)
{
    const std::string k = normalizedKey(key);
    // An empty key never counts as existing.
    return !k.empty() && hasKey(loadStore(), hiveName(hive), k);
}

} // namespace platform
