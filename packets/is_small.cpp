#include "is_small.h"

#include <QDataStream>
#include <QIODevice>

namespace LFSPackets {

IS_SMALL::IS_SMALL(QObject *parent)
    : ISPacket(parent)
{
    Size = 8;
    Type = 4;
}

IS_SMALL::IS_SMALL(quint8 ReqI, quint8 SubT, quint32 UVal, QObject *parent)
    : IS_SMALL(parent)
{
    this->ReqI = ReqI;
    this->SubT = SubT;
    this->UVal = UVal;
}

IS_SMALL::IS_SMALL(const QByteArray &bytes, QObject *parent)
    : IS_SMALL(parent)
{
    fromByteArray(bytes);
}

void IS_SMALL::fromByteArray(const QByteArray &bytes)
{
    // UVal most significant byte first, as every InSim word here; the simulator
    // itself sends it the other way round and nothing interprets it.
    QDataStream in(bytes);
    in >> Size >> Type >> ReqI >> SubT >> UVal;
}

QByteArray IS_SMALL::toByteArray() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << Size << Type << ReqI << SubT << UVal;
    return bytes;
}

} // namespace LFSPackets
