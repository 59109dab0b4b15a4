#pragma once

#include <QMainWindow>

// Start-up window. Until its full form exists it stands in as an empty
// frameless window of its final size.
class ProgramUpdater : public QMainWindow
{
    Q_OBJECT

public:
    explicit ProgramUpdater(QWidget *parent = nullptr);
};
