// SPDX-License-Identifier: GPL-3.0-or-later
#include "insimdispatcher.h"

#include "comm/commerror.h"
#include "comm/insimcomm.h"
#include "packets/packettype.h"

namespace LFSComm {

using namespace LFSPackets;

InSimDispatcher::InSimDispatcher(InSimComm &link)
    : link(link)
{
}

void InSimDispatcher::reset()
{
    pending.clear();
    ++streamGeneration;
}

void InSimDispatcher::feed(const QByteArray &bytes)
{
    pending.append(bytes);
    QByteArray stream;
    stream.swap(pending);
    const quint32 generation = streamGeneration;

    int pos = 0;
    while (pos < stream.size() && generation == streamGeneration) {
        const quint8 size = quint8(stream.at(pos));
        if (size == 0 || size % 4 != 0) {
            // Not a size at all: skip this byte and read the next one as a size,
            // now, so that a packet already here is not left waiting.
            ++pos;
            // One shared text: a stream of garbage costs no string per byte.
            static const QString notASize = QStringLiteral("Skipped a byte that is no packet's size.");
            link.setError(Error::ProtocolError, notASize);
            continue;
        }
        if (stream.size() - pos < size)
            break; // incomplete: dispatched once the rest has come
        const int start = pos;
        pos += size;
        dispatch(QByteArray::fromRawData(stream.constData() + start, size));
    }

    // A listener that closed the connection dropped the stream with it.
    if (generation != streamGeneration)
        return;
    // A listener that ran the event loop may have queued newer bytes in pending
    // meanwhile: the rest of this stream is older and goes first.
    if (pos < stream.size())
        pending = stream.mid(pos) + pending;
}

void InSimDispatcher::dispatch(const QByteArray &packet)
{
    switch (quint8(packet.at(1))) {
    case ISP_NONE: link.setError(Error::ProtocolError, QStringLiteral("Dropped a packet of type 0.")); break;
    case ISP_TINY: dispatchTiny(packet); break;
    case ISP_SMALL: emitPacket(packet, &InSimComm::raise_IS_SMALL); break;
    case ISP_STA: emitPacket(packet, &InSimComm::raise_IS_STA); break;
    case ISP_MSO: emitPacket(packet, &InSimComm::raise_IS_MSO); break;
    case ISP_BFN: emitPacket(packet, &InSimComm::raise_IS_BFN); break;
    case ISP_NPL: emitPacket(packet, &InSimComm::raise_IS_NPL); break;
    case ISP_PLP: emitPacket(packet, &InSimComm::raise_IS_PLP); break;
    case ISP_PLL: emitPacket(packet, &InSimComm::raise_IS_PLL); break;
    case ISP_TOC: emitPacket(packet, &InSimComm::raise_IS_TOC); break;
    case ISP_BTC: dispatchClick(packet); break;
    case ISP_MCI: {
        const IS_MCI positions(packet);
        emit link.raise_IS_MCI(positions);
        break;
    }
    default:
        link.setError(Error::UnknownPacketError,
            QStringLiteral("Dropped a packet of a type not handled here: %1.").arg(quint8(packet.at(1))));
        break;
    }
}

void InSimDispatcher::dispatchTiny(const QByteArray &packet)
{
    const IS_TINY tiny(packet, nullptr);
    if (!answersKeepAlive || tiny.SubT != TINY_NONE) {
        emit link.raise_IS_TINY(tiny);
        return;
    }
    // The keep-alive comes back as it came, but always as a well-formed 4-byte
    // packet: a size byte that disagrees with the length would break the
    // simulator's framing.
    IS_TINY answer(tiny.ReqI, tiny.SubT, nullptr);
    link.sendPacket(answer);
}

// Clicks go to their button only; one for no registered button is dropped.
void InSimDispatcher::dispatchClick(const QByteArray &packet)
{
    const IS_BTC click(packet, nullptr);
    if (IS_BTN *button = buttons.value(click.ClickID, nullptr))
        emit button->raise_clicked(click);
}

// Builds the packet on the stack, lends it to the listeners, and lets it go.
template<typename Packet>
void InSimDispatcher::emitPacket(const QByteArray &bytes, void (InSimComm::*signal)(const Packet &))
{
    const Packet packet(bytes, nullptr);
    emit(link.*signal)(packet);
}

bool InSimDispatcher::registerButton(IS_BTN *button)
{
    // The simulator reports clicks only on clickable buttons.
    if (!(button->BStyle & ISB_CLICK))
        return false;
    buttons.insert(button->ClickID, button);
    return true;
}

} // namespace LFSComm
