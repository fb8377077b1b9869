// The OutGauge receiver's datagram handling and the speed feed's per-packet rule
// (datagrams of any player's car), interleaved with the driver's clicks, typed
// commands, SHIFT+B, state reports and changes of the player list; the cruise
// block's invariants are checked after every step, the block must hold exactly
// what the in-process state holds (every change is published as it is made),
// and an engaged cruise belongs to the car the telemetry shows, which the
// player list says is the driver's own.
#include "fuzzsupport.h"

#include "app/sharedcruiseblock.h"
#include "comm/outgaugecomm.h"
#include "cruise/cruisecontrol.h"
#include "cruise/insimhandler.h"
#include "cruise/oghandler.h"
#include "cruise/playerlist.h"
#include "packets/packettype.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace LFSPackets;

// The player list as the simulator sent it here, kept apart from the core's.
static PlayerList sentList;

static void checkPlayers(const CruiseControl &cruise)
{
    if (cruiseState.engaged == 1 && (cruise.heldPlayer() == 0 || cruise.heldPlayer() != cruise.viewedPlayer()))
        abort();
    if (cruiseState.engaged == 1 && !sentList.isOwnCar(cruise.heldPlayer()))
        abort();
}

// A change of the player list, as the simulator sends it, to the panel's slot.
static void playerEvent(InSimHandler &panel, FuzzInput &input)
{
    const quint8 plid = quint8(input.byte() % 6);
    switch (input.byte() % 5) {
    case 0: {
        QByteArray npl(76, '\0');
        npl[0] = char(input.byte() % 3 ? 76 : 8); // now and then cut short
        npl[1] = char(ISP_NPL);
        npl[3] = char(plid);
        npl[5] = char(input.byte() % 8); // PType
        const IS_NPL packet(npl.left(quint8(npl.at(0))), nullptr);
        // Cut short, it does not say whose the car is.
        sentList.join(plid, npl.at(0) == 76 ? quint8(npl.at(5)) : quint8(PTYPE_REMOTE));
        if (!QMetaObject::invokeMethod(&panel, "on_IS_NPL", Qt::DirectConnection, Q_ARG(LFSPackets::IS_NPL, packet)))
            abort();
        break;
    }
    case 1: {
        const IS_PLP packet(QByteArray::fromHex("04160000").replace(3, 1, QByteArray(1, char(plid))), nullptr);
        if (!QMetaObject::invokeMethod(&panel, "on_IS_PLP", Qt::DirectConnection, Q_ARG(LFSPackets::IS_PLP, packet)))
            abort();
        break;
    }
    case 2: {
        const IS_PLL packet(QByteArray::fromHex("04170000").replace(3, 1, QByteArray(1, char(plid))), nullptr);
        sentList.leave(plid);
        if (!QMetaObject::invokeMethod(&panel, "on_IS_PLL", Qt::DirectConnection, Q_ARG(LFSPackets::IS_PLL, packet)))
            abort();
        break;
    }
    case 3: {
        const IS_TOC packet(QByteArray::fromHex("081f000001020000").replace(3, 1, QByteArray(1, char(plid))), nullptr);
        sentList.takenOver(plid);
        if (!QMetaObject::invokeMethod(&panel, "on_IS_TOC", Qt::DirectConnection, Q_ARG(LFSPackets::IS_TOC, packet)))
            abort();
        break;
    }
    default: {
        const IS_TINY packet(0, input.byte() % 2 ? TINY_CLR : TINY_MPE, nullptr);
        sentList.clear();
        if (!QMetaObject::invokeMethod(&panel, "on_IS_TINY", Qt::DirectConnection, Q_ARG(LFSPackets::IS_TINY, packet)))
            abort();
        break;
    }
    }
}

// A line typed as "/o ...", mostly a command of this program's, with fuzzed text behind.
static IS_MSO typedLine(FuzzInput &input)
{
    static const char *starts[] = { "cc ", "/o cc ", "cc +", "cc -", "cc on", "cc off", "CC ", "ccw ", "" };
    QByteArray message(136, '\0');
    message[0] = char(136);
    message[1] = char(ISP_MSO);
    message[6] = char(input.byte() % 4); // UserType, MSO_O most of the time below
    if (input.byte() % 4 != 0)
        message[6] = char(MSO_O);
    message[7] = char(input.byte() % 8); // TextStart
    QByteArray text = starts[input.byte() % (sizeof starts / sizeof starts[0])];
    size_t got = 0;
    const char *tail = input.take(input.byte() % 12, &got);
    text += QByteArray(tail, int(got));
    message.replace(8, qMin(int(text.size()), 127), text.left(127));
    return IS_MSO(message, nullptr);
}

