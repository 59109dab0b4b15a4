// The Play menu: check, update and repair of the game folder.
#include "mainw.h"

#include "FormKit.h"
#include "GameManager.h"
#include "MessageTexts.h"
#include "PopupMenu.h"
#include "Project.h"
#include "QueuedCall.h"
#include "Ui_mainw.h"
#include "UpdateService.h"
#include "WorkerThreads.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

#include <cmath>
#include <limits>

// The update worker is a shared instance; its reports arrive here through queued signal
// connections.
void mainw::updateService()
{
    m_service = WorkerThreads::instance<UpdateService>();
    ui->stop->hide();
    const QList<QAction *> actions = ui->menu->actions();
    // Only the first two menu actions are wired, matching onMenuAction's two cases.
    for (int i = 0; i < actions.size() && i < 2; ++i)
        connect(actions[i], &QAction::triggered, this, [this, i](bool) { onMenuAction(i); });
    connect(m_service, &UpdateService::checkUpdateFinished, this, &mainw::onCheckFinished);
    connect(m_service, &UpdateService::stop, this, &mainw::onStopped);
    connect(m_service, &UpdateService::progress, this, &mainw::showProgress);
    connect(m_service, &UpdateService::namefile, this, &mainw::showFileName);
    connect(m_service, &UpdateService::error, this, &mainw::onServiceError);
    connect(m_service, &UpdateService::updateStateChanged, this, &mainw::onStateChanged);
}

void mainw::sendCheck(GamePreparation::Check check, qint8 game, const QString &gamePath)
{
    if (!Project::isValid(game))
        return;
    // Whether the check also cleans up depends on the check kind, the project and its safe-mode
    // setting; it is sent as 1 or 0.
    const qint8 cleanUp = GamePreparation::checkCleansUp(check, game, m_gameManager->m_config.safe_mode[game]) ? 1 : 0;
    queued(m_service, &UpdateService::doCheckUpdate, cleanUp, game, gamePath);
}

void mainw::onMenuAction(int index)
{
    const qint8 game = m_gameManager->game_id;
    if (!Project::isValid(game))
        return;
    // The lock is held while the worker is busy, so a second check is refused rather than queued.
    if (m_gameManager->m_lock) {
        showMsg(MessageTexts::refusal(game, QStringLiteral("Ошибка проверки файлов!"),
                                      {QStringLiteral("Вы уже запустили проверку;")}));
        return;
    }
    const QString gamePath = m_gameManager->m_config.game_path[game];
    if (index == 1) {
        // The answer acts on the project and folder asked about, whatever is selected by then.
        msgBox::Content repair;
        repair.game = static_cast<quint8>(game);
        repair.accept = MessageTexts::accept;
        repair.cancel = MessageTexts::close;
        repair.heading = QStringLiteral("Починить игру?");
        repair.subtitle = QStringLiteral("Произойдет:");
        repair.lines = QStringList{QStringLiteral("Сброс кастомных файлов;"), QStringLiteral("Сброс настроек игры;"),
                                   QStringLiteral("Установка прав в реестре;")};
        // The project and path are captured now, so a later change of selection cannot redirect
        // the repair.
        repair.onAccept = [this, game, gamePath] { repairGame(game, gamePath); };
        showMsg(std::move(repair));
        return;
    }
    // Index 0, or any index other than 1, runs a Play check; if the project is already verified
    // and nothing needs updating, the game starts.
    retryCheck(game, gamePath);
}

void mainw::retryCheck(qint8 game, const QString &gamePath)
{
    sendCheck(GamePreparation::Check::Play, game, gamePath);
}

void mainw::repairGame(qint8 game, const QString &gamePath)
{
    if (!Project::isValid(game))
        return;
    // The client settings are removed before the repair check is queued, so the check sees the
    // folder without them.
    GamePreparation::removeClientSettings(game);
    sendCheck(GamePreparation::Check::Repair, game, gamePath);
}

void mainw::onStateChanged(bool lock)
{
    // The shared lock is what onLogoPressed and onMenuAction read.
    m_gameManager->m_lock = lock;
    // The download step has no end signal of its own, and its reports may
    // stop short of 100 % or never come: its end is the end of its work.
    if (lock && m_downloadStep == DownloadStep::Scheduled) {
        // For example, a check that finds an update sets Scheduled. The worker's next lock makes
        // it Running, and the unlock after that ends it through showDownloaded.
        m_downloadStep = DownloadStep::Running;
    } else if (!lock && m_downloadStep == DownloadStep::Running) {
        m_downloadStep = DownloadStep::None;
        showDownloaded(m_downloadGame);
    }
}

void mainw::showFileName(const QString &name, qint8 game)
{
    // File names from another project's work are dropped.
    if (game == m_gameManager->game_id)
        ui->namefile->setText(name);
}

void mainw::setProgressWidth(int width)
{
    // Widths outside 0 to progressWidth are clamped, so a bad percentage cannot overdraw the bar.
    ui->progress_active->setGeometry(Ui_mainw::progressX, Ui_mainw::progressY,
                                     qBound(0, width, Ui_mainw::progressWidth), Ui_mainw::progressHeight);
}

