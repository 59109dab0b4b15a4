/*
 * Checks Project's range rules on a table of inputs: isValid accepts only 0 through count - 1, and
 * clamped maps values below that range to 0 and values above it to the last one. The rows include
 * the extremes a signed or unsigned byte argument can hold, so -128 and -1 clamp to 0, while 127
 * and 255 clamp to the last.
 */
#include "Project.h"

#include <QtTest>

class tst_project : public QObject
{
    Q_OBJECT

private slots:
    void validity_data();
    void validity();
};

void tst_project::validity_data()
{
    QTest::addColumn<int>("project");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("clamped");
    const int last = Project::count - 1;
    QTest::newRow("none") << int(Project::none) << false << 0;
    QTest::newRow("first") << 0 << true << 0;
    QTest::newRow("last") << last << true << last;
    QTest::newRow("one past") << Project::count << false << last;
    // What a queued "qint8" argument can carry.
    QTest::newRow("qint8 lowest") << int(std::numeric_limits<qint8>::min()) << false << 0;
    QTest::newRow("qint8 highest") << int(std::numeric_limits<qint8>::max()) << false << last;
    QTest::newRow("byte 0xff as qint8") << int(static_cast<qint8>(0xff)) << false << 0;
    QTest::newRow("byte 0xff as quint8") << int(static_cast<quint8>(0xff)) << false << last;
}

void tst_project::validity()
{
    QFETCH(int, project);
    QFETCH(bool, valid);
    QFETCH(int, clamped);
    QCOMPARE(Project::isValid(project), valid);
    QCOMPARE(Project::clamped(project), clamped);
    // Whatever the input, the clamped value must itself pass isValid.
    QVERIFY(Project::isValid(Project::clamped(project)));
}

QTEST_GUILESS_MAIN(tst_project)
#include "tst_project.moc"
