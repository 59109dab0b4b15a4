#include "IniText.h"

#include <algorithm>

namespace {

// On Windows the settings object names keys whatever their case and keeps
// their order, new ones after the others as they were set; elsewhere it
// compares them exactly and writes sections and keys in name order.
#ifdef Q_OS_WIN
const char *const eol = "\r\n";
constexpr Qt::CaseSensitivity keyCase = Qt::CaseInsensitive;
constexpr bool keepsOrder = true;
#else
const char *const eol = "\n";
constexpr Qt::CaseSensitivity keyCase = Qt::CaseSensitive;
constexpr bool keepsOrder = false;
#endif
// Where the settings object's new keys begin.
constexpr int firstNewPosition = 0x40000000;

bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool isSpecial(char ch)
{
    return ch == '\n' || ch == '\r' || ch == '"' || ch == ';' || ch == '=' || ch == '\\';
}

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// One logical line from `at`: what a quote holds and a backslash continues
// belongs to it, a ";" outside quotes ends it, and a line that begins with
// ";" is skipped. False when no line is left.
bool readLine(const QByteArray &data, int &at, int &start, int &length, int &equals)
{
    const int size = data.size();
    bool inQuotes = false;
    equals = -1;
    start = at;
    while (start < size && isSpace(data.at(start)))
        ++start;
    int i = start;
    while (i < size) {
        char ch = data.at(i);
        while (!isSpecial(ch)) {
            if (++i == size)
                goto done;
            ch = data.at(i);
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char next = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < size && isSpace(data.at(i)))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    at = i;
    length = i - start;
    return length > 0;
}

// A key or section name as the settings object reads it: "\" is "/", and
// "%XX" or "%UXXXX" is that character.
QString unescapedName(const QByteArray &raw)
{
    QString name;
    int i = 0;
    while (i < raw.size()) {
        const char ch = raw.at(i);
        if (ch == '\\') {
            name += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == raw.size() - 1) {
            name += QLatin1Char(ch);
            ++i;
            continue;
        }
        const int digits = raw.at(i + 1) == 'U' ? 4 : 2;
        const int first = i + 1 + (digits == 4 ? 1 : 0);
        bool ok = false;
        const int code = first + digits <= raw.size() ? raw.mid(first, digits).toInt(&ok, 16) : 0;
        if (!ok) {
            name += QLatin1Char('%');
            ++i;
            continue;
        }
        name += QChar(code);
        i = first + digits;
    }
    return name;
}

// A name the launcher adds, written as the settings object writes it.
QByteArray escapedName(const QString &name)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const QChar c : name) {
        uint ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(ch >> shift) & 0xF];
        }
    }
    return out;
}

QByteArray trimmedBlanks(const QByteArray &text)
{
    int from = 0;
    int to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, keyCase) == 0;
}

// By place, then by name; -1 is no place.
template <class T> bool before(const T &a, const T &b)
{
    if (a.position != b.position)
        return a.position < b.position;
    return a.name < b.name;
}

} // namespace

IniText::IniText(const QByteArray &text) : m_nextPosition(firstNewPosition)
{
    parse(text);
}

void IniText::parse(const QByteArray &data)
{
    int at = 0;
    if (data.startsWith("\xEF\xBB\xBF")) {
        m_bom = data.left(3);
        at = 3;
    }
    // Every line counts towards the places, as the settings object counts
    // them; a section's keys count on from its first place, and the general
    // section (keys before any header) has the first place wherever it is named.
    int position = 0;
    m_sections.append(Section());
    m_sections.last().position = 0;
    m_sections.last().nextPosition = 0;
    int current = 0;
    const auto section = [this](const QString &name, const QByteArray &header, int place) {
        for (int i = 0; i < m_sections.size(); ++i) {
            if (sameName(m_sections.at(i).name, name))
                return i;
        }
        Section added;
        added.name = name;
        added.header = header;
        added.position = place;
        added.nextPosition = place;
        m_sections.append(added);
        return m_sections.size() - 1;
    };
    int start = 0, length = 0, equals = -1;
    while (readLine(data, at, start, length, equals)) {
        if (data.at(start) == '[') {
            const int place = ++position;
            const int close = data.indexOf(']', start);
            const QByteArray header = (close == -1 || close >= start + length)
                                          ? data.mid(start + 1, length - 1).trimmed()
                                          : data.mid(start + 1, close - start - 1).trimmed();
            QString name;
            if (header.compare("general", Qt::CaseInsensitive) == 0)
                name = QString();
            else if (header.compare("%general", Qt::CaseInsensitive) == 0)
                name = QString::fromLatin1(header.mid(1));
            else
                name = unescapedName(header);
            current = section(name, header, place);
            ++position;
            continue;
        }
        ++position;
        if (equals == -1)
            continue;
        Section &into = m_sections[current];
        Key key;
        key.raw = trimmedBlanks(data.mid(start, equals - start));
        key.name = unescapedName(key.raw);
        key.value = trimmedBlanks(data.mid(equals + 1, start + length - equals - 1));
        key.section = into.name;
        key.position = keepsOrder ? into.nextPosition : -1;
        ++into.nextPosition;
        // A key named twice keeps its first place and spelling and takes the later value.
        if (Key *found = findKey(into, key.name))
            found->value = key.value;
        else
            into.keys.append(key);
    }
}

