#include "outgaugepack.h"

#include "packettext.h"

#include <QDataStream>
#include <QIODevice>

namespace LFSPackets {

OutGaugePack::OutGaugePack(QObject *parent)
    : QObject(parent)
{
}

static void readBytes(QDataStream &in, char *field, int width)
{
    // Byte by byte, so a field cut short by the datagram's end reads as zeros.
    for (int i = 0; i < width; ++i) {
        quint8 b;
        in >> b;
        field[i] = char(b);
    }
}

void OutGaugePack::fromByteArray(const QByteArray &bytes, bool hasId)
{
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);

    in >> Time;
    readBytes(in, Car, sizeof Car);
    in >> Flags >> Gear >> PLID;
    in >> Speed >> RPM >> Turbo >> EngTemp >> Fuel >> OilPressure >> OilTemp;
    in >> DashLights >> ShowLights;
    in >> Throttle >> Brake >> Clutch;
    readBytes(in, Display1, sizeof Display1);
    readBytes(in, Display2, sizeof Display2);
    if (hasId)
        in >> ID;

    carText = PacketText::readLatin1(Car, sizeof Car);
    display1Text = PacketText::readLatin1(Display1, sizeof Display1);
    display2Text = PacketText::readLatin1(Display2, sizeof Display2);
}

} // namespace LFSPackets
