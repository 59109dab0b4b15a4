/*
 * Builds the main window: the settings store, the four pages, the shared ping and factor workers,
 * and the stack that shows one page at a time. Every page change goes through selectPage into the
 * stack, whose currentChanged signal runs onPageChanged directly. onPageChanged remembers the page
 * being left, dismisses message boxes that are no longer relevant, resizes the window and queues
 * work to the workers for the new page. Escape moves between pages. Closing deletes the store only
 * after every worker connection to the pages and this window has been cut.
 */
#include "currentwindow.h"

#include "FactorThread.h"
#include "FormKit.h"
#include "GameManager.h"
#include "Page.h"
#include "PageBase.h"
#include "PingThread.h"
#include "ProjectInfo.h"
#include "ProjectLook.h"
#include "QueuedCall.h"
#include "ServerInfo.h"
#include "ShopInfo.h"
#include "WorkerThreads.h"
#include "donate.h"
#include "gselect.h"
#include "mainw.h"
#include "setting.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QStackedWidget>

#include <vector>

currentwindow::currentwindow(QWidget *parent) : QMainWindow(parent)
{
    FormKit::makeFrameless(this);
    // Creates the store before the pages, because each page receives this pointer; closeEvent
    // deletes it and nulls the member, which the slots check.
    m_gameManager = new GameManager();

    // Each page is stored at its Page index, and the stack is filled in array order, so stack
    // indices equal the Page constants.
    m_pages[Page::Shop] = m_donate = new donate(m_gameManager);
    m_pages[Page::Selection] = m_gselect = new gselect(m_gameManager);
    m_pages[Page::Main] = m_mainw = new mainw(m_gameManager);
    m_pages[Page::Settings] = m_setting = new setting(m_gameManager);
    connectPages();

    m_ping = WorkerThreads::instance<PingThread>();
    m_factor = WorkerThreads::instance<FactorThread>();
    connectWorkers();

    m_stack = new QStackedWidget();
    for (PageBase *page : m_pages)
        m_stack->addWidget(page);
    setCentralWidget(m_stack);
    // The direct connection runs onPageChanged inside setCurrentIndex, so the page state is up to
    // date when selectPage returns.
    connect(m_stack, &QStackedWidget::currentChanged, this, &currentwindow::onPageChanged, Qt::DirectConnection);
    // Opens on the main page when the store already names a project, and on game selection
    // otherwise.
    selectPage(m_gameManager->game_id != Project::none ? Page::Main : Page::Selection);
}

void currentwindow::connectPages()
{
    // Writes the chosen project into the store before switching, so onPageChanged for Main reads
    // the new game_id.
    connect(m_gselect, &gselect::selectGame, m_gselect, [this](int8_t game) {
        m_gameManager->game_id = game;
        selectPage(Page::Main);
    });
    connect(m_mainw, &mainw::selectserver, m_mainw, [this](const QString &name) { m_donate->setServerName(name); });
    connect(m_mainw, &mainw::openshop, m_mainw, [this] { selectPage(Page::Shop); });
    connect(m_mainw, &mainw::opengselect, m_mainw, [this] { selectPage(Page::Selection); });
    connect(m_mainw, &mainw::usetting, m_mainw, [this] { selectPage(Page::Settings); });
    connect(m_donate, &donate::openmain, m_donate, [this] { selectPage(Page::Main); });
    connect(m_donate, &donate::usetting, m_donate, [this] { selectPage(Page::Settings); });
    // Returns to m_lastPage, which onPageChanged never sets to Settings, so leaving settings goes
    // back to the page that opened it.
    connect(m_setting, &setting::openback, m_setting, [this] { selectPage(m_lastPage); });
    for (PageBase *page : m_pages) {
        // Uses the page as the context object, so these connections end when that page is
        // destroyed.
        connect(page, &PageBase::uminimize, page, [this] { showMinimized(); });
        connect(page, &PageBase::uclose, page, [this] { close(); });
    }
}

void currentwindow::connectWorkers()
{
    // Results carry their project: one for a project no longer selected is
    // stale, and none is used once the settings store is gone.
    const auto current = [this](qint8 game) { return m_gameManager && game == m_gameManager->game_id; };
    connect(m_ping, &PingThread::finished, this, [this, current](const QJsonArray &array, qint8 game) {
        if (current(game))
            m_mainw->showServers(array);
    });
    connect(m_ping, &PingThread::finishedall, this, [this](const ProjectInfo &info) {
        if (m_gameManager)
            m_gselect->showOnline(info);
    });
    connect(m_factor, &FactorThread::finished, this, [this, current](const ServerInfo &info, qint8 game) {
        if (!current(game))
            return;
        m_mainw->showBonusFactor(info);
        m_donate->showBonusFactor(info);
    });
    connect(m_factor, &FactorThread::finished_shop, this, [this, current](const ShopInfo &info, qint8 game) {
        if (current(game))
            m_donate->showShopInfo(info);
    });
}

