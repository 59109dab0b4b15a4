#include "PlayerDesktop.h"

#include "NetworkManager.h"
#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace PlayerDesktop {

namespace {

bool open(platform::DesktopItem item, const QString &target)
{
    const platform::StartResult result = platform::openOnDesktop(item, target.toStdString());
    if (result.noUserRights)
        qDebug() << "[desktop] not opened: the rights of the user who asked for the elevation could not be had,"
                 << "error" << result.error;
    else if (!result.ok)
        qDebug() << "[desktop] not opened:" << target.left(256) << "error" << result.error;
    return result.ok;
}

} // namespace

bool openWebPage(const QUrl &url)
{
    // Links also come from server documents: a web address or nothing.
    if (!NetworkManager::isWebAddress(url)) {
        qDebug() << "[desktop] address refused:" << url.toString(QUrl::RemoveUserInfo).left(256);
        return false;
    }
    return open(platform::DesktopItem::WebPage, QString::fromLatin1(url.toEncoded()));
}

bool openFolder(const QString &folder)
{
    // The shell would run a file; the opener is handed the folder with a
    // separator at its end, so that a file put at the name after this
    // check is not run either.
    if (!QFileInfo(folder).isDir())
        return false;
    return open(platform::DesktopItem::Folder, QDir::toNativeSeparators(folder));
}

} // namespace PlayerDesktop
