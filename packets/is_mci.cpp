// SPDX-License-Identifier: GPL-3.0-or-later
#include "is_mci.h"

#include "packets/insimstream.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace LFSPackets {

void IS_MCI::fromByteArray(const QByteArray &bytes)
{
    cars = 0;
    if (bytes.size() < headerSize)
        return;
    const char *b = bytes.constData();
    Size = quint8(b[0]);
    Type = quint8(b[1]);
    ReqI = quint8(b[2]);
    NumC = quint8(b[3]);
    const int room = (int(bytes.size()) - headerSize) / carSize;
    cars = std::min({ int(NumC), maximumCars, room });
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // The simulator's layout is CompCar's, byte for byte, on such a machine:
    // every car in one copy, as a few times a tenth of a second for up to
    // eight cars a packet is much of what positions cost.
    static_assert(sizeof(CompCar) == carSize && offsetof(CompCar, PLID) == 4 && offsetof(CompCar, X) == 8
            && offsetof(CompCar, Speed) == 20 && offsetof(CompCar, AngVel) == 26,
        "CompCar is not laid out as the simulator sends it");
    std::memcpy(static_cast<void *>(Info), b + headerSize, size_t(cars) * carSize);
#else
    InSimStream in(bytes);
    in.skipRawData(headerSize);
    for (int i = 0; i < cars; ++i) {
        CompCar &car = Info[i];
        in >> car.Node >> car.Lap >> car.PLID >> car.Position >> car.Info >> car.Sp3 >> car.X >> car.Y >> car.Z
            >> car.Speed >> car.Direction >> car.Heading >> car.AngVel;
    }
#endif
}

} // namespace LFSPackets
