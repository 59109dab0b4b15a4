/*
 * The start-up window. It animates a progress bar while the process-wide worker checks for an
 * update, then either opens the main window or offers the update. Its slots follow the worker's
 * signals, and they are connected only once the event loop runs. The update path runs as a chain:
 * the button queues the download, progress reports shrink the cover, finished starts a one-second
 * wait before the hand-over, and handedOver closes the window. m_downloading and m_handOver decide
 * which late reports still count, and any failure opens a retry box whose accept repeats the
 * check.
 */
#include "ProgramUpdater.h"

#include "FormKit.h"
#include "MessageTexts.h"
#include "QueuedCall.h"
#include "Thread.h"
#include "Ui_ProgramUpdater.h"
#include "WindowPlacement.h"
#include "WorkerThreads.h"
#include "currentwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

// Milliseconds between animation steps.
constexpr int animationInterval = 125;
// Milliseconds between a finished download and the hand-over.
constexpr int handOverDelay = 1000;

} // namespace

ProgramUpdater::ProgramUpdater(QWidget *parent) : QMainWindow(parent), MessageHost(7), ui(new Ui_ProgramUpdater)
{
    m_texts = {QStringLiteral("ЗАПУСКАЕМ ЛАУНЧЕР..."), QStringLiteral("ПРОВЕРЯЕМ ОБНОВЛЕНИЕ..."),
               QStringLiteral("СТАРТУЕМ..."),          QStringLiteral("ТРЕБУЕТСЯ ОБНОВЛЕНИЕ"),
               QStringLiteral("ЗАГРУЖАЕМ РЕСУРСЫ..."), QStringLiteral("ИНИЦИАЛИЗАЦИЯ СЕРВИСА"),
               QStringLiteral("СТАТУС ЗАГРУЗКИ")};

    FormKit::makeFrameless(this);
    ui->setupUi(this);
    // Every text the status label can show: the first six, plus the progress line for each value a
    // uint8_t report can carry, from 0 to 255, so that the font chosen fits all of them.
    QStringList shown(m_texts.cbegin(), m_texts.cbegin() + 6);
    for (int percent = 0; percent <= 255; ++percent)
        shown << progressText(percent);
    ui->fitStatusFont(shown);
    for (QWidget *widget : {static_cast<QWidget *>(ui->box), static_cast<QWidget *>(ui->pb_active),
                            static_cast<QWidget *>(ui->key_update), static_cast<QWidget *>(ui->text),
                            static_cast<QWidget *>(ui->key_close), static_cast<QWidget *>(ui->key_minimize),
                            static_cast<QWidget *>(ui->pb_unactive)})
        widget->installEventFilter(this);
    watchWidgets();

    ui->key_update->hide();
    setStatus(0);

    // The worker's thread is started on the first call.
    m_thread = WorkerThreads::instance<Thread>();
    // Only once main has shown and centred the window and runs the event loop.
    QTimer::singleShot(0, this, &ProgramUpdater::handlerDelayedInit);
}

ProgramUpdater::~ProgramUpdater()
{
    delete ui;
}

QWidget *ProgramUpdater::messageAnchor() const
{
    return ui->box;
}

void ProgramUpdater::handlerDelayedInit()
{
    connect(m_thread, &Thread::start_program, this, &ProgramUpdater::onStartProgram);
    connect(m_thread, &Thread::error_check, this, &ProgramUpdater::onErrorCheck);
    queued(m_thread, &Thread::toCheck);
}

QString ProgramUpdater::progressText(int percent) const
{
    // For 42 this gives "СТАТУС ЗАГРУЗКИ: 42%".
    return QStringLiteral("%1: %2%").arg(m_texts[6]).arg(percent);
}

void ProgramUpdater::setStatus(int index)
{
    ui->text->setText(m_texts[index]);
}

