#ifndef CRUISETABLES_H
#define CRUISETABLES_H

#include "cruise/cruisecontrol.h"

#include <QList>
#include <QString>

// The cruise rules as tables, each run twice: against the cruise core alone,
// without a socket (tst_cruisecontrol), and through the program's adapters,
// on loopback (tst_insimhandler, tst_oghandler).
//
// Steps, separated by ";":
//   in, out, race, race5, qual   a state report: in the game or not, practice,
//                                a race without and with 5 laps, qualifying
//   units kmh|mph|game           the driver's unit: km/h, mph, or the game's
//   speed N, speed N mph         telemetry of player 1's car at N m/s; the
//                                game's unit km/h, or mph
//   brake                        telemetry of the car in view, brake pressed
//   car N                        telemetry of player N's car (0: none)
//   nolist                       (first) the simulator has sent no player list;
//                                otherwise the list has player 1, the driver's
//                                own car, player 2 (remote) and player 3 (AI)
//   npl N own|remote|ai          player N joins the race or leaves the pits
//   pits N, left N               player N goes to the pits, leaves the race
//   takeover N own|remote|ai     player N's car taken over, then so driven
//   cleared, mpe                 every player cleared; multiplayer ended
//   hide, recall                 SHIFT+B: the panel hidden, then asked for
//   type TEXT, type@N TEXT       a line typed as "/o ...", the typed text
//                                starting at byte N behind the player's name
//   say TEXT                     a chat line
//   status, coastL, accelR, ...  a click: L left, R right, C left with Ctrl,
//                                S left with Shift, X right with Ctrl
namespace CruiseTables {
// The unit a "units" step names.
CruiseControl::Units unitsNamed(const QString &word);
// IS_NPL's PType for "own", "remote" or "ai".
quint8 playerTypeNamed(const QString &word);
// The list every table starts from, unless "nolist": PLID and PType.
struct ListedPlayer
{
    quint8 plid;
    quint8 type;
};
QList<ListedPlayer> defaultPlayers();

// steps, engaged, target, status, lastWrote (the last step wrote the block),
// lastSent (it sent the status button), panelOnly
void commandRows();
// steps, engaged, target, status, answer (empty: none), panelOnly
void typedCommandRows();
// engaged (on player 5's car, at 22 m/s, the car at 21 m/s), brake, clutch,
// plid (of the next datagram, at 12.5 m/s), dropped
void pedalRows();
} // namespace CruiseTables

#endif
