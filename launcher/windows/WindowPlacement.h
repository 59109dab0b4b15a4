#pragma once

class QWidget;

// Centres a top-level window on the available area of the screen that holds
// its top-centre point; the primary screen when no screen does.
void centerOnScreen(QWidget *window);
