#ifndef CRUISECOMMAND_H
#define CRUISECOMMAND_H

#include <QString>

#include <optional>

// A command the driver types in the simulator as "/o cc ...": exact speeds,
// which the buttons cannot give. Speeds are in km/h, as the driver reads them.
class CruiseCommand
{
public:
    enum Kind {
        Hold, // cc 80: hold 80 km/h
        Change, // cc +5, cc -5: the held speed 5 km/h up or down
        Resume, // cc on
        Off, // cc off
        Usage, // cc with anything else: tell the driver how
    };

    // The command in a typed line, with or without its leading "/o "; nothing
    // when the line is not for this program (another program's /o command).
    static std::optional<CruiseCommand> parse(const QString &line);
    static QString usage();

    Kind kind = Usage;
    double kmh = 0.0; // Hold: the speed; Change: the step, negative to slow down
};

#endif