static void checkRecord(const unsigned char *bytes)
{
    SharedCruiseBlock b;
    std::memcpy(&b, bytes, sizeof b);
    if (b.engaged > 1)
        abort();
    if (b.reserved != 0)
        abort();
    if (b.engaged == 1 && !(b.targetSpeed > 3.0f))
        abort();
    if (!std::isfinite(b.currentSpeed) || !std::isfinite(b.targetSpeed))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    FuzzInput input(data, size);

    alignas(4) unsigned char view[12] = {};
    sharedView = view;
    sentList.forget();

    // Neither is started: nothing is connected or bound, the slots are fed directly.
    CruiseControl cruise;
    InSimHandler panel(cruise);
    OGHandler feed(cruise);
    LFSComm::OutGaugeComm receiver(nullptr);
    QObject::connect(&receiver, &LFSComm::OutGaugeComm::raise_OutGaugePack, &feed, &OGHandler::on_OutGaugePack);

    while (!input.atEnd()) {
        const uint8_t op = input.byte();
        switch (op % 9) {
        case 0: { // a datagram; mostly of an accepted length
            const uint8_t shape = input.byte();
            const size_t length = shape < 200 ? 92 : shape < 240 ? 96 : size_t(shape - 240) * 7;
            char datagram[200] = {};
            size_t got = 0;
            const char *bytes = input.take(length, &got);
            std::memcpy(datagram, bytes, got);
            receiver.processDatagram(datagram, qint64(length));
            break;
        }
        case 1:
        case 2:
        case 3: {
            static const char *commandSlots[] = { "on_coastClicked", "on_accelClicked", "on_statusClicked" };
            QByteArray click(4, '\0');
            click[0] = 8; // Size
            click[1] = char(ISP_BTC);
            click[2] = 1; // ReqI
            click += char(op % 9);
            click += char(0);
            click += char(input.byte()); // CFlags
            click += char(0);
            const IS_BTC packet(click, nullptr);
            if (!QMetaObject::invokeMethod(
                    &panel, commandSlots[op % 9 - 1], Qt::DirectConnection, Q_ARG(LFSPackets::IS_BTC, packet)))
                abort();
            break;
        }
        case 4: { // a state report: in-game flag, race setup
            QByteArray state(28, '\0');
            state[0] = 28;
            state[1] = char(ISP_STA);
            state[8] = char(input.byte());
            state[15] = char(input.byte() % 3);
            state[17] = char(input.byte() % 2 ? 0 : input.byte());
            const IS_STA packet(state, nullptr);
            if (!QMetaObject::invokeMethod(
                    &panel, "on_IS_STA", Qt::DirectConnection, Q_ARG(LFSPackets::IS_STA, packet)))
                abort();
            break;
        }
        case 5: cruise.drop(); break; // as a pedal, the watchdog or a stop does
        case 6: {
            const IS_MSO line = typedLine(input);
            if (!QMetaObject::invokeMethod(&panel, "on_IS_MSO", Qt::DirectConnection, Q_ARG(LFSPackets::IS_MSO, line)))
                abort();
            break;
        }
        case 7: { // SHIFT+B: hidden, or asked for again
            QByteArray bytes(3, '\0');
            bytes[0] = 8; // Size
            bytes[1] = char(ISP_BFN);
            bytes += char(input.byte() % 2 ? BFN_REQUEST : BFN_USER_CLEAR);
            const IS_BFN function(bytes, nullptr);
            if (!QMetaObject::invokeMethod(
                    &panel, "on_IS_BFN", Qt::DirectConnection, Q_ARG(LFSPackets::IS_BFN, function)))
                abort();
            break;
        }
        case 8: playerEvent(panel, input); break;
        }
        checkPlayers(cruise);
        checkRecord(reinterpret_cast<const unsigned char *>(&cruiseState));
        // Byte for byte: the block must hold the state's very bits.
        unsigned char state[sizeof view];
        std::memcpy(state, &cruiseState, sizeof state);
        if (std::memcmp(view, state, sizeof view) != 0)
            abort();
    }
    sharedView = nullptr;
    return 0;
}
