#include "is_tiny.h"

#include <QDataStream>
#include <QIODevice>

namespace LFSPackets {

IS_TINY::IS_TINY(QObject *parent)
    : ISPacket(parent)
{
    Size = 4;
    Type = 3;
}

IS_TINY::IS_TINY(quint8 ReqI, quint8 SubT, QObject *parent)
    : IS_TINY(parent)
{
    this->ReqI = ReqI;
    this->SubT = SubT;
}

IS_TINY::IS_TINY(const QByteArray &bytes, QObject *parent)
    : IS_TINY(parent)
{
    fromByteArray(bytes);
}

void IS_TINY::fromByteArray(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in >> Size >> Type >> ReqI >> SubT;
}

QByteArray IS_TINY::toByteArray() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << Size << Type << ReqI << SubT;
    return bytes;
}

} // namespace LFSPackets
