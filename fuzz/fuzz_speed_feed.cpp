// SPDX-License-Identifier: GPL-3.0-or-later
// The OutGauge receiver's datagram handling and the speed feed's per-packet rule
// (datagrams of any player's car), interleaved with the driver's clicks, typed
// commands, SHIFT+B, state reports, changes of the player list and time
// passing; the cruise block's invariants are checked after every step, the
// block must hold exactly what the in-process state holds (every change is
// published as it is made), and an engaged cruise belongs to the car the
// telemetry shows, which the player list says is the driver's own.
// The objects live for the whole run, as the program's do; every input starts
// from the same state, reached the way the program reaches it: the driver
// leaves the game, following is switched off, the simulator goes away and the
// telemetry goes stale.
#include "fuzzsupport.h"

#include "block/sharedcruiseblock.h"
#include "comm/outgaugecomm.h"
#include "cruise/cruisecontrol.h"
#include "cruise/insimhandler.h"
#include "cruise/oghandler.h"
#include "cruise/playerlist.h"
#include "packets/packettype.h"
#include "tests/support/settableclock.h"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace LFSPackets;

namespace {

QMetaMethod slotOf(const QObject &object, const char *signature)
{
    const int index = object.metaObject()->indexOfSlot(signature);
    if (index < 0)
        abort(); // renamed: the fuzzer would feed it nothing
    return object.metaObject()->method(index);
}

// The program's objects, made once. Neither side is started: nothing is
// connected or bound, and the panel's slots are fed what its link would hand
// them, through methods looked up once.
struct Program
{
    explicit Program(void *view)
        : cruise(view, clock)
        , panel(cruise)
        , feed(cruise)
        , receiver(nullptr)
        , state(slotOf(panel, "on_IS_STA(LFSPackets::IS_STA)"))
        , function(slotOf(panel, "on_IS_BFN(LFSPackets::IS_BFN)"))
        , message(slotOf(panel, "on_IS_MSO(LFSPackets::IS_MSO)"))
        , tiny(slotOf(panel, "on_IS_TINY(LFSPackets::IS_TINY)"))
        , joined(slotOf(panel, "on_IS_NPL(LFSPackets::IS_NPL)"))
        , toPits(slotOf(panel, "on_IS_PLP(LFSPackets::IS_PLP)"))
        , left(slotOf(panel, "on_IS_PLL(LFSPackets::IS_PLL)"))
        , takenOver(slotOf(panel, "on_IS_TOC(LFSPackets::IS_TOC)"))
        , clicks{ slotOf(panel, "on_coastClicked(LFSPackets::IS_BTC)"),
            slotOf(panel, "on_accelClicked(LFSPackets::IS_BTC)"),
            slotOf(panel, "on_statusClicked(LFSPackets::IS_BTC)") }
    {
        QObject::connect(&receiver, &LFSComm::OutGaugeComm::raise_OutGaugePack, &feed, &OGHandler::on_OutGaugePack);
    }

    // The fixed-size packets are read into the same objects every time, from
    // bytes on the stack: a packet is read whole, whatever it held before.
    void report(bool inGame, quint8 raceInProg = RACE_NONE, quint8 raceLaps = 0)
    {
        char bytes[28] = { 28, char(ISP_STA) };
        bytes[8] = char(inGame ? ISS_GAME : 0);
        bytes[15] = char(raceInProg);
        bytes[17] = char(raceLaps);
        statePacket.fromByteArray(QByteArray::fromRawData(bytes, sizeof bytes));
        if (!state.invoke(&panel, Qt::DirectConnection, Q_ARG(LFSPackets::IS_STA, statePacket)))
            abort();
    }
    void buttonFunction(quint8 subtype)
    {
        const char bytes[8] = { 8, char(ISP_BFN), 0, char(subtype) };
        functionPacket.fromByteArray(QByteArray::fromRawData(bytes, sizeof bytes));
        if (!function.invoke(&panel, Qt::DirectConnection, Q_ARG(LFSPackets::IS_BFN, functionPacket)))
            abort();
    }

