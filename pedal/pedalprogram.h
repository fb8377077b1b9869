// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PEDALPROGRAM_H
#define PEDALPROGRAM_H

// tachyline-pedal from its arguments to its exit code: the settings read and
// checked, the driver's pedal and buttons opened, the virtual pedal made, the
// loop run until a stop; or the help, the version, the device list.
namespace PedalProgram {
int run(int argc, char *argv[]);
}

#endif
