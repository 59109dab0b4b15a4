/*
 * Runs the settings page of the selected project: on/off switches, the account password, the
 * memory choice and the game folder. All of them are read from and written straight into the game
 * manager's config, one slot per project. The constructor wires buttons, menu actions and the
 * password box to handlers, then sets up hover, press and drag watchers. setupDesign repaints
 * captions, images and current values for a project, and onPageOpened reloads the password. Each
 * handler asks project() first and does nothing while the game id is no valid project.
 */
#include "setting.h"

#include "FieldValidator.h"
#include "FormKit.h"
#include "GamePath.h"
#include "GameStart.h"
#include "HostSettings.h"
#include "MessageTexts.h"
#include "Page.h"
#include "PlayerDesktop.h"
#include "ProjectLook.h"
#include "Resources.h"
#include "Ui_setting.h"

#include <QAction>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

namespace {

// The enabled icon marks the current memory choice in the menu.
QIcon menuIcon(bool enabled)
{
    return QIcon(enabled ? QStringLiteral(":/mainwindow/recource/mainwindow/img/menu_enable.png")
                         : QStringLiteral(":/mainwindow/recource/mainwindow/img/menu_disable.png"));
}

// The words for a password that the store or the game's start cannot take;
// empty when both can.
QString passwordRefusal(const QString &password)
{
    // The scrambler keeps one byte per character; TAB separates the stored ones.
    for (const QChar c : password) {
        // Example: "abc" passes, while a tab or a Cyrillic letter (above 0xFF) gets refused.
        if (c == QLatin1Char('\t') || c.unicode() > 0xFF)
            return QStringLiteral("Пароль: без табуляции и символов вне Latin-1");
    }
    // The game-start rule is checked only after the store's own rule.
    if (GameStart::passwordRefused(password))
        return QStringLiteral("Недопустимые символы в пароле;");
    return QString();
}

QString defaultFolderDialog(QWidget *parent, const QString &caption, const QString &start)
{
    // DontResolveSymlinks means a chosen link comes back as picked, not as its target.
    return QFileDialog::getExistingDirectory(parent, caption, start,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

} // namespace

setting::setting(GameManager *gm, QWidget *parent)
    : PageBase(parent), ui(new Ui_setting), m_folderDialog(&defaultFolderDialog)
{
    ui->setupUi(this);
    // The game manager is set before the handlers are wired, and every one of them reads it.
    m_gameManager = gm;
    buttonService();
    watchWidgets();
}

setting::~setting()
{
    delete ui;
}

QWidget *setting::messageAnchor() const
{
    return ui->box;
}

// Project::none is the value each handler tests before it touches the config.
int setting::project() const
{
    const int g = m_gameManager->game_id;
    return Project::isValid(g) ? g : Project::none;
}

GameManager::Bytes &setting::switchField(int k) const
{
    // Through a member pointer in GameSwitches::table, each switch k names one per-project field
    // of the config. Callers index the result by project.
    return m_gameManager->m_config.*GameSwitches::table[k].field;
}

void setting::buttonService()
{
    // Title button 1 closes the page and title button 0 minimizes it.
    for (int i = 0; i < 2; ++i)
        connect(ui->context[i], &QPushButton::pressed, this, [this, i] { onTitleButton(i); });
    for (int k = 0; k < Ui_setting::switches; ++k)
        connect(ui->button[k], &QPushButton::pressed, this, [this, k] { toggleSwitch(k); });
    // The validator applies the same rules to typed input. When input is rejected, its last
    // refusal is shown under the box.
    auto *passwordRules = new FieldValidator(&passwordRefusal, ui->passwd_box);
    ui->passwd_box->setValidator(passwordRules);
    // Each accepted change is stored at once, with no separate save step.
    connect(ui->passwd_box, &QLineEdit::textChanged, this, &setting::storePassword);
    connect(ui->passwd_box, &QLineEdit::inputRejected, this,
            [this, passwordRules] { showPasswordError(passwordRules->lastRefusal()); });
    const QList<QAction *> actions = ui->memory_menu->actions();
    // An action's position in the menu is its memory index, and it also indexes m_memory for the
    // text.
    for (int i = 0; i < actions.size(); ++i)
        connect(actions[i], &QAction::triggered, this, [this, i] { selectMemory(i); });
    connect(ui->path_edit, &QPushButton::pressed, this, &setting::changeGameFolder);
    connect(ui->path_box, &QPushButton::pressed, this, &setting::openGameFolder);
}

// Any nonzero value shows the enable image.
void setting::showSwitch(int k, qint8 value)
{
    ui->button[k]->setStyleSheet(
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/icon_%1.png")
                                   .arg(value != 0 ? QLatin1String("enable") : QLatin1String("disable"))));
}

void setting::setupDesign(qint8 game)
{
    if (!Project::isValid(game))
        return;
    for (int k = 0; k < Ui_setting::switches; ++k) {
        ui->text[k]->setText(Ui_setting::switchCaption(k, game));
        ui->text[k]->setToolTip(Ui_setting::switchToolTip(k, game));
    }

    FormKit::setPageBackground(ui->box, game);
    const ProjectLook &look = ProjectLook::of(game);
    ui->ped->setStyleSheet(Resources::borderImage(Resources::mainImages + QLatin1String(look.ped), QLatin1String()));
    ui->ped->setGeometry(look.pedRect);

    // brookLook chooses the field image shared by the path, password and memory boxes.
    const QString field =
        Resources::borderImage(Resources::mainImages + (look.brookLook ? QStringLiteral("server_main_brook.png")
                                                                       : QStringLiteral("7.server_main.png")));
    ui->path_box->setStyleSheet(
        QStringLiteral("QPushButton:hover { %1 color: lightblue } QPushButton { %1 color: white; }").arg(field));
    ui->passwd_box->setStyleSheet(QStringLiteral("%1 color: white").arg(field));
    ui->memory_box->setStyleSheet(QStringLiteral("%1 color: white;").arg(field));
    ui->memory_menu->setStyleSheet(FormKit::menuStyle(game));

    // The switch images, memory icons and memory text all follow the stored values of this
    // project.
    for (int k = 0; k < Ui_setting::switches; ++k)
        showSwitch(k, switchField(k)[game]);
    const int memory = m_gameManager->m_config.game_memory[game];
    const QList<QAction *> actions = ui->memory_menu->actions();
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setIcon(menuIcon(i == memory));
    ui->memory_box->setText(QStringLiteral("%1").arg(m_gameManager->m_memory[memory]));
    ui->path_box->setText(m_gameManager->m_config.game_path[game]);
}

void setting::onPageOpened(int page)
{
    // This runs only for the Settings page with a valid project. setText also emits textChanged,
    // so storePassword runs on the reloaded value.
    if (page != Page::Settings || project() == Project::none)
        return;
    ui->passwd_box->setText(m_gameManager->m_config.account_password[project()]);
    ui->passwd_error->hide();
}

void setting::onTitleButton(int index)
{
    if (index == 1)
        emit uclose();
    else
        emit uminimize();
}

void setting::toggleSwitch(int k)
{
    const int g = project();
    if (g == Project::none)
        return;
    qint8 &value = switchField(k)[g];
    // A value of 0 becomes 1, and any other value becomes 0.
    value = value == 0 ? 1 : 0;
    showSwitch(k, value);
}

void setting::storePassword(const QString &text)
{
    const int g = project();
    if (g == Project::none)
        return;
    // The box refuses such input as it is typed; a text set in code that
    // holds one is not stored either.
    const QString refusal = passwordRefusal(text);
    if (!refusal.isEmpty()) {
        showPasswordError(refusal);
        return;
    }
    ui->passwd_error->hide();
    m_gameManager->m_config.account_password[g] = text;
}

void setting::showPasswordError(const QString &words)
{
    ui->passwd_error->setText(words);
    ui->passwd_error->show();
}

void setting::selectMemory(int index)
{
    const int g = project();
    if (g == Project::none)
        return;
    qint8 &memory = m_gameManager->m_config.game_memory[g];
    // Choosing the current entry changes nothing. Example: going from memory 1 to index 3 gives
    // action 1 the disabled icon and action 3 the enabled one, and the text comes from
    // m_memory[3].
    if (index == memory)
        return;
    const QList<QAction *> actions = ui->memory_menu->actions();
    // The old icon is reset only when the stored index lies inside the menu.
    if (memory >= 0 && memory < actions.size())
        actions[memory]->setIcon(menuIcon(false));
    memory = static_cast<qint8>(index);
    actions[index]->setIcon(menuIcon(true));
    ui->memory_box->setText(QStringLiteral("%1").arg(m_gameManager->m_memory[index]));
}

void setting::showFolderError(const QStringList &lines)
{
    showMsg(MessageTexts::refusal(project(), QStringLiteral("Ошибка при смене каталога!"), lines));
}

void setting::changeGameFolder()
{
    const int g = project();
    if (g == Project::none)
        return;
    // The folder cannot change while a game check holds the lock.
    if (m_gameManager->m_lock) {
        showFolderError({QStringLiteral("Запущена проверка игры;")});
        return;
    }
    QString &gamePath = m_gameManager->m_config.game_path[g];
    // The dialog opens at the full form of the current path. Cancelling gives an empty text, which
    // changes nothing.
    m_gamePath = m_folderDialog(this, tr("Вам необходимо выбрать папку с игрой"), GamePath::full(gamePath));
    if (m_gamePath.isEmpty())
        return;

    // An empty result is treated as a folder that lies outside the root or has no folder of its
    // own.
    const QString relative = GamePath::fromFolder(m_gamePath);
    if (relative.isEmpty()) {
        showFolderError(
            {QStringLiteral("Выбранный каталог не в корневой;"), QStringLiteral("Сборка не имеет своего каталога;")});
        return;
    }
    // A path refused by fitsStoredList is reported as one that contains a comma.
    if (!GameManager::fitsStoredList(relative)) {
        showFolderError({QStringLiteral("Путь к каталогу содержит запятую;")});
        return;
    }
    // An unchanged path keeps the project's checked flag.
    if (relative == gamePath)
        return;
    gamePath = relative;
    // A new folder clears the project's checked flag.
    m_gameManager->m_config.checked[g] = 0;
    ui->path_box->setText(gamePath);
}

void setting::openGameFolder()
{
    const int g = project();
    if (g == Project::none)
        return;
    const QString folder = GamePath::full(m_gameManager->m_config.game_path[g]);
    // An empty full path opens nothing.
    if (!folder.isEmpty())
        PlayerDesktop::openFolder(folder);
}

void setting::openReportPage()
{
    const HostSettings &settings = HostSettings::get();
    // The report page is the content host's http base with "/red" appended.
    PlayerDesktop::openWebPage(
        QUrl(settings.base(HostSettings::Host::Content, HostSettings::Scheme::Http) + QStringLiteral("/red")));
}

void setting::watchWidgets()
{
    // Each switch button shrinks to 33x22 while hovered and returns to 37x25 when the mouse
    // leaves.
    for (QPushButton *button : ui->button)
        watchHover(button, [button](bool entered) { button->resize(entered ? QSize(33, 22) : QSize(37, 25)); });
    watchPress(ui->back, [this] { emit openback(); });
    watchPress(ui->report, [this] { openReportPage(); });
    // Dragging the box or the ped moves the page.
    watchDrag(ui->box);
    watchDrag(ui->ped);
    focusOnActivation();
}
