// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LFSPACKETS_IS_STA_H
#define LFSPACKETS_IS_STA_H

#include "inpacket.h"
#include "ispacket.h"

#include <QString>

namespace LFSPackets {

// The simulator's state report: in-game flag, race setup, track.
class IS_STA : public ISPacket, public InPacket
{
    Q_OBJECT

public:
    explicit IS_STA(QObject *parent = nullptr);
    IS_STA(const QByteArray &bytes, QObject *parent = nullptr);

    void fromByteArray(const QByteArray &bytes) override;

    quint8 ReqI = 0;
    quint8 Zero = 0;
    float ReplaySpeed = 0.0f;
    // The in-game flag, bit 0 of wire byte 8, is ISS_GAME.
    quint16 Flags = 0;
    quint8 InGameCam = 0;
    quint8 ViewPLID = 0;
    quint8 NumP = 0;
    quint8 NumConns = 0;
    quint8 NumFinished = 0;
    quint8 RaceInProg = 0;
    quint8 QualMins = 0;
    quint8 RaceLaps = 0;
    quint8 Spare2 = 0;
    quint8 Spare3 = 0;
    char Track[6] = {};
    quint8 Weather = 0;
    quint8 Wind = 0;

    QString trackText;
};

} // namespace LFSPackets

#endif
