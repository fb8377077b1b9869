// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LFSPACKETS_IS_NPL_H
#define LFSPACKETS_IS_NPL_H

#include "inpacket.h"
#include "ispacket.h"

#include <QString>

namespace LFSPackets {

// A player on the list: sent for each one when the list is asked for (with
// the request's ReqI), and whenever a player joins the race or leaves the pits.
class IS_NPL : public ISPacket, public InPacket
{
    Q_OBJECT

public:
    static constexpr quint8 layoutSize = 76;

    explicit IS_NPL(QObject *parent = nullptr);
    IS_NPL(const QByteArray &bytes, QObject *parent = nullptr);

    void fromByteArray(const QByteArray &bytes) override;

    quint8 ReqI = 0;
    quint8 PLID = 0;
    quint8 UCID = 0;
    // PTYPE_AI, PTYPE_REMOTE: neither is the driver at this computer.
    quint8 PType = 0;
    quint16 Flags = 0;
    char PName[24] = {};
    char Plate[8] = {}; // no zero at the end when all 8 are used
    char CName[4] = {};
    char SName[16] = {};
    quint8 Tyres[4] = {};
    quint8 H_Mass = 0;
    quint8 H_TRes = 0;
    quint8 Model = 0;
    quint8 Pass = 0;
    quint32 Spare = 0;
    quint8 SetF = 0;
    quint8 NumP = 0;
    quint8 Sp2 = 0;
    quint8 Sp3 = 0;

    QString playerName; // PName, from the local 8-bit code page
};

} // namespace LFSPackets

#endif
