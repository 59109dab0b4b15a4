#include "PageBase.h"
#include "Patience.h"
#include "WidgetInput.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

const char *const caseVariable = "KESTREL_WATCH_CASE";

class Page : public PageBase
{
public:
    Page() { resize(200, 200); }
    void onPageOpened(int) override {}

    using PageBase::watchDrag;
    using PageBase::watchHover;
    using PageBase::watchPress;
};

// The child process of a row: the label gets the event filter of `filter`
// ("own" page, "other" page or "none"), then the page declares `declared`
// on it ("press", "hover", "drag" or "nothing") and is shown that reaction's
// events. Exit code 0: the declaration was taken and its reaction ran; 3 it
// was taken and the reaction did not run. A refused declaration never returns.
int runCase(int argc, char **argv, const QByteArray &row)
{
#ifdef Q_OS_UNIX
    // The refused rows abort: no core file for them.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#endif
    QApplication app(argc, argv);
    const QList<QByteArray> parts = row.split('/');
    const QByteArray filter = parts.value(0);
    const QByteArray declared = parts.value(1);

    Page page;
    Page other;
    auto *label = new QLabel(&page);
    label->setObjectName(QStringLiteral("target"));
    label->setGeometry(0, 0, 90, 90);
    if (filter == "own")
        label->installEventFilter(&page);
    else if (filter == "other")
        label->installEventFilter(&other);
    page.move(100, 100);
    page.show();

    int reactions = 0;
    if (declared == "press") {
        page.watchPress(label, [&reactions] { ++reactions; });
        leftPress(label);
    } else if (declared == "hover") {
        page.watchHover(label, [&reactions](bool entered) { reactions += entered ? 1 : 0; });
        sendEnter(label);
    } else if (declared == "drag") {
        page.watchDrag(label);
        const QPoint before = page.pos();
        sendMouse(label, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        sendMouse(label, QEvent::MouseMove, QPoint(25, 15), Qt::NoButton, Qt::LeftButton);
        sendMouse(label, QEvent::MouseButtonRelease, QPoint(25, 15), Qt::LeftButton, Qt::NoButton);
        reactions = page.pos() == before + QPoint(20, 10) ? 1 : 0;
    } else {
        // A filter with nothing declared: the page only has it bring its
        // message box to the front.
        leftPress(label);
        reactions = 1;
    }
    return reactions > 0 ? 0 : 3;
}

} // namespace

class tst_watchedwidgets : public QObject
{
    Q_OBJECT

private slots:
    void declarations_data();
    void declarations();
};

void tst_watchedwidgets::declarations_data()
{
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<QByteArray>("declared");
    QTest::addColumn<bool>("refused");

    QTest::newRow("press without the filter") << QByteArray("none") << QByteArray("press") << true;
    QTest::newRow("hover without the filter") << QByteArray("none") << QByteArray("hover") << true;
    QTest::newRow("drag without the filter") << QByteArray("none") << QByteArray("drag") << true;
    QTest::newRow("press, the filter another page's") << QByteArray("other") << QByteArray("press") << true;
    QTest::newRow("press with the filter") << QByteArray("own") << QByteArray("press") << false;
    QTest::newRow("hover with the filter") << QByteArray("own") << QByteArray("hover") << false;
    QTest::newRow("drag with the filter") << QByteArray("own") << QByteArray("drag") << false;
    QTest::newRow("the filter, nothing declared") << QByteArray("own") << QByteArray("nothing") << false;
}

// In test builds a page that declares a reaction to a widget its form did
// not give the page's filter fails as it declares it.
void tst_watchedwidgets::declarations()
{
    QFETCH(QByteArray, filter);
    QFETCH(QByteArray, declared);
    QFETCH(bool, refused);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(caseVariable), QString::fromLatin1(filter + '/' + declared));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(work.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    const bool finished = child.waitForFinished(patience::ms());
    const QByteArray output = child.readAll();
    QVERIFY2(finished, output.constData());

    const QByteArray refusal = "watches QLabel \"target\", which its form did not give the event filter";
    if (refused) {
        QVERIFY2(child.exitStatus() == QProcess::CrashExit, output.constData());
        QVERIFY2(output.contains("[windows] ") && output.contains(refusal), output.constData());
    } else {
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QStringLiteral("exit code %1\n").arg(child.exitCode()) + QString::fromLocal8Bit(output)));
        QVERIFY2(!output.contains(refusal), output.constData());
    }
}

int main(int argc, char **argv)
{
    const QByteArray row = qgetenv(caseVariable);
    if (!row.isEmpty())
        return runCase(argc, argv, row);
    QCoreApplication app(argc, argv);
    tst_watchedwidgets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_watchedwidgets.moc"
