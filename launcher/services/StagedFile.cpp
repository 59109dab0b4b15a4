#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

StagedFile::StagedFile(const QString &target, QObject *parent)
    : QIODevice(parent), m_target(target), m_hash(QCryptographicHash::Md5)
{
}

StagedFile::~StagedFile()
{
    discard();
}

bool StagedFile::open(OpenMode mode)
{
    discard();
    if (!(mode & WriteOnly) || (mode & ReadOnly))
        return false;
    const QFileInfo existing(m_target);
    // A link in the target's place is replaced, never written through.
    if (existing.isSymLink() || existing.isJunction()) {
        if (!QFile::remove(m_target))
            QDir().rmdir(m_target);
    }
    else if (existing.exists() && !existing.isWritable())
        QFile::setPermissions(m_target, QFile::permissions(m_target) | QFile::WriteOwner | QFile::WriteUser);
    auto file = std::make_unique<QSaveFile>(m_target);
    // Never write into the target itself, even where a temporary file
    // cannot be made beside it.
    file->setDirectWriteFallback(false);
    if (!file->open(WriteOnly)) {
        setErrorString(file->errorString());
        return false;
    }
    m_file = std::move(file);
    m_hash.reset();
    m_written = 0;
    return QIODevice::open(WriteOnly);
}

void StagedFile::close()
{
    // The temporary file stays open until commit() or discard().
    QIODevice::close();
}

QString StagedFile::md5() const
{
    return QString::fromLatin1(m_hash.result().toHex());
}

bool StagedFile::commit()
{
    if (!m_file)
        return false;
    const bool ok = m_file->commit();
    m_file.reset();
    return ok;
}

void StagedFile::discard()
{
    if (isOpen())
        QIODevice::close();
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset(); // removes the temporary file
    }
}

qint64 StagedFile::readData(char *, qint64)
{
    return -1;
}

qint64 StagedFile::writeData(const char *data, qint64 size)
{
    if (!m_file)
        return -1;
    const qint64 done = m_file->write(data, size);
    for (qint64 at = 0; at < done;) {
        const int part = static_cast<int>(qMin<qint64>(done - at, 1 << 30));
        m_hash.addData(data + at, part);
        at += part;
    }
    if (done > 0)
        m_written += done;
    return done;
}
