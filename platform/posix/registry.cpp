// The registry values the launcher writes, kept in one text file of our own:
//   K <TAB> hive <TAB> key
//   V <TAB> hive <TAB> key <TAB> name <TAB> value
// with '%', TAB, CR and LF written as %25, %09, %0D, %0A.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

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
    return hive == Hive::ClassesRoot ? "HKCR" : "HKCU";
}

std::string storePath()
{
#ifdef KESTREL_TEST_HOOKS
    if (const char *store = std::getenv("KESTREL_REGISTRY_STORE"); store && *store)
        return store;
#endif
    std::string base;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/kestrel/registry.txt";
}

bool makeParentFolders(const std::string &file)
{
    for (std::size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1)) {
        const std::string folder = file.substr(0, pos);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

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

std::vector<Entry> load(const std::string &path)
{
    std::vector<Entry> entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = splitTabs(line);
        if (f[0] == "K" && f.size() == 3)
            entries.push_back({false, f[1], decode(f[2]), {}, {}});
        else if (f[0] == "V" && f.size() == 5)
            entries.push_back({true, f[1], decode(f[2]), decode(f[3]), decode(f[4])});
    }
    return entries;
}

bool save(const std::string &path, const std::vector<Entry> &entries)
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
    const std::string temp = path + ".tmp." + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Serialises writers of every process; readers rely on the atomic rename.
class StoreLock
{
public:
    explicit StoreLock(const std::string &path)
    {
        if (!makeParentFolders(path))
            return;
        m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool hasKey(const std::vector<Entry> &entries, const std::string &hive, const std::string &key)
{
    for (const Entry &e : entries) {
        if (!e.isValue && e.hive == hive && sameName(e.key, key))
            return true;
    }
    return false;
}

void putValue(std::vector<Entry> &entries, const std::string &hive, const std::string &key, const std::string &name,
              const std::string &value)
{
    for (Entry &e : entries) {
        if (e.isValue && e.hive == hive && sameName(e.key, key) && sameName(e.name, name)) {
            e.value = value;
            return;
        }
    }
    entries.push_back({true, hive, key, name, value});
}

} // namespace

bool registrySetString(Hive hive, const std::string &key, const std::string &name, const std::string &value)
{
    const std::string path = storePath();
    const std::string k = normalizedKey(key);
    if (path.empty() || k.empty())
        return false;
    StoreLock lock(path);
    if (!lock.locked())
        return false;
    std::vector<Entry> entries = load(path);
    // Like RegCreateKeyEx: every missing key on the way is created.
    for (std::size_t pos = 0; pos != std::string::npos;) {
        pos = k.find('\\', pos + 1);
        const std::string part = k.substr(0, pos);
        if (!hasKey(entries, hiveName(hive), part))
            entries.push_back({false, hiveName(hive), part, {}, {}});
    }
    putValue(entries, hiveName(hive), k, name, value);
    return save(path, entries);
}

bool registrySetEmptyIfKeyExists(Hive hive, const std::string &key, const std::string &name)
{
    const std::string path = storePath();
    const std::string k = normalizedKey(key);
    if (path.empty() || k.empty())
        return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false; // no store, no key: and nothing gets created
    StoreLock lock(path);
    if (!lock.locked())
        return false;
    std::vector<Entry> entries = load(path);
    if (!hasKey(entries, hiveName(hive), k))
        return false;
    putValue(entries, hiveName(hive), k, name, std::string());
    return save(path, entries);
}

std::optional<std::string> registryGetString(Hive hive, const std::string &key, const std::string &name)
{
    const std::string path = storePath();
    if (path.empty())
        return std::nullopt;
    const std::string k = normalizedKey(key);
    for (const Entry &e : load(path)) {
        if (e.isValue && e.hive == hiveName(hive) && sameName(e.key, k) && sameName(e.name, name))
            return e.value;
    }
    return std::nullopt;
}

bool registryKeyExists(Hive hive, const std::string &key)
{
    const std::string path = storePath();
    const std::string k = normalizedKey(key);
    return !path.empty() && !k.empty() && hasKey(load(path), hiveName(hive), k);
}

} // namespace platform
