/*
 * Reads the target's bytes into a private copy at construction. commit() writes the copy back
 * through the folder only when its bytes differ from those read.
 */
#include "SettingsCopy.h"

#include <QFile>

SettingsCopy::SettingsCopy(const GameFolder &folder, const QString &path) : m_folder(folder), m_target(path)
{
    if (!m_private.isValid())
        return;
    m_copy = m_private.filePath(QStringLiteral("settings.ini"));
    QFile file;
    if (!m_folder.openForReading(m_target, file))
        return;
    m_original = file.readAll();
    // A read error leaves m_existed false, and the line below then clears the copy's path, so
    // commit() refuses.
    m_existed = file.error() == QFileDevice::NoError;
    file.close();
    QFile copy(m_copy);
    if (!m_existed || !copy.open(QIODevice::WriteOnly) || copy.write(m_original) != m_original.size())
        m_copy.clear();
}

bool SettingsCopy::commit() const
{
    if (m_copy.isEmpty())
        return false;
    QFile copy(m_copy);
    // A file that was missing at construction gets no copy. If no settings object made one, there
    // is nothing to write back.
    if (!copy.exists())
        return !m_existed;
    if (!copy.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = copy.readAll();
    if (m_existed && bytes == m_original)
        return true;
    return m_folder.writeFile(m_target, bytes);
}
