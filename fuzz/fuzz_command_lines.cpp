// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a command client writes them, in arbitrary pieces: cut
// into lines within the limits, each line that is text carried out by a cruise
// core in the game, never a crash. Every newline ends exactly one line; no
// line is longer than the limit or holds a newline or a control character;
// the block stays sound (engaged only above the floor, off without a target).
#include "fuzzsupport.h"

#include "block/sharedcruiseblock.h"
#include "channel/commandlinereader.h"
#include "cruise/cruisecommand.h"
#include "cruise/cruisecontrol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
void check(bool sound)
{
    if (!sound)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    alignas(4) unsigned char block[cruiseBlockSize] = {};
    CruiseControl cruise(block);
    cruise.report({ true, true });
    cruise.playerJoined(1, 0);
    cruise.telemetry(1, 22.0f, 0.0f, 0.0f);

    FuzzInput input(data, size);
    CommandLineReader reader;
    size_t newlines = 0;
    size_t lines = 0;
    while (!input.atEnd()) {
        // The first byte of each piece says how long it is.
        size_t got = 0;
        const char *piece = input.take(size_t(input.byte()) * 4 + 1, &got);
        newlines += size_t(std::count(piece, piece + got, '\n'));
        reader.append(piece, qsizetype(got));
        while (const std::optional<CommandLineReader::Line> line = reader.take()) {
            ++lines;
            if (line->fault != CommandLineReader::Line::None)
                continue;
            check(line->text.toUtf8().size() <= CommandLineReader::maximumBytes);
            for (const QChar c : line->text)
                check(c != QLatin1Char('\n') && (c.category() != QChar::Other_Control || c == QLatin1Char('\t')));
            if (const std::optional<CruiseCommand> command = CruiseCommand::parse(line->text)) {
                const CruiseControl::Outcome outcome = command->applyTo(cruise);
                check(!command->answer(outcome, cruise).text.isEmpty());
            }
            SharedCruiseBlock state;
            std::memcpy(&state, block, sizeof state);
            check(state.engaged <= 1);
            check(state.engaged == 0 || state.targetSpeed > CruiseControl::engageMinimum);
        }
    }
    check(lines == newlines);
    return 0;
}
