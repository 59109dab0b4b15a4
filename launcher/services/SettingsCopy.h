#pragma once

#include "GameFolder.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// An INI file below a game folder or the launcher's folder, worked on by the
// toolkit's settings object through a private copy. The toolkit opens its
// file by path and renames a new one over it, which a link planted at the
// name or on the way would redirect; the copy lives in a private folder of
// this process, starts from the file's bytes (read through the folder's
// handles, never through a link, only a regular file) and goes back whole
// through GameFolder::writeFile. The bytes are the toolkit's own.
class SettingsCopy
{
public:
    SettingsCopy(const GameFolder &folder, const QString &path);

    // The copy, for QSettings(path(), QSettings::IniFormat); empty when no
    // private folder could be made.
    QString path() const { return m_copy; }
    // Writes the copy over the file when the settings objects changed it
    // (every one of them destroyed by then); true when nothing had to be
    // written or the write succeeded.
    bool commit() const;

private:
    GameFolder m_folder;
    QString m_target;
    QTemporaryDir m_private;
    QString m_copy;
    bool m_existed = false;
    QByteArray m_original;
};
