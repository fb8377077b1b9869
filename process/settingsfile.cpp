// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsfile.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QByteArray byteOrderMark("\xEF\xBB\xBF");

// UTF-8 (or plain ASCII) without control characters but tabs and line ends:
// what an editor writes, and not what a binary file holds.
bool isText(const QByteArray &bytes)
{
    for (const char c : bytes) {
        const auto u = uchar(c);
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f)
            return false;
    }
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}
} // namespace

SettingsFile::SettingsFile(const QString &path)
    : path(path)
{
}

bool SettingsFile::refuse(const QString &what, int line)
{
    why = (line > 0 ? QStringLiteral("%1:%2: ").arg(path).arg(line) : path + QStringLiteral(": ")) + what;
    return false;
}

bool SettingsFile::readBytes(QByteArray *bytes)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return refuse(QStringLiteral("no such file"));
    // A pipe or a device would be read for ever, or never answer.
    if (!info.isFile())
        return refuse(QStringLiteral("not a plain file"));
    QFile file;
    if (!open(&file))
        return false;
    *bytes = file.read(maximumSize + 1);
    if (bytes->size() > maximumSize)
        return refuse(QStringLiteral("larger than %1 KiB: not a settings file").arg(maximumSize / 1024));
    if (file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("cannot be read: ") + file.errorString());
    return true;
}

bool SettingsFile::read()
{
    list.clear();
    why.clear();
    QByteArray bytes;
    return readBytes(&bytes) && parse(bytes);
}

bool SettingsFile::parse(QByteArray bytes)
{
    list.clear();
    why.clear();
    if (bytes.startsWith(byteOrderMark)) // as Windows' Notepad may save it
        bytes.remove(0, byteOrderMark.size());
    if (!isText(bytes))
        return refuse(QStringLiteral("not a text file (settings are KEY = VALUE lines)"));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (!take(lines.at(i), i + 1))
            return false;
    }
    return true;
}

// A line's own text is never quoted back: it may be the admin password.
bool SettingsFile::take(const QString &line, int number)
{
    const QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return true;
    if (text.startsWith(QLatin1Char('['))) {
        if (text.compare(QLatin1String("[General]"), Qt::CaseInsensitive) == 0)
            return true;
        return refuse(QStringLiteral("a [section] heading: the settings have none, but [General]"), number);
    }
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return refuse(QStringLiteral("not KEY = VALUE (there is no = on this line)"), number);
    Entry entry;
    entry.key = text.left(equals).trimmed();
    entry.value = text.mid(equals + 1).trimmed();
    entry.line = number;
    if (entry.key.isEmpty())
        return refuse(QStringLiteral("not KEY = VALUE (there is no key before the =)"), number);
    for (const Entry &earlier : list) {
        if (earlier.key == entry.key)
            return refuse(QStringLiteral("%1: set already on line %2").arg(entry.key).arg(earlier.line), number);
    }
    entry.where = QStringLiteral("%1:%2: %3").arg(path).arg(number).arg(entry.key);
    list.append(entry);
    return true;
}
