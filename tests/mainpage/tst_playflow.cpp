#include <QtTest>
class tst_playflow : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(tst_playflow)
#include "tst_playflow.moc"
