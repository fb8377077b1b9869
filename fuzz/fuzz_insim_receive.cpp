// The InSim receive path: arbitrary bytes in arbitrary slices through framing and
// dispatch, with buttons registered and listeners that send, as the panel does,
// and the player packets kept in a player list.
// After every delivery the link must have handled exactly what a plain reading of
// the framing rule finds complete in the bytes so far: nothing complete is left
// waiting for a later delivery.
#include "fuzzsupport.h"

#include "comm/insimcomm.h"
#include "cruise/carpositions.h"
#include "cruise/followrule.h"
#include "cruise/playerlist.h"
#include "cruise/roadahead.h"
#include "packets/packettype.h"

#include <cmath>
#include <cstdlib>

using namespace LFSPackets;

namespace {
// What the link must do with a stream, counted independently of it: one event per
// rejected size byte and per complete packet, except clicks for no button and
// keep-alives it answers itself (it is not connected here, so it answers none).
class ReferenceFraming
{
public:
    explicit ReferenceFraming(const QByteArray &clickable)
        : clickable(clickable)
    {
    }
    void append(const char *bytes, size_t size)
    {
        stream.append(bytes, int(size));
        while (pos < stream.size()) {
            const quint8 packetSize = quint8(stream.at(pos));
            if (packetSize == 0 || packetSize % 4 != 0) {
                ++events;
                ++pos;
                continue;
            }
            if (stream.size() - pos < packetSize)
                return;
            const quint8 type = quint8(stream.at(pos + 1));
            const quint8 clickId = packetSize > 4 ? quint8(stream.at(pos + 4)) : 0;
            if (type != LFSPackets::ISP_BTC || clickable.contains(char(clickId)))
                ++events;
            pos += packetSize;
        }
    }
    unsigned events = 0;

private:
    QByteArray clickable;
    QByteArray stream;
    int pos = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    FuzzInput input(data, size);

    LFSComm::InSimComm link;
    IS_BTN one(1, 0, 1, 0, ISB_LIGHT | ISB_CLICK | 1, 0, 20, 20, 40, 10, "Cruise: off", nullptr);
    IS_BTN two(1, 0, 2, 0, ISB_LIGHT | ISB_CLICK | 2, 0, 20, 32, 19, 10, "Resume/Accel", nullptr);
    IS_BTN three(1, 0, 3, 0, ISB_LIGHT | ISB_CLICK | 2, 0, 41, 32, 19, 10, "Set/Coast", nullptr);
    IS_BTN label(1, 0, 4, 0, ISB_LIGHT, 0, 0, 0, 10, 10, "not clickable", nullptr);
    link.registerButton(&one);
    link.registerButton(&two);
    link.registerButton(&three);
    link.registerButton(&label);
    ReferenceFraming reference(QByteArray::fromHex("010203"));

    unsigned events = 0;
    unsigned seen = 0;
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_STA, [&](const IS_STA &p) {
        ++events;
        seen += p.Flags + p.RaceLaps + unsigned(p.trackText.size());
    });
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_MSO, [&](const IS_MSO &p) {
        ++events;
        seen += unsigned(p.msgText.size());
    });
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_TINY, [&](const IS_TINY &p) {
        ++events;
        seen += p.SubT;
    });
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_SMALL, [&](const IS_SMALL &p) {
        ++events;
        seen += p.UVal;
    });
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_BFN, [&](const IS_BFN &p) {
        ++events;
        seen += p.SubT;
    });
    // The player list, as the panel takes it: into a list of its own.
    PlayerList players;
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_NPL, [&](const IS_NPL &p) {
        ++events;
        players.join(p.PLID, p.PType);
        seen += unsigned(p.playerName.size()) + p.Spare;
    });
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_PLP, [&](const IS_PLP &p) {
        ++events;
        seen += p.PLID;
    });
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_PLL, [&](const IS_PLL &p) {
        ++events;
        players.leave(p.PLID);
    });
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_TOC, [&](const IS_TOC &p) {
        ++events;
        players.takenOver(p.PLID);
        seen += p.NewUCID;
    });
    // Positions go into the table the cruise core keeps, as the program's do,
    // and the first car looks down its path: whatever it sees lies on it, and
    // the rule's arithmetic gives an answer for it.
    CarPositions positions;
    RoadAhead road;
    qint64 clockMs = 0;
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_MCI, [&](const IS_MCI &p) {
        ++events;
        clockMs += 50;
        for (int i = 0; i < p.carCount(); ++i)
            positions.update(p.Info[i], clockMs);
        const RoadAhead::Sight sight = road.look(positions, p.Info[0].PLID, clockMs);
        const CarPositions::Track *own = positions.fresh(p.Info[0].PLID, clockMs);
        for (const std::optional<RoadAhead::Car> &car : { sight.ahead, sight.oncoming }) {
            if (!car)
                continue;
            // Its centre ahead of the driver's, and no further than the look
            // ahead (the bumpers' metres taken off, give or take a rounding).
            const double rounding = 1e-9;
            const bool onThePath = car->distance > -RoadAhead::carLength - rounding
                && car->distance <= RoadAhead::lookAhead - RoadAhead::carLength + rounding;
            if (!own || !onThePath || !std::isfinite(car->speed) || !std::isfinite(car->acceleration))
                abort();
            seen += unsigned(FollowRule::tooClose({ own->speed, own->acceleration() }, *car, 2.0));
        }
    });
    QObject::connect(&link, &LFSComm::InSimComm::errorOccurred, [&](LFSComm::Error error) {
        ++events;
        seen += unsigned(error);
    });
    for (IS_BTN *button : { &one, &two, &three }) {
        QObject::connect(button, &IS_BTN::raise_clicked, [&, button](const IS_BTC &click) {
            ++events;
            button->setText(QStringLiteral("clicked %1").arg(click.CFlags));
            link.sendPacket(button); // not connected: refused, as at start-up
        });
    }

    // The first byte picks how the rest is sliced into deliveries.
    const uint8_t sliceSeed = input.byte();
    unsigned slices = 0;
    while (!input.atEnd()) {
        const size_t wanted = 1 + (sliceSeed * 31u + slices * 17u) % 97u;
        size_t got = 0;
        const char *bytes = input.take(wanted, &got);
        link.processIncoming(QByteArray::fromRawData(bytes, int(got)));
        reference.append(bytes, got);
        if (events != reference.events)
            abort();
        ++slices;
    }
    (void)seen;
    // Player 0 is nobody's, whatever came.
    if (players.isOwnCar(0))
        abort();
    return 0;
}
