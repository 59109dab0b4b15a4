#pragma once

#include "MessageHost.h"
#include "WatchedWidgets.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>

class QTimer;
class Thread;
class Ui_ProgramUpdater;

// The launcher's first window: asks the self-update worker for the version
// check, plays the start-up animation and then opens the main window, or
// offers the update, has it downloaded and has the worker hand over to the
// self-update program.
class ProgramUpdater : public QMainWindow, public MessageHost
{
    Q_OBJECT

public:
    explicit ProgramUpdater(QWidget *parent = nullptr);
    ~ProgramUpdater() override;

    QWidget *messageAnchor() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void handlerDelayedInit();
    void toStart();

private:
    void onStartProgram(bool update);
    void onErrorCheck();
    void onUpdateProgress(uint8_t percent);
    void onUpdateFinished();
    void onUpdateError();
    void onAnimationTick();
    void onHandedOver();
    void onHandOverFailed();
    // What the window does with each widget its form watches.
    void watchWidgets();
    void onClosePressed();

    // The end of the animation, also for a repeated answer after it.
    void finishStartup();
    void offerUpdate();
    void reportDownloadError();
    void showConnectionError();
    void retryCheck();
    void quitProgram();
    void setStatus(int index);
    // The status line during the download; the worker's percentages run up to 255.
    QString progressText(int percent) const;
    // pb_unactive covering what is not loaded yet of `percent` (0 to 100).
    void coverProgress(int percent);
    void stopStartTimer();

    // The hand-over's delay after the download.
    QTimer *m_startTimer = nullptr;
    QTimer *m_animationTimer = nullptr;
    bool m_downloading = false;
    bool m_update = false;
    quint8 m_step = 0;
    quint8 m_steps = 43;
    std::array<QString, 7> m_texts;
    Ui_ProgramUpdater *ui;
    Thread *m_thread = nullptr;
    std::array<float, 4> m_progressRect{{130.3f, 0, 261, 309}};
    std::array<float, 4> m_updateRect{{180, 390, 131, 51}};
    QPoint m_pressPos;
    // The hand-over to the self-update program is scheduled or under way:
    // later finished and error reports of the worker are stale.
    bool m_handOver = false;
    // The window has been drawn (and said so in the log).
    bool m_drawn = false;
    WatchedWidgets m_watched{this};
};
