// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the settings file opened by name (it was looked at just before).
#include "settingsfile.h"

#include <QFile>

bool SettingsFile::open(QFile *file)
{
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot be read: ") + file->errorString());
    return true;
}
