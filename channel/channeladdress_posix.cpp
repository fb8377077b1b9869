// SPDX-License-Identifier: GPL-3.0-or-later
#include "channeladdress.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
const char socketName[] = "tachyline.socket";

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The user's own folder that nobody else may enter; not a link to one.
bool isPrivateFolder(const QString &folder, QString *why)
{
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        *why = QStringLiteral("%1: %2").arg(folder, systemError());
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        *why = QStringLiteral("%1 is not a folder of this user's that only he may open").arg(folder);
        return false;
    }
    return true;
}
} // namespace

QString ChannelAddress::forThisUser(const QProcessEnvironment &environment, bool forServer, QString *why)
{
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    QString folder = runtime;
    if (runtime.isEmpty()) {
        folder = QDir::tempPath() + QStringLiteral("/tachyline-%1").arg(::geteuid());
        if (forServer && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            *why = QStringLiteral("%1 cannot be made: %2").arg(folder, systemError());
            return QString();
        }
    }
    if (!isPrivateFolder(folder, why))
        return QString();
    return folder + QLatin1Char('/') + QLatin1String(socketName);
}

bool ChannelAddress::peerIsThisUser(qintptr descriptor)
{
#ifdef SO_PEERCRED
    struct ucred peer;
    socklen_t size = sizeof peer;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(descriptor), &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

bool ChannelAddress::restrictToThisUser(const QString &fullServerName, QString *why)
{
    // The folder is private already; the socket itself too, for a folder
    // that someone makes less so later.
    if (::chmod(QFile::encodeName(fullServerName).constData(), 0600) != 0) {
        *why = QStringLiteral("%1: %2").arg(fullServerName, systemError());
        return false;
    }
    return true;
}
