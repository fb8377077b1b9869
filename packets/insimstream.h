// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LFSPACKETS_INSIMSTREAM_H
#define LFSPACKETS_INSIMSTREAM_H

#include <QByteArray>
#include <QDataStream>

namespace LFSPackets {

// The data stream that every InSim packet is read from and written to: words
// and floats (4 bytes) least significant byte first, as the simulator has them.
class InSimStream : public QDataStream
{
public:
    explicit InSimStream(const QByteArray &bytes);
    explicit InSimStream(QByteArray *bytes);

private:
    void setUp();
};

} // namespace LFSPackets

#endif