void ProgramUpdater::coverProgress(int percent)
{
    // The clamp keeps any report above 100 from giving a negative height: 255 covers nothing. At
    // 40%, 60 * 309 / 100 gives a cover 185 pixels high.
    percent = std::clamp(percent, 0, 100);
    // 3.09 pixels per percent, truncated.
    const int height = (100 - percent) * 309 / 100;
    // Only x and y are scaled; the width is used as it stands.
    ui->pb_unactive->setGeometry(FormKit::designScale(m_progressRect[0]), FormKit::designScale(m_progressRect[1]),
                                 static_cast<int>(m_progressRect[2]), height);
}

void ProgramUpdater::onStartProgram(bool update)
{
    // The first answer starts the animation. An answer during the animation only updates the
    // choice, which the last step reads.
    m_update = update;
    if (!m_animationTimer) {
        m_animationTimer = new QTimer(this);
        m_animationTimer->setInterval(animationInterval);
        connect(m_animationTimer, &QTimer::timeout, this, &ProgramUpdater::onAnimationTick);
        m_animationTimer->start();
    } else if (m_step > m_steps) {
        // A repeated check after the animation: its answer takes effect at once.
        finishStartup();
    }
}

void ProgramUpdater::onAnimationTick()
{
    // After the last step m_step stays above m_steps, so later ticks do nothing.
    if (m_step > m_steps)
        return;
    // If m_steps were 12, step 4 shows text 4, step 6 shows text 1, and step 12 finishes with the
    // bar at 100%.
    coverProgress(m_step * 100 / m_steps);
    if (m_step == m_steps / 2)
        setStatus(1);
    else if (m_step == m_steps)
        finishStartup();
    else if (m_step == m_steps / 3)
        setStatus(4);
    ++m_step;
}

void ProgramUpdater::finishStartup()
{
    setStatus(2);
    if (!m_update) {
        auto *window = new currentwindow();
        window->show();
        centerOnScreen(window);
        close();
        delete m_animationTimer;
        m_animationTimer = nullptr;
        return;
    }
    // The timer is stopped but kept, so that a repeated check, arriving with m_step past m_steps,
    // goes straight to finishStartup.
    m_animationTimer->stop();
    offerUpdate();
}

void ProgramUpdater::offerUpdate()
{
    // Each offer starts with no download and no hand-over under way.
    m_downloading = false;
    m_handOver = false;
    setStatus(3);
    ui->key_update->show();
    // Unique connections, because a retried check offers again: without them each signal would run
    // its slot once per offer.
    connect(m_thread, &Thread::progress, this, &ProgramUpdater::onUpdateProgress, Qt::UniqueConnection);
    connect(m_thread, &Thread::finished, this, &ProgramUpdater::onUpdateFinished, Qt::UniqueConnection);
    connect(m_thread, &Thread::error, this, &ProgramUpdater::onUpdateError, Qt::UniqueConnection);
    connect(m_thread, &Thread::handedOver, this, &ProgramUpdater::onHandedOver, Qt::UniqueConnection);
    connect(m_thread, &Thread::handOverFailed, this, &ProgramUpdater::onHandOverFailed, Qt::UniqueConnection);
}

void ProgramUpdater::watchWidgets()
{
    m_watched.press(ui->key_close, [this] { onClosePressed(); });
    m_watched.press(ui->key_minimize, [this] { showMinimized(); });
    m_watched.press(ui->key_update, [this] {
        // Set before queueing, so that the first progress report is not discarded.
        m_downloading = true;
        queued(m_thread, &Thread::toUpdate);
        ui->key_update->hide();
    });
    m_watched.hover(ui->key_update, [this](bool entered) {
        const auto designScale = [](float value, double factor = 1.0) { return FormKit::designScale(value, factor); };
        // Under the cursor the button grows by a tenth and shifts 8 pixels left.
        if (entered)
            ui->key_update->setGeometry(designScale(m_updateRect[0]) - 8, designScale(m_updateRect[1]),
                                        designScale(m_updateRect[2], 1.1), designScale(m_updateRect[3], 1.1));
        else
            ui->key_update->setGeometry(designScale(m_updateRect[0]), designScale(m_updateRect[1]),
                                        designScale(m_updateRect[2]), designScale(m_updateRect[3]));
    });
    for (QWidget *surface : {static_cast<QWidget *>(ui->box), static_cast<QWidget *>(ui->pb_active),
                             static_cast<QWidget *>(ui->text), static_cast<QWidget *>(ui->pb_unactive)})
        m_watched.drag(surface);
    m_watched.focusOnActivation(this);
}

