#pragma once

#include <QCryptographicHash>
#include <QIODevice>
#include <QString>

#include <memory>

class QSaveFile;

// Output device for a downloaded file: every open() starts a fresh
// temporary file beside the target, close() keeps it, and only commit()
// puts it in place (an atomic rename over the target). Until then the
// target keeps its old content, whatever happens to the transfer.
// It also hashes what it writes, so the result can be checked without
// reading the file again.
class StagedFile : public QIODevice
{
    Q_OBJECT

public:
    explicit StagedFile(const QString &target, QObject *parent = nullptr);
    ~StagedFile() override;

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }

    QString target() const { return m_target; }
    // Bytes and lowercase hexadecimal MD5 of the current temporary file.
    qint64 written() const { return m_written; }
    QString md5() const;

    // Replaces the target by the temporary file; false when nothing was
    // written successfully or the rename fails (the target is then untouched).
    bool commit();
    // Removes the temporary file.
    void discard();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QString m_target;
    std::unique_ptr<QSaveFile> m_file;
    QCryptographicHash m_hash;
    qint64 m_written = 0;
};
