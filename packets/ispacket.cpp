#include "ispacket.h"

namespace LFSPackets {

ISPacket::ISPacket(QObject *parent)
    : QObject(parent)
{
}

} // namespace LFSPackets