void ProgramUpdater::onClosePressed()
{
    // Pressed during a download, close stops only the download: the worker is told to stop, the
    // button comes back, and the bar is uncovered. The window stays open.
    if (m_downloading) {
        m_downloading = false;
        queued(m_thread, &Thread::doStop);
        ui->key_update->show();
        setStatus(3);
        coverProgress(0);
        return;
    }
    // Otherwise, any pending or running hand-over is stopped before the window closes.
    if (m_startTimer)
        m_startTimer->stop();
    if (m_handOver)
        m_thread->cancelHandOver();
    close();
}

bool ProgramUpdater::eventFilter(QObject *watched, QEvent *event)
{
    // Its background drawn for the first time: the window is on the screen.
    if (!m_drawn && event->type() == QEvent::Paint && watched == ui->box) {
        m_drawn = true;
        qDebug() << "the start-up window is shown";
    }
    m_watched.filter(watched, event, m_pressPos, this);
    return QMainWindow::eventFilter(watched, event);
}

void ProgramUpdater::onUpdateProgress(uint8_t percent)
{
    // Reports already under way when the player stopped the download.
    if (!m_downloading)
        return;
    ui->text->setText(progressText(percent));
    coverProgress(percent);
}

void ProgramUpdater::onUpdateFinished()
{
    // A second finished report, or one that arrives after the player stopped, starts no second
    // hand-over.
    if (m_handOver || !m_downloading)
        return;
    m_handOver = true;
    m_downloading = false;
    // A repeating timer whose first timeout, in toStart, stops and releases it.
    m_startTimer = new QTimer(this);
    m_startTimer->setInterval(handOverDelay);
    connect(m_startTimer, &QTimer::timeout, this, &ProgramUpdater::toStart);
    m_startTimer->start();
    setStatus(5);
}

void ProgramUpdater::onUpdateError()
{
    // Once the hand-over has begun, failures arrive through onHandOverFailed.
    if (m_handOver)
        return;
    reportDownloadError();
}

void ProgramUpdater::reportDownloadError()
{
    qDebug() << "download error. we ask the user about the repetition";
    showConnectionError();
}

void ProgramUpdater::onErrorCheck()
{
    showConnectionError();
}

void ProgramUpdater::showConnectionError()
{
    // Accept repeats the check rather than the download. Its answer reaches onStartProgram with
    // the animation already over, which offers the update again.
    showMsg(MessageTexts::connectionFailure(
        0, {MessageTexts::noFileRights, MessageTexts::serverWorks, MessageTexts::unstableConnection},
        [this] { quitProgram(); }, [this] { retryCheck(); }));
}

void ProgramUpdater::retryCheck()
{
    queued(m_thread, &Thread::toCheck);
}

void ProgramUpdater::quitProgram()
{
    // Leaves the event loop, so that main stops the workers before exit.
    QCoreApplication::exit(0);
}

void ProgramUpdater::stopStartTimer()
{
    // Released with deleteLater, because this runs inside the timer's own timeout.
    m_startTimer->stop();
    m_startTimer->deleteLater();
    m_startTimer = nullptr;
}

void ProgramUpdater::toStart()
{
    // A timeout that arrives after the timer was released finds nothing and does nothing.
    if (!m_startTimer)
        return;
    stopStartTimer();
    queued(m_thread, &Thread::handOver);
}

void ProgramUpdater::onHandedOver()
{
    close();
}

void ProgramUpdater::onHandOverFailed()
{
    // Cleared so that a new finished report, or an error, is handled again once the player
    // retries.
    m_handOver = false;
    reportDownloadError();
}