void currentwindow::selectPage(int page)
{
    if (Page::isValid(page))
        m_stack->setCurrentIndex(page);
}

QSize currentwindow::mainPageSize(qint8 game) const
{
    // Uses the Kestrel look's design size for an invalid project, then scales width and height
    // separately.
    const QSize design = ProjectLook::of(Project::isValid(game) ? int(game) : int(Project::Kestrel)).designSize;
    return QSize(FormKit::designScale(design.width()), FormKit::designScale(design.height()));
}

void currentwindow::onPageChanged(int page)
{
    if (!m_gameManager)
        return;
    // Remembers the page being left unless it is Settings; for example, Main then Settings then
    // back returns to Main.
    const qint8 previous = m_gameManager->m_page;
    if (previous != Page::Settings)
        m_lastPage = previous;
    m_gameManager->m_page = static_cast<qint8>(page);

    // A box asked about a page or project that is no longer shown: answered
    // later, it would act on what is shown then. It goes unanswered.
    const qint8 game = m_gameManager->game_id;
    const bool otherProject = game != m_shownGame;
    m_shownGame = game;
    // Dismisses every other page's box; the page now shown keeps its box only if the project has
    // not changed.
    for (int other = 0; other < Page::count; ++other) {
        auto *host = dynamic_cast<MessageHost *>(m_pages[other]);
        if (host && (other != page || otherProject))
            host->dismissMessage();
    }

    switch (page) {
    case Page::Main:
        // Restyles each page for the current project before the window takes the main page's size.
        for (PageBase *each : m_pages)
            each->setupDesign(game);
        resize(mainPageSize(game));
        // Queues the work to the worker threads instead of running it here; Selection, Shop and
        // Settings each stop ping updates first.
        queued(m_ping, &PingThread::toUpdate, game);
        queued(m_factor, &FactorThread::toUpdateXSetting, game);
        break;
    case Page::Selection:
        queued(m_ping, &PingThread::toStop);
        // Uses a fixed Selection size that does not depend on the project, unlike Main's.
        resize(selectionPageSize);
        queued(m_ping, &PingThread::toAllOnline);
        break;
    case Page::Shop:
        queued(m_ping, &PingThread::toStop);
        queued(m_factor, &FactorThread::toUpdateShop, game);
        queued(m_factor, &FactorThread::toUpdateXSetting, game);
        break;
    case Page::Settings:
        queued(m_ping, &PingThread::toStop);
        break;
    default:
        break;
    }

    // Tells every page which page opened, after the work for that page is queued.
    for (PageBase *each : m_pages)
        each->onPageOpened(page);
}

void currentwindow::keyPressEvent(QKeyEvent *event)
{
    // Ignores Escape while the store is locked or after it is gone.
    if (event->key() != Qt::Key_Escape || !m_gameManager || m_gameManager->m_lock)
        return;
    const qint8 page = m_gameManager->m_page;
    // Escape goes from Shop, Main or Settings to selection, and from selection back to Main only
    // when a project is set.
    if (page == Page::Shop || page == Page::Main || page == Page::Settings)
        selectPage(Page::Selection);
    else if (page == Page::Selection && m_gameManager->game_id != Project::none)
        selectPage(Page::Main);
}

void currentwindow::closeEvent(QCloseEvent *event)
{
    // Runs the teardown only while the store exists, so a second close event skips it.
    if (m_gameManager) {
        // Their callbacks read the store, and an open box would keep the
        // process running with no window behind it.
        MessageHost::dismissAll();
        queued(m_ping, &PingThread::toDelete);
        // Nothing that a worker reports later may reach the pages, which
        // share the store that goes now; reports already queued are dropped.
        std::vector<QObject *> receivers(m_pages.begin(), m_pages.end());
        receivers.push_back(this);
        for (QObject *worker : WorkerThreads::workers()) {
            for (QObject *receiver : receivers)
                worker->disconnect(receiver);
        }
        for (QObject *receiver : receivers)
            QCoreApplication::removePostedEvents(receiver, QEvent::MetaCall);
        // Deletes the store last, once no worker result can reach a page or this window.
        delete m_gameManager;
        m_gameManager = nullptr;
    }
    event->accept();
}