    // Where every input starts: out of the game, the panel forgotten and not
    // hidden, no following, no simulator, no player list, and the last
    // telemetry (of no car, standing) long stale. The block says off.
    void startAfresh()
    {
        report(true);
        report(false);
        buttonFunction(BFN_REQUEST);
        cruise.setFollowGap(0.0);
        cruise.loseSimulator();
        cruise.telemetry(0, 0.0f, 0.0f, 0.0f);
        clock.advance(qint64(10) * CruiseControl::telemetryTimeoutMs);
        sentList.forget();
        if (cruise.engaged() || cruise.isFollowing() || cruise.isInGame() || cruise.heldSpeed() != 0.0f
            || cruise.viewedPlayer() != 0 || cruise.telemetryFresh() || cruise.blockState().engaged != 0
            || cruise.blockState().targetSpeed != 0.0f || cruise.blockState().currentSpeed != 0.0f)
            abort(); // something of the last input is left over: a failure would not replay
    }

    SettableClock clock;
    CruiseControl cruise;
    InSimHandler panel;
    OGHandler feed;
    LFSComm::OutGaugeComm receiver;
    // The player list as the simulator sent it here, kept apart from the core's.
    PlayerList sentList;
    QMetaMethod state;
    QMetaMethod function;
    QMetaMethod message;
    QMetaMethod tiny;
    QMetaMethod joined;
    QMetaMethod toPits;
    QMetaMethod left;
    QMetaMethod takenOver;
    QMetaMethod clicks[3]; // Set/Coast, Resume/Accel, the status
    IS_STA statePacket;
    IS_BFN functionPacket;
    IS_BTC clickPacket;
    IS_MSO linePacket;
    IS_PLP pitsPacket;
    IS_PLL leftPacket;
    IS_TOC takeOverPacket;
    IS_TINY tinyPacket;
};

void checkPlayers(const Program &program)
{
    const CruiseControl &cruise = program.cruise;
    const bool engaged = cruise.blockState().engaged == 1;
    if (engaged && (cruise.heldPlayer() == 0 || cruise.heldPlayer() != cruise.viewedPlayer()))
        abort();
    if (engaged && !program.sentList.isOwnCar(cruise.heldPlayer()))
        abort();
}

// A change of the player list, as the simulator sends it, to the panel's slot.
void playerEvent(Program &program, FuzzInput &input)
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
        program.sentList.join(plid, npl.at(0) == 76 ? quint8(npl.at(5)) : quint8(PTYPE_REMOTE));
        if (!program.joined.invoke(&program.panel, Qt::DirectConnection, Q_ARG(LFSPackets::IS_NPL, packet)))
            abort();
        break;
    }
    case 1: {
        const char bytes[4] = { 4, char(ISP_PLP), 0, char(plid) };
        program.pitsPacket.fromByteArray(QByteArray::fromRawData(bytes, sizeof bytes));
        if (!program.toPits.invoke(&program.panel, Qt::DirectConnection, Q_ARG(LFSPackets::IS_PLP, program.pitsPacket)))
            abort();
        break;
    }
    case 2: {
        const char bytes[4] = { 4, char(ISP_PLL), 0, char(plid) };
        program.leftPacket.fromByteArray(QByteArray::fromRawData(bytes, sizeof bytes));
        program.sentList.leave(plid);
        if (!program.left.invoke(&program.panel, Qt::DirectConnection, Q_ARG(LFSPackets::IS_PLL, program.leftPacket)))
            abort();
        break;
    }
    case 3: {
        const char bytes[8] = { 8, char(ISP_TOC), 0, char(plid), 1, 2, 0, 0 };
        program.takeOverPacket.fromByteArray(QByteArray::fromRawData(bytes, sizeof bytes));
        program.sentList.takenOver(plid);
        if (!program.takenOver.invoke(
                &program.panel, Qt::DirectConnection, Q_ARG(LFSPackets::IS_TOC, program.takeOverPacket)))
            abort();
        break;
    }
    default: {
        const char bytes[4] = { 4, char(ISP_TINY), 0, char(input.byte() % 2 ? TINY_CLR : TINY_MPE) };
        program.tinyPacket.fromByteArray(QByteArray::fromRawData(bytes, sizeof bytes));
        program.sentList.clear();
        if (!program.tiny.invoke(&program.panel, Qt::DirectConnection, Q_ARG(LFSPackets::IS_TINY, program.tinyPacket)))
            abort();
        break;
    }
    }
}