void mainw::showVerified()
{
    ui->menu->actions().first()->setText(QStringLiteral("Запустить игру"));
    ui->game_status->setText(QStringLiteral("Игра готова!"));
    setProgressWidth(Ui_mainw::progressWidth);
}

void mainw::showNotVerified()
{
    ui->menu->actions().first()->setText(QStringLiteral("Проверить игру"));
    ui->game_status->setText(QStringLiteral("Требуется проверка!"));
    setProgressWidth(0);
}

void mainw::onCheckFinished(bool isUpdateExists, qint8 game)
{
    if (game != m_gameManager->game_id || !Project::isValid(game))
        return;
    if (isUpdateExists) {
        UpdateService *service = m_service;
        const auto project = static_cast<uint8_t>(game);
        // The zero-delay timer, with the service as its context, runs doUpdate in the worker's
        // thread. The step is marked Scheduled until onStateChanged sees it start.
        QTimer::singleShot(0, service, [service, project] { service->doUpdate(project); });
        m_downloadStep = DownloadStep::Scheduled;
        m_downloadGame = game;
        ui->stop->show();
        return;
    }
    showVerified();
    ui->stop->hide();
    // A first clean check only marks the folder verified. A clean check of a folder already
    // verified goes on to start the game.
    const bool verifiedBefore = m_gameManager->m_config.checked[game] != 0;
    m_gameManager->m_config.checked[game] = 1;
    if (verifiedBefore)
        StartGame();
}

void mainw::showProgress(bool download, qlonglong current, qlonglong total, qint8 game)
{
    // No size to measure against: nothing to show.
    if (total <= 0 || game != m_gameManager->game_id)
        return;
    // current is clamped so that current * 100 cannot overflow. For example, 512 of 1024 bytes
    // gives 50.
    const qint64 limit = std::numeric_limits<qint64>::max() / 100;
    const qint64 percent = qBound<qint64>(-limit, current, limit) * 100 / total;
    // Reaching 100 % ends a download. On a check it means the check is done and a download is
    // about to begin.
    if (percent == 100) {
        if (download) {
            showDownloaded(game);
            return;
        }
        setProgressWidth(Ui_mainw::progressWidth);
        ui->game_status->setText(QStringLiteral("Инициализация загрузки!"));
        ui->namefile->clear();
        resetSpeed();
        return;
    }

    const qint64 now = m_clock();
    // The text refreshes at most once per clock second, and never when the clock goes back. After
    // resetSpeed, m_lastTime is 0, so the next report shows.
    if (now <= m_lastTime)
        return;
    // The server's sizes may disagree with what arrived: the figures shown stay within 0 to 100 %.
    const int shownPercent = static_cast<int>(qBound<qint64>(0, percent, 100));
    // This is bytes per second since the last refresh, with integer division. For example, 3145728
    // bytes over 2 seconds gives 1572864, shown as "1.50 MB".
    m_speed = static_cast<double>((current - m_lastBytes) / (now - m_lastTime));
    ui->game_status->setText(QStringLiteral("%1 %2% (%3/s *остаток: %4)")
                                 .arg(download ? QStringLiteral("Загрузка:") : QStringLiteral("Проверка файлов:"))
                                 .arg(shownPercent)
                                 .arg(formatSize(m_speed), formatSize(static_cast<double>(total - current))));
    // The bar is 2.5 base pixels per percent before design scaling, so 40 % gives 100.
    setProgressWidth(FormKit::designScale(std::trunc(2.5 * shownPercent)));
    m_lastTime = now;
    m_lastBytes = current;
}

void mainw::showDownloaded(qint8 game)
{
    // The verified mark is set even for a project not shown, so it is ready when that project is
    // opened.
    if (Project::isValid(game))
        m_gameManager->m_config.checked[game] = 1;
    resetSpeed();
    if (game != m_gameManager->game_id)
        return;
    showVerified();
    ui->stop->hide();
    ui->namefile->clear();
}

void mainw::resetSpeed()
{
    // Zeroing these means the next progress report measures from scratch.
    m_lastTime = 0;
    m_lastBytes = 0;
    m_speed = 0;
}

void mainw::onStopped()
{
    // Any stop ends a download step; the stored checked flag is left as it was.
    m_downloadStep = DownloadStep::None;
    showNotVerified();
    ui->stop->hide();
    ui->namefile->clear();
}

void mainw::onServiceError(qint8 game)
{
    // The step ended; a failure of a project not shown is not told on this one.
    m_downloadStep = DownloadStep::None;
    if (game != m_gameManager->game_id)
        return;
    // The page as after a stop; the checked mark and counters stay as they are.
    onStopped();
    // The retry uses the failed project's own path, or an empty one when the index names no
    // project.
    const QString gamePath = Project::isValid(game) ? m_gameManager->m_config.game_path[game] : QString();
    showMsg(MessageTexts::connectionFailure(
        static_cast<quint8>(Project::clamped(game)),
        {MessageTexts::unstableConnection, MessageTexts::serverWorks, MessageTexts::noFileRights}, {},
        [this, game, gamePath] { retryCheck(game, gamePath); }));
}
