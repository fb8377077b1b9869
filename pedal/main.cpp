// SPDX-License-Identifier: GPL-3.0-or-later
// tachyline-pedal: a virtual throttle pedal that holds the speed Tachyline publishes.
#include "pedal/pedalprogram.h"

int main(int argc, char *argv[])
{
    return PedalProgram::run(argc, argv);
}