IniText::Section *IniText::find(const QString &name)
{
    for (Section &section : m_sections) {
        if (sameName(section.name, name))
            return &section;
    }
    return nullptr;
}

const IniText::Section *IniText::find(const QString &name) const
{
    return const_cast<IniText *>(this)->find(name);
}

IniText::Key *IniText::findKey(Section &section, const QString &key)
{
    for (Key &entry : section.keys) {
        if (sameName(entry.name, key))
            return &entry;
    }
    return nullptr;
}

std::optional<QByteArray> IniText::value(const QString &section, const QString &key) const
{
    const Section *found = find(section);
    if (!found)
        return std::nullopt;
    for (const Key &entry : found->keys) {
        if (sameName(entry.name, key))
            return entry.value;
    }
    return std::nullopt;
}

void IniText::setValue(const QString &section, const QString &key, const QByteArray &text)
{
    const int position = keepsOrder ? m_nextPosition : -1;
    ++m_nextPosition;
    Section *into = find(section);
    if (!into) {
        Section added;
        added.name = section;
        m_sections.append(added);
        into = &m_sections.last();
    }
    if (Key *found = findKey(*into, key)) {
        found->value = text;
        return;
    }
    Key added;
    added.name = key;
    added.raw = escapedName(key);
    added.value = text;
    added.section = section;
    added.position = position;
    into->keys.append(added);
}

void IniText::remove(const QString &section, const QString &key)
{
    Section *from = find(section);
    if (!from)
        return;
    const QString below = key + QLatin1Char('/');
    from->keys.erase(std::remove_if(from->keys.begin(), from->keys.end(),
                                    [&](const Key &entry) {
                                        return sameName(entry.name, key) || entry.name.startsWith(below, keyCase);
                                    }),
                     from->keys.end());
}

QByteArray IniText::toBytes() const
{
    // One block per section as its keys spell it, in the place of its first
    // key; one of new keys only comes after the others (Windows) or by name.
    struct Block
    {
        QString name;
        QByteArray header;
        int position = -1;
        QVector<Key> keys;
    };
    QVector<Block> blocks;
    for (const Section &section : m_sections) {
        QVector<Block> own;
        for (const Key &key : section.keys) {
            auto block = std::find_if(own.begin(), own.end(), [&](const Block &b) { return b.name == key.section; });
            if (block == own.end()) {
                Block added;
                added.name = key.section;
                added.header = key.section == section.name && !section.header.isEmpty() ? section.header
                                                                                        : escapedName(key.section);
                own.append(added);
                block = own.end() - 1;
            }
            block->keys.append(key);
            if (key.position >= 0 && (block->position < 0 || key.position < block->position))
                block->position = key.position;
        }
        blocks += own;
    }
    for (Block &block : blocks)
        std::sort(block.keys.begin(), block.keys.end(), before<Key>);
    std::sort(blocks.begin(), blocks.end(), before<Block>);

    QByteArray out = m_bom;
    for (int i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks.at(i);
        if (i != 0)
            out += eol;
        if (block.name.isEmpty())
            out += "[General]";
        else if (block.header.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]";
        else
            out += '[' + block.header + ']';
        out += eol;
        for (const Key &key : block.keys)
            out += key.raw + '=' + key.value + eol;
    }
    return out;
}
