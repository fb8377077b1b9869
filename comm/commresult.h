#ifndef LFSCOMM_COMMRESULT_H
#define LFSCOMM_COMMRESULT_H

#include <QtGlobal>

namespace LFSComm {

// What the links' operations return and their error signals carry: 0 or a
// small negative code (-1 is never used). The InSim link keeps a text for most
// failures in lastError().
enum CommResult : qint16 {
    Success = 0,
    NoConnection = -2, // no connection made, or one is open already; a failed bind
    MalformedData = -3, // an incoming packet or datagram that cannot be right
    NotConnected = -5, // nothing to send on
    WriteFailed = -6,
    NoReply = -7, // no version reply in time
    SocketError = -8, // the socket reported an error
    UnhandledType = -9, // an incoming packet of a type the link does not handle
};

} // namespace LFSComm

#endif
