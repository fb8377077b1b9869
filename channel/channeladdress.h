// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CHANNELADDRESS_H
#define CHANNELADDRESS_H

#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>

// Where this user's Tachyline listens for commands, and who may talk to it:
// this user alone. One half per system (channeladdress_posix.cpp, _win.cpp).
// Linux: a socket in the user's runtime folder ($XDG_RUNTIME_DIR), which must
// be his own and private; without one, in a folder of his own in the
// temporary folder (tachyline-UID), made private. Windows: a pipe named after
// the user's security identifier.
namespace ChannelAddress {

// The name to listen at or connect to (QLocalServer, QLocalSocket); empty,
// with why, when there is no private place for it. forServer: make the
// private folder when it is missing.
QString forThisUser(const QProcessEnvironment &environment, bool forServer, QString *why);
// Whether the process at the other end of this connection runs as this user
// (Linux: SO_PEERCRED; Windows: the client process's token).
bool peerIsThisUser(qintptr descriptor);
// The listening socket or pipe made this user's alone, where the system lets
// Qt leave it open to more; false, with why, when it cannot be.
bool restrictToThisUser(const QString &fullServerName, QString *why);

} // namespace ChannelAddress

#endif
