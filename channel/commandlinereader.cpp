// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandlinereader.h"

namespace {
// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int more = 0;
        unsigned lowest = 0;
        unsigned code = 0;
        if ((lead & 0xe0) == 0xc0) {
            more = 1, lowest = 0x80, code = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            more = 2, lowest = 0x800, code = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            more = 3, lowest = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3f);
        }
        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }
    return true;
}

// Valid UTF-8 and no control characters: a command is words.
std::optional<QString> textOf(const QByteArray &bytes)
{
    if (!isUtf8(bytes))
        return std::nullopt;
    // With its size: Qt 5 would stop at a zero byte.
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            return std::nullopt;
    }
    return text;
}
} // namespace

void CommandLineReader::append(const char *bytes, qsizetype size)
{
    rest.append(bytes, int(size));
}

std::optional<CommandLineReader::Line> CommandLineReader::take()
{
    while (!rest.isEmpty()) {
        const int end = rest.indexOf('\n');
        const int length = end < 0 ? rest.size() : end;
        // Only as much of the line as may be kept: the remainder of a long one is dropped as it comes.
        if (!overlong) {
            const int room = maximumBytes + 1 - pending.size(); // one over the limit tells a long line
            pending.append(rest.constData(), qMin(length, room));
            overlong = pending.size() > maximumBytes;
        }
        rest.remove(0, end < 0 ? length : length + 1);
        if (end < 0)
            return std::nullopt;

        Line line;
        if (overlong && !(pending.size() == maximumBytes + 1 && pending.endsWith('\r'))) {
            line.fault = Line::TooLong;
        } else {
            if (pending.endsWith('\r'))
                pending.chop(1);
            const std::optional<QString> text = textOf(pending);
            if (text)
                line.text = *text;
            else
                line.fault = Line::NotText;
        }
        pending.clear();
        overlong = false;
        return line;
    }
    return std::nullopt;
}
