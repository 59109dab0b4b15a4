#include "IniText.h"

#include <algorithm>
#include <iterator>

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

// A name as the settings object compares it (lower case on Windows).
QString comparedName(const QString &name)
{
    return keyCase == Qt::CaseInsensitive ? name.toLower() : name;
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
    Section *current = &section(QString());
    current->position = 0;
    current->nextPosition = 0;
    int start = 0, length = 0, equals = -1;
    while (readLine(data, at, start, length, equals)) {
        if (data.at(start) == '[') {
            const int place = ++position;
            // The name ends at the line's first "]", else with the line. The
            // bracket is looked for in this line only: a search on through
            // the rest of the file made every "[" line cost the whole file,
            // and what it found past the line never counted.
            const char *const line = data.constData() + start;
            const char *const close = std::find(line + 1, line + length, ']');
            const QByteArray header = data.mid(start + 1, int(close - line) - 1).trimmed();
            QString name;
            if (header.compare("general", Qt::CaseInsensitive) == 0)
                name = QString();
            else if (header.compare("%general", Qt::CaseInsensitive) == 0)
                name = QString::fromLatin1(header.mid(1));
            else
                name = unescapedName(header);
            current = &section(name);
            if (current->position < 0) {
                current->header = header;
                current->position = place;
                current->nextPosition = place;
            }
            ++position;
            continue;
        }
        ++position;
        if (equals == -1)
            continue;
        Key key;
        key.raw = trimmedBlanks(data.mid(start, equals - start));
        key.name = unescapedName(key.raw);
        key.value = trimmedBlanks(data.mid(equals + 1, start + length - equals - 1));
        key.section = current->name;
        key.position = keepsOrder ? current->nextPosition : -1;
        ++current->nextPosition;
        // A key named twice keeps its first place and spelling and takes the later value.
        if (Key *found = findKey(*current, key.name))
            found->value = key.value;
        else
            addKey(*current, key);
    }
}

IniText::Section &IniText::section(const QString &name)
{
    const QString compared = comparedName(name);
    const auto found = m_index.constFind(compared);
    if (found != m_index.cend())
        return m_sections[found.value()];
    m_index.insert(compared, m_sections.size());
    m_sections.append(Section());
    m_sections.last().name = name;
    return m_sections.last();
}

const IniText::Section *IniText::find(const QString &name) const
{
    const auto found = m_index.constFind(comparedName(name));
    return found == m_index.cend() ? nullptr : &m_sections.at(found.value());
}

IniText::Key *IniText::findKey(Section &section, const QString &key)
{
    const auto found = section.index.constFind(comparedName(key));
    return found == section.index.cend() ? nullptr : &section.keys[found.value()];
}

void IniText::addKey(Section &section, const Key &key)
{
    section.index.insert(comparedName(key.name), section.keys.size());
    section.keys.append(key);
}

std::optional<QByteArray> IniText::value(const QString &section, const QString &key) const
{
    const Section *found = find(section);
    if (!found)
        return std::nullopt;
    const auto entry = found->index.constFind(comparedName(key));
    if (entry == found->index.cend())
        return std::nullopt;
    return found->keys.at(entry.value()).value;
}

void IniText::setValue(const QString &section, const QString &key, const QByteArray &text)
{
    const int position = keepsOrder ? m_nextPosition : -1;
    ++m_nextPosition;
    Section &into = this->section(section);
    if (Key *found = findKey(into, key)) {
        found->value = text;
        return;
    }
    Key added;
    added.name = key;
    added.raw = escapedName(key);
    added.value = text;
    added.section = section;
    added.position = position;
    addKey(into, added);
}

void IniText::remove(const QString &section, const QString &key)
{
    const auto found = m_index.constFind(comparedName(section));
    if (found == m_index.cend())
        return;
    Section &from = m_sections[found.value()];
    const QString compared = comparedName(key);
    const QString below = compared + QLatin1Char('/');
    from.keys.erase(std::remove_if(from.keys.begin(), from.keys.end(),
                                   [&](const Key &entry) {
                                       const QString name = comparedName(entry.name);
                                       return name == compared || name.startsWith(below);
                                   }),
                    from.keys.end());
    from.index.clear();
    for (int i = 0; i < from.keys.size(); ++i)
        from.index.insert(comparedName(from.keys.at(i).name), i);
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
        std::move(own.begin(), own.end(), std::back_inserter(blocks));
    }
    for (Block &block : blocks)
        std::sort(block.keys.begin(), block.keys.end(), before<Key>);
    std::sort(blocks.begin(), blocks.end(), before<Block>);

    // Appended piece by piece: a joined piece would reserve the exact size
    // each time, and copy the whole file again for every line.
    QByteArray out = m_bom;
    for (int i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks.at(i);
        if (i != 0)
            out.append(eol);
        if (block.name.isEmpty())
            out.append("[General]");
        else if (block.header.compare("general", Qt::CaseInsensitive) == 0)
            out.append("[%General]");
        else
            out.append('[').append(block.header).append(']');
        out.append(eol);
        for (const Key &key : block.keys)
            out.append(key.raw).append('=').append(key.value).append(eol);
    }
    return out;
}
