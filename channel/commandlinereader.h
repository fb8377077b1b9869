// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDLINEREADER_H
#define COMMANDLINEREADER_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// Cuts what a client of the command channel writes into lines, one command
// each, ended by a newline (a carriage return before it is dropped). A line is
// at most maximumBytes long and UTF-8 text without control characters; one that
// is not comes out as a fault, once, and is skipped to its end. Never holds
// more than maximumBytes of a line, whatever the client writes.
class CommandLineReader
{
public:
    static constexpr int maximumBytes = 128;

    struct Line
    {
        enum Fault { None, TooLong, NotText };
        Fault fault = None;
        QString text; // the command, when there is no fault
    };

    // Bytes as they came from the client, in any pieces.
    void append(const char *bytes, qsizetype size);
    // The next whole line, if one has come.
    std::optional<Line> take();

private:
    QByteArray pending; // of the line being read, at most maximumBytes
    QByteArray rest; // received and not yet cut into lines
    bool overlong = false; // the line being read is longer: skipped to its end
};

#endif