// A line typed as "/o ...", mostly a command of this program's, with fuzzed text behind.
void typedLine(Program &program, FuzzInput &input)
{
    static const char *starts[] = { "cc ", "/o cc ", "cc +", "cc -", "cc on", "cc off", "CC ", "ccw ", "" };
    char message[136] = { char(136), char(ISP_MSO) };
    message[6] = char(input.byte() % 4); // UserType, MSO_O most of the time below
    if (input.byte() % 4 != 0)
        message[6] = char(MSO_O);
    message[7] = char(input.byte() % 8); // TextStart
    const char *start = starts[input.byte() % (sizeof starts / sizeof starts[0])];
    char *text = std::copy(start, start + std::strlen(start), message + 8);
    size_t got = 0;
    const char *tail = input.take(input.byte() % 12, &got);
    std::copy(tail, tail + got, text); // at most 6 + 11 of the 127
    program.linePacket.fromByteArray(QByteArray::fromRawData(message, sizeof message));
    if (!program.message.invoke(&program.panel, Qt::DirectConnection, Q_ARG(LFSPackets::IS_MSO, program.linePacket)))
        abort();
}

void click(Program &program, int which, quint8 flags)
{
    const char bytes[8] = { 8, char(ISP_BTC), 1, 0, char(which + 1), 0, char(flags), 0 }; // ReqI 1, ClickID, CFlags
    program.clickPacket.fromByteArray(QByteArray::fromRawData(bytes, sizeof bytes));
    if (!program.clicks[which].invoke(
            &program.panel, Qt::DirectConnection, Q_ARG(LFSPackets::IS_BTC, program.clickPacket)))
        abort();
}

void checkRecord(const unsigned char *bytes)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    alignas(4) static unsigned char view[12] = {};
    static Program program(view);
    program.startAfresh();
    FuzzInput input(data, size);

    while (!input.atEnd()) {
        const uint8_t op = input.byte();
        // The highest op bytes let time pass, from 0.2 to 3.2 s: telemetry may go stale.
        const int timePasses = op >= 240 ? op - 239 : 0;
        switch (timePasses ? -1 : op % 9) {
        case -1: program.clock.advance(qint64(timePasses) * 200); break;
        case 0: { // a datagram; mostly of an accepted length
            const uint8_t shape = input.byte();
            const size_t length = shape < 200 ? 92 : shape < 240 ? 96 : size_t(shape - 240) * 7;
            char datagram[200] = {};
            size_t got = 0;
            const char *bytes = input.take(length, &got);
            std::memcpy(datagram, bytes, got);
            program.receiver.processDatagram(datagram, qint64(length));
            break;
        }
        case 1:
        case 2:
        case 3: click(program, op % 9 - 1, input.byte()); break;
        case 4: { // a state report: in-game flag, race setup
            const quint8 flags = input.byte();
            const quint8 raceInProg = input.byte() % 3;
            const quint8 raceLaps = input.byte() % 2 ? 0 : input.byte();
            program.report(flags & ISS_GAME, raceInProg, raceLaps);
            break;
        }
        case 5: program.cruise.drop(); break; // as a pedal, the watchdog or a stop does
        case 6: typedLine(program, input); break;
        case 7: program.buttonFunction(input.byte() % 2 ? BFN_REQUEST : BFN_USER_CLEAR); break; // SHIFT+B
        case 8: playerEvent(program, input); break;
        }
        checkPlayers(program);
        const SharedCruiseBlock &master = program.cruise.blockState();
        checkRecord(reinterpret_cast<const unsigned char *>(&master));
        // Byte for byte: the block must hold the state's very bits.
        unsigned char state[sizeof view];
        std::memcpy(state, &master, sizeof state);
        if (std::memcmp(view, state, sizeof view) != 0)
            abort();
    }
    return 0;
}
