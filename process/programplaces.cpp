// SPDX-License-Identifier: GPL-3.0-or-later
#include "programplaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

ProgramPlaces ProgramPlaces::ofThisProgram(const char *argv0)
{
    // Named as the settings' folder is named, before any application object.
    QCoreApplication::setApplicationName(QStringLiteral("tachyline"));
    ProgramPlaces places;
    places.programDirectory = directoryOfThisProgram(argv0);
    places.configDirectory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return places;
}

QString ProgramPlaces::shownConfigDirectory() const
{
    if (configDirectory.isEmpty())
        return QStringLiteral("the user's configuration folder");
    const QString home = QDir::homePath();
    QString shown = QDir::cleanPath(configDirectory);
    if (shown.startsWith(home + QLatin1Char('/')) && home != QLatin1String("/"))
        shown = QStringLiteral("~") + shown.mid(home.size());
    return QDir::toNativeSeparators(shown + QLatin1Char('/'));
}
