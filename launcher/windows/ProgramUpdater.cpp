#include "ProgramUpdater.h"

ProgramUpdater::ProgramUpdater(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("kestrel_updater"));
    setWindowFlags(Qt::FramelessWindowHint);
    resize(600, 650);
}
