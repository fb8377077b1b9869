// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LFSPACKETS_PACKETTYPE_H
#define LFSPACKETS_PACKETTYPE_H

#include <QtGlobal>

namespace LFSPackets {

// The InSim packet types this program knows: the second byte of every packet,
// under the protocol's names.
enum PacketType : quint8 {
    ISP_NONE = 0, // not a packet: rejected
    ISP_ISI = 1, // init
    ISP_VER = 2, // version reply
    ISP_TINY = 3,
    ISP_SMALL = 4,
    ISP_STA = 5, // state report
    ISP_MSO = 11, // message out
    ISP_MST = 13, // message typed
    ISP_NPL = 21, // a player on the list: joined, out of the pits, or asked for
    ISP_PLP = 22, // a player to the pits
    ISP_PLL = 23, // a player left
    ISP_TOC = 31, // a car taken over by another connection
    ISP_MCI = 38, // where the cars are: up to 8 a packet
    ISP_MSL = 40, // message shown on the local screen only
    ISP_BFN = 42, // button function
    ISP_BTN = 45, // button
    ISP_BTC = 46, // button click
};

// Subtypes of IS_TINY that this program sends or answers.
enum TinyType : quint8 {
    TINY_NONE = 0, // keep-alive
    TINY_CLOSE = 2, // close request
    TINY_SST = 7, // a request for a state report (IS_STA), answered with the request's ReqI
    TINY_MPE = 9, // from the simulator: multiplayer ended, and the players with it
    TINY_CLR = 12, // from the simulator: every player cleared from the race
    TINY_NPL = 14, // a request for the player list: an IS_NPL for each, with the request's ReqI
    TINY_MCI = 17, // a request for the cars' positions: IS_MCI packets, with the request's ReqI
};

// Bits of IS_NPL's PType.
enum PlayerType : quint8 {
    PTYPE_AI = 2, // a car the computer drives
    PTYPE_REMOTE = 4, // a player at another computer
};

// Bits of IS_ISI's Flags.
enum InitFlags : quint16 {
    ISF_LOCAL = 4, // a guest's program: its buttons go to the local area, shown and hidden with SHIFT+B
};

// Bits of IS_STA's Flags.
enum StateFlags : quint16 {
    ISS_GAME = 1, // in the game, or in a replay: not in the menus
};

// IS_STA's RaceInProg.
enum RaceInProgress : quint8 {
    RACE_NONE = 0, // no race
    RACE_RACING = 1,
    RACE_QUALIFYING = 2,
};

// Subtypes of IS_BFN.
enum ButtonFunction : quint8 {
    BFN_DEL_BTN = 0, // delete one button
    BFN_CLEAR = 1, // delete every button of this connection
    BFN_USER_CLEAR = 2, // from the simulator: the driver cleared this program's buttons
    BFN_REQUEST = 3, // from the simulator: the driver asks for this program's buttons again
};

// IS_MSO's UserType: where a message comes from.
enum MessageUserType : quint8 {
    MSO_SYSTEM = 0,
    MSO_USER = 1, // chat
    MSO_PREFIX = 2, // typed with the host's command prefix
    MSO_O = 3, // typed as "/o ...": meant for programs like this one
};

// IS_MSL's Sound.
enum MessageSound : quint8 {
    SND_SILENT = 0,
    SND_MESSAGE = 1,
    SND_SYSMESSAGE = 2,
    SND_INVALIDKEY = 3,
    SND_ERROR = 4,
};

// Bits of IS_BTN's BStyle; the low three bits pick one of the simulator's
// standard interface colours.
enum ButtonStyle : quint8 {
    ISB_CLICK = 8, // clickable: the simulator reports clicks on it
    ISB_LIGHT = 16, // a light button
};

// Bits of IS_BTC's CFlags.
enum ClickFlags : quint8 {
    ISB_LMB = 1, // left mouse button
    ISB_RMB = 2, // right mouse button
    ISB_CTRL = 4,
    ISB_SHIFT = 8,
};

// Bits of OutGaugePack's Flags (little-endian, as the whole datagram).
enum OutGaugeFlags : quint16 {
    OG_KM = 16384, // the driver reads km/h; clear: mph
};

} // namespace LFSPackets

#endif
