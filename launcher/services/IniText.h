#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

// An INI file of the game as plain text: sections of "key=value" lines,
// every key and value a text and nothing decoded as another type. Lines are
// found as the toolkit's settings object finds them (comments, quotes, line
// continuations, a section named more than once, keys compared as its INI
// format compares them), each from itself alone, so the file is read in
// time linear in its size; and the file is written in its layout: sections
// and keys in its order, a blank line between sections, "key=value" without
// blanks. So a file that object wrote before comes out byte for byte as it
// would have made it. A value stays the text it was in the file, "@" and
// quotes included, and a key or section keeps its spelling.
class IniText
{
public:
    // Larger files are no settings file of the game's and are not read.
    static constexpr int s_sizeLimit = 1024 * 1024;

    explicit IniText(const QByteArray &text = QByteArray());

    // The value as it stands in the file, without the blanks around it.
    std::optional<QByteArray> value(const QString &section, const QString &key) const;
    // `text` as it is to stand in the file; a key already there keeps its place.
    void setValue(const QString &section, const QString &key, const QByteArray &text);
    // The key and every key below it ("key/..."), as the settings object removes them.
    void remove(const QString &section, const QString &key);

    QByteArray toBytes() const;

private:
    struct Key
    {
        QString name;   // unescaped, as the settings object compares it
        QByteArray raw; // as in the file
        // The section it is written in: its section's name as read, or as
        // it was set, which Windows may spell otherwise.
        QString section;
        QByteArray value;
        int position = -1; // in the file, or in the order of setting; -1: none
    };
    struct Section
    {
        QString name;      // empty: the general section
        QByteArray header; // between the brackets, as in the file; empty when new
        int position = -1;
        int nextPosition = -1;
        QVector<Key> keys;
        QHash<QString, int> index; // the keys by compared name
    };

    void parse(const QByteArray &data);
    Section &section(const QString &name);
    const Section *find(const QString &name) const;
    static Key *findKey(Section &section, const QString &key);
    static void addKey(Section &section, const Key &key);

    QByteArray m_bom;
    QVector<Section> m_sections;
    QHash<QString, int> m_index; // the sections by compared name
    int m_nextPosition;          // of the next key set
};
