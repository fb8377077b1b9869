#include "is_mso.h"

#include "packettext.h"

#include <QDataStream>
#include <QIODevice>

#include <cstring>

namespace LFSPackets {

IS_MSO::IS_MSO(QObject *parent)
    : ISPacket(parent)
{
}

IS_MSO::IS_MSO(const QByteArray &bytes, QObject *parent)
    : IS_MSO(parent)
{
    fromByteArray(bytes);
}

void IS_MSO::fromByteArray(const QByteArray &bytes)
{
    QDataStream in(bytes);
    std::memset(Msg, 0, sizeof Msg);
    in >> Size >> Type >> ReqI >> Zero >> UCID >> PLID >> UserType >> TextStart;
    in.readRawData(Msg, sizeof Msg);
    msgText = PacketText::readLocal8Bit(Msg, sizeof Msg);
}

} // namespace LFSPackets
