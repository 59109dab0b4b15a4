#pragma once

// A real small volume for one row of a suite. The row runs again in a child
// of the suite, in a mount namespace of its own (unshare(1); without root in
// a user namespace of its own as well), where a fresh file system is mounted
// at a folder: the suite's own mounts never change, and the volume goes with
// the child. Linux only; where it cannot be mounted the row is skipped.
//
//   SMALL_VOLUME_ROW(smallvolume::Kind::Memory); // in the suite: the row's result is the child's
//   ... the row itself, in the child, on the volume at smallvolume::folder()

#include "Patience.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace smallvolume {

enum class Kind
{
    Memory,  // tmpfs of 1 MiB: anyone, in a user namespace of their own
    Reserved // ext4 of 8 MiB with half its blocks reserved for root, from an image: root only
};

struct Outcome
{
    bool mounted = false; // false: the row could not run, `output` says why
    bool passed = false;
    QString output;
};

inline const char *variable()
{
    return "KESTREL_TEST_SMALL_VOLUME";
}

// A kind of volume by its name in a table: "memory" or "reserved"; none for any other.
inline std::optional<Kind> named(const QString &name)
{
    if (name == QLatin1String("memory"))
        return Kind::Memory;
    if (name == QLatin1String("reserved"))
        return Kind::Reserved;
    return std::nullopt;
}

// In the child: the folder the volume is mounted at; empty in the suite itself.
inline QString folder()
{
    return QString::fromLocal8Bit(qgetenv(variable()));
}

// Runs the current row of the current test function in a child on a fresh volume.
inline Outcome runRow(Kind kind)
{
    Outcome outcome;
#ifndef Q_OS_LINUX
    Q_UNUSED(kind)
    outcome.output = QStringLiteral("a volume of its own is mounted on Linux only");
    return outcome;
#else
    const bool root = geteuid() == 0;
    if (kind == Kind::Reserved && !root) {
        outcome.output = QStringLiteral("an ext4 image is mounted by root only");
        return outcome;
    }
    QTemporaryDir scratch;
    const QString mountPoint = scratch.filePath(QStringLiteral("volume"));
    QFile image(scratch.filePath(QStringLiteral("ext4.img")));
    if (!scratch.isValid() || !QDir().mkpath(mountPoint) || !image.open(QIODevice::WriteOnly) ||
        !image.resize(8 << 20)) {
        outcome.output = QStringLiteral("no scratch folder");
        return outcome;
    }
    image.close();
    const QString mount = kind == Kind::Memory
                              ? QStringLiteral("mount -t tmpfs -o size=1m kestrel-volume \"$1\"")
                              : QStringLiteral("mkfs.ext4 -q -F -m 50 \"$2\" && mount -o loop \"$2\" \"$1\"");
    const QString marker = QStringLiteral("small volume mounted");
    const QString script = QStringLiteral("PATH=\"$PATH:/usr/sbin:/sbin\"; ") + mount +
                           QStringLiteral(" || exit 1; echo '") + marker + QStringLiteral("'; shift 2; exec \"$@\"");
    QStringList arguments;
    if (!root)
        arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const QString row = function + QLatin1Char(':') + tag;
    arguments << QStringLiteral("--mount") << QStringLiteral("sh") << QStringLiteral("-c") << script
              << QStringLiteral("sh") << mountPoint << image.fileName() << QCoreApplication::applicationFilePath()
              << row;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable()), mountPoint);
    // The child's waits end before this one's.
    environment.insert(QStringLiteral("KESTREL_TEST_TIMEOUT"),
                       QString::number(qMax<qint64>(30, patience::left().count() / 1000 - 10)));
    environment.remove(QStringLiteral("KESTREL_FOLDER_ROOM"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"), arguments);
    if (!child.waitForStarted(patience::ms())) {
        outcome.output = QStringLiteral("unshare cannot be started: ") + child.errorString();
        return outcome;
    }
    if (!child.waitForFinished(patience::ms())) {
        child.kill();
        child.waitForFinished();
    }
    outcome.output = QString::fromLocal8Bit(child.readAll());
    outcome.mounted = outcome.output.split(QLatin1Char('\n')).contains(marker);
    // Passed only when the row itself ran and passed, not when it was skipped.
    const QString passed = QLatin1String("::") + function + QLatin1Char('(') + tag + QLatin1Char(')');
    outcome.passed = outcome.mounted && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                     !outcome.output.split(QLatin1Char('\n'))
                          .filter(QRegularExpression(QStringLiteral("^PASS +: ")))
                          .filter(passed)
                          .isEmpty();
    if (!outcome.mounted)
        outcome.output = QStringLiteral("no volume could be mounted: ") + outcome.output.trimmed();
    return outcome;
#endif
}

} // namespace smallvolume

// In the suite, runs the current row in a child on a fresh volume of that
// kind and ends the row with the child's result, skipped when no volume could
// be mounted; in the child the row goes on.
#define SMALL_VOLUME_ROW(kind)                                                                                         \
    do {                                                                                                               \
        if (smallvolume::folder().isEmpty()) {                                                                         \
            const smallvolume::Outcome smallVolumeRun = smallvolume::runRow(kind);                                     \
            if (!smallVolumeRun.mounted)                                                                               \
                QSKIP(qPrintable(smallVolumeRun.output));                                                              \
            QVERIFY2(smallVolumeRun.passed, qPrintable(smallVolumeRun.output));                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
