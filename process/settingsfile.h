// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

#include <QList>
#include <QString>

class QFile;

// The settings file as the driver wrote it: "key = value" lines, blank lines,
// comment lines that start with ; or #, and at most a [General] heading (as
// ini files often have). A value is everything after the first =, without the
// spaces around it, exactly as written: nothing in it is a comment, a list or
// an escape. Read whole and checked: anything else is refused with the line
// that holds it, never skipped.
class SettingsFile
{
public:
    // Larger than any settings file; a file this large is something else.
    static constexpr qint64 maximumSize = qint64(64) * 1024;

    struct Entry
    {
        QString key;
        QString value;
        int line = 0;
        // Where it came from, for a refusal: "FILE:LINE: key".
        QString where;
    };

    explicit SettingsFile(const QString &path);

    // False with refusal() when the file cannot be read or a line is not a setting.
    bool read();
    // The same for the file's bytes, already read: its path names it in a refusal.
    bool parse(QByteArray bytes);
    const QList<Entry> &entries() const { return list; }
    // "FILE: why" or "FILE:LINE: why".
    QString refusal() const { return why; }

private:
    bool readBytes(QByteArray *bytes);
    // Opens the file to read it (settingsfile_posix.cpp, _win.cpp); false with
    // the refusal when it cannot be, or is no longer a plain file.
    bool open(QFile *file);
    bool take(const QString &line, int number);
    bool refuse(const QString &what, int line = 0);

    QString path;
    QList<Entry> list;
    QString why;
};

#endif
