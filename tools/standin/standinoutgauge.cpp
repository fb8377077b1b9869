#include "standinoutgauge.h"

#include <QtEndian>

#include <cstring>

StandinOutGauge::StandinOutGauge(const QHostAddress &address, quint16 port)
    : address(address)
    , port(port)
{
}

static void putFloat(QByteArray &d, int at, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    qToLittleEndian(bits, d.data() + at);
}

QByteArray StandinOutGauge::datagram(const Car &car, bool withId, quint32 id)
{
    QByteArray d(withId ? 96 : 92, '\0');
    qToLittleEndian(car.time, d.data());
    d.replace(4, 3, "XFG");
    d[10] = 3;                      // first gear
    putFloat(d, 12, car.speed);
    putFloat(d, 16, 1000.0f + car.speed * 150.0f); // RPM, for show
    putFloat(d, 24, 90.0f);         // EngTemp
    putFloat(d, 28, 0.8f);          // Fuel
    putFloat(d, 48, car.throttle);
    putFloat(d, 52, car.brake);
    putFloat(d, 56, car.clutch);
    d.replace(60, 9, "Tachyline");
    if (withId)
        qToLittleEndian(id, d.data() + 92);
    return d;
}

bool StandinOutGauge::send(const Car &car, bool withId, quint32 id)
{
    return sendRaw(datagram(car, withId, id));
}

bool StandinOutGauge::sendRaw(const QByteArray &bytes)
{
    return socket.writeDatagram(bytes, address, port) == bytes.size();
}
