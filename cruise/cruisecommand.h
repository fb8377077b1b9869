// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CRUISECOMMAND_H
#define CRUISECOMMAND_H

#include "cruise/cruisecontrol.h"

#include <QString>

#include <optional>

// A command the driver types in the simulator as "/o cc ...": exact speeds,
// which the buttons cannot give, carried out by the cruise core and answered
// on the driver's screen. Speeds are in the driver's unit (km/h or mph, as the
// core has it), as the driver reads them.
class CruiseCommand
{
public:
    // What the driver reads in return.
    struct Answer
    {
        QString text;
        bool refused = false;
    };

    enum Kind {
        Hold, // cc 80: hold 80 km/h (or mph)
        Change, // cc +5, cc -5: the held speed 5 km/h (or mph) up or down
        Resume, // cc on
        Off, // cc off
        Follow, // cc follow 2: follow a slower car at 2 s; cc follow off
        FollowToggle, // cc follow: on at the set-up's gap, or off
        SetCoast, // cc set, cc coast: the Set/Coast button; amount 1 for its large step
        ResumeAccel, // cc accel: the Resume/Accel button; amount 1 for its large step
        Usage, // cc with anything else: tell the driver how
    };

    // The command in a typed line, with or without its leading "/o "; nothing
    // when the line is not for this program (another program's /o command).
    static std::optional<CruiseCommand> parse(const QString &line);
    // How the commands go, with speeds in the driver's unit ("km/h" or "mph").
    static QString usage(const QString &unit);

    CruiseControl::Outcome applyTo(CruiseControl &cruise) const;
    // After applyTo(): what is held now, or why not.
    Answer answer(const CruiseControl::Outcome &outcome, const CruiseControl &cruise) const;

    Kind kind = Usage;
    // Hold: the speed; Change: the step, negative to slow down; the buttons: 1 for a large step.
    double amount = 0.0;
};

#endif
