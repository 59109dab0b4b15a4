#pragma once

#include "GameManager.h"
#include "MessageHost.h"
#include "PageBase.h"

#include <QString>

#include <functional>

class Ui_setting;

// Page 3: the settings of the selected project. Every change goes straight
// into the shared settings store.
class setting : public PageBase, public MessageHost
{
    Q_OBJECT

public:
    // The folder choice: parent, caption and starting folder give the chosen
    // folder, empty when cancelled.
    using FolderDialog = std::function<QString(QWidget *, const QString &, const QString &)>;

    explicit setting(GameManager *gm, QWidget *parent = nullptr);
    ~setting() override;

    // Restyles the page for project game and shows its stored values;
    // for an index that is no project nothing changes.
    void setupDesign(qint8 game) override;
    // After every page change, with the new page number; acts for page 3.
    void onPageOpened(int page) override;

    QWidget *messageAnchor() const override;

    // Replaces the toolkit's folder dialog.
    void setFolderDialog(FolderDialog dialog) { m_folderDialog = std::move(dialog); }

signals:
    void openback();

protected:
    MessageHost *messageHost() override { return this; }

private:
    void buttonService();
    void watchWidgets();
    void openReportPage();
    void onTitleButton(int index);
    void toggleSwitch(int k);
    void storePassword(const QString &text);
    void selectMemory(int index);
    void changeGameFolder();
    void openGameFolder();
    void showSwitch(int k, qint8 value);
    // The selected project, or -1 when none is.
    int project() const;
    // The store's field that switch k edits.
    GameManager::Bytes &switchField(int k) const;
    void showFolderError(const QStringList &lines);
    void showPasswordError(const QString &words);

    Ui_setting *ui;
    GameManager *m_gameManager = nullptr;
    QString m_gamePath;
    FolderDialog m_folderDialog;
};
