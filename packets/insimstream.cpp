// SPDX-License-Identifier: GPL-3.0-or-later
#include "insimstream.h"

#include <QIODevice>

namespace LFSPackets {

InSimStream::InSimStream(const QByteArray &bytes)
    : QDataStream(bytes)
{
    setUp();
}

InSimStream::InSimStream(QByteArray *bytes)
    : QDataStream(bytes, QIODevice::WriteOnly)
{
    setUp();
}

void InSimStream::setUp()
{
    // As the simulator lays its packets out: words and floats least
    // significant byte first, the protocol's flag values as they are.
    setByteOrder(QDataStream::LittleEndian);
    // Qt's default would take 8 bytes per float.
    setFloatingPointPrecision(QDataStream::SinglePrecision);
}

} // namespace LFSPackets
