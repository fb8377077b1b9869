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
    ISP_BFN = 42, // button function
    ISP_BTN = 45, // button
    ISP_BTC = 46, // button click
};

// Subtypes of IS_TINY that this program sends or answers.
enum TinyType : quint8 {
    TINY_NONE = 0, // keep-alive
    TINY_CLOSE = 2, // close request
};

// Subtypes of IS_BFN.
enum ButtonFunction : quint8 {
    BFN_DEL_BTN = 0, // delete one button
    BFN_CLEAR = 1, // delete every button of this connection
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

} // namespace LFSPackets

#endif
