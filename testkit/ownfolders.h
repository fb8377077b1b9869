// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef OWNFOLDERS_H
#define OWNFOLDERS_H

#include <QProcessEnvironment>
#include <QTemporaryDir>

// What a program started by a test, a benchmark or the demo reads and makes
// in places of its own, whatever the user running them has in his: no
// settings file (the defaults, which the caller expects), and a private
// runtime folder for its command channel, beside no developer's own
// Tachyline. Removed with the object.
class OwnFolders
{
public:
    // The environment with both, over the user's own.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    QString settingsFolder() const { return settings.path(); }
    QString runtimeFolder() const { return runtime.path(); }

private:
    QTemporaryDir settings;
    QTemporaryDir runtime; // private, as a user's runtime folder is
};

#endif
