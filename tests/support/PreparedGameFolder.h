/*
 * Reads both files through QSettings in INI format. QCOMPARE and QVERIFY return from this void
 * function at the first mismatch, so once one check fails, none of the later keys are examined.
 */
#pragma once

#include <QSettings>
#include <QString>
#include <QtTest>

#include <utility>

// What the preparation before a game start leaves in the mod loader's two
// settings files, however it was reached. Callers check
// QTest::currentTestFailed() after it, as after any helper with QCOMPARE.
inline void verifyPreparedSettings(const QString &gameFolder, bool simpleTextures)
{
    QSettings profile(gameFolder + QStringLiteral("/modloader/modloader.ini"), QSettings::IniFormat);
    QCOMPARE(profile.value(QStringLiteral("Folder.Config/Profile")).toString(), QStringLiteral("Default"));
    QCOMPARE(profile.value(QStringLiteral("Profiles.Default.Config/IgnoreAllMods")).toString(),
             QStringLiteral("false"));
    QCOMPARE(profile.value(QStringLiteral("Profiles.Default.Config/ExcludeAllMods")).toString(),
             QStringLiteral("false"));
    QCOMPARE(profile.value(QStringLiteral("Profiles.Default.Config/Parents")).toString(), QStringLiteral("$None"));
    // The custom ignore entry must exist exactly when simpleTextures is true, and its value is
    // checked only in that case.
    QCOMPARE(profile.contains(QStringLiteral("Profiles.Default.IgnoreMods/custom")), simpleTextures);
    if (simpleTextures)
        QCOMPARE(profile.value(QStringLiteral("Profiles.Default.IgnoreMods/custom")).toInt(), 1);
    // customveh must never be ignored, while an ignore entry for other must always be present,
    // whatever its value.
    QVERIFY(!profile.contains(QStringLiteral("Profiles.Default.IgnoreMods/customveh")));
    QVERIFY(profile.contains(QStringLiteral("Profiles.Default.IgnoreMods/other")));
    QCOMPARE(profile.value(QStringLiteral("Profiles.Default.Priority/custom")).toInt(), 1);
    QCOMPARE(profile.value(QStringLiteral("Profiles.Default.Priority/customveh")).toInt(), 1);

    QSettings config(gameFolder + QStringLiteral("/modloader/.data/config.ini"), QSettings::IniFormat);
    config.beginGroup(QStringLiteral("Config"));
    // Each value is compared as text inside the Config group, so RefreshKey must read back as the
    // string "113".
    const std::pair<const char *, const char *> values[] = {
        {"EnableLog", "true"},     {"MaxLogSize", "100"},          {"AutoRefresh", "true"}, {"EnableMenu", "false"},
        {"EnablePlugins", "true"}, {"ImmediateFlushLog", "false"}, {"RefreshKey", "113"}};
    for (const auto &[key, value] : values)
        QCOMPARE(config.value(QLatin1String(key)).toString(), QLatin1String(value));
}
