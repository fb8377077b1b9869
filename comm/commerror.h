// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LFSCOMM_COMMERROR_H
#define LFSCOMM_COMMERROR_H

#include <QObject>

namespace LFSComm {
Q_NAMESPACE

// What went wrong on a simulator link, as QModbusDevice says it: a call that
// fails returns false and leaves its error in the link's error() and, in
// words, errorString() (never cleared by a success); what goes wrong outside
// any call (the socket's error on an open connection, input that is dropped)
// is said by the link's raise_errorOccurred(). Every error a link keeps is
// also said by that signal, as it is set.
enum class Error {
    NoError,
    ConnectionError, // no connection made, or one is open already; a bind that failed
    TimeoutError, // no version reply in time
    ProtocolError, // a version reply that is none; a packet or datagram that cannot be right
    UnknownPacketError, // an incoming packet of a type the link does not handle
    WriteError, // the socket took no packet
    SocketError, // the socket reported an error on an open connection
};
Q_ENUM_NS(Error)

} // namespace LFSComm

#endif
