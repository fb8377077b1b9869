// SPDX-License-Identifier: GPL-3.0-or-later
// The InSim receive path: arbitrary bytes in arbitrary slices through framing and
// dispatch, with buttons registered and listeners that send, as the panel does,
// and the player packets kept in a player list.
// After every delivery the link must have handled exactly what a plain reading of
// the framing rule finds complete in the bytes so far: nothing complete is left
// waiting for a later delivery.
// The link, its buttons and listeners live for the whole run; every input is a
// new stream (the receive path starts afresh, as with a new connection) into
// an empty player list and position table.
#include "fuzzsupport.h"

#include "comm/insimcomm.h"
#include "comm/insimdispatcher.h"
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

namespace {
// What the listeners found in the current input's stream.
struct Heard
{
    unsigned events = 0;
    unsigned seen = 0;
    PlayerList players; // as the panel takes them: into a list of its own
    // Positions go into the table the cruise core keeps, as the program's do,
    // and the first car looks down its path: whatever it sees lies on it, and
    // the rule's arithmetic gives an answer for it.
    CarPositions positions;
    RoadAhead road;
    qint64 clockMs = 0;

    void startAfresh()
    {
        events = 0;
        seen = 0;
        players.forget();
        positions.clear();
        road.restart();
        clockMs += 10 * CarPositions::freshForMs; // nothing of the last stream is fresh
    }
    void placeCars(const IS_MCI &p)
    {
        ++events;
        clockMs += 50;
        positions.place(p, clockMs, p.Info[0].PLID);
        const RoadAhead::Sight sight = road.look(positions, p.Info[0].PLID, clockMs);
        const CarPositions::Track *own = positions.fresh(p.Info[0].PLID, clockMs);
        for (const std::optional<RoadAhead::Car> &car : { sight.ahead, sight.oncoming }) {
            if (!car)
                continue;
            // Its centre less than a car's length behind the driver's (the
            // bodies overlap), or ahead, and no further than the look ahead
            // (the bumpers' metres taken off, give or take a rounding).
            const double rounding = 1e-9;
            const bool onThePath = car->distance > -2.0 * RoadAhead::carLength - rounding
                && car->distance <= RoadAhead::lookAhead - RoadAhead::carLength + rounding;
            if (!own || !onThePath || !std::isfinite(car->speed) || !std::isfinite(car->acceleration))
                abort();
            seen += unsigned(FollowRule::tooClose({ own->speed, own->acceleration() }, *car, 2.0));
        }
    }
};

// The link with four buttons (three clickable) and a listener on every signal,
// made once. The stream goes through a receive path of the link's own kind,
// which a new input resets as a new connection does.
struct Receiver
{
    Receiver()
        : one(1, 0, 1, 0, ISB_LIGHT | ISB_CLICK | 1, 0, 20, 20, 40, 10, "Cruise: off", nullptr)
        , two(1, 0, 2, 0, ISB_LIGHT | ISB_CLICK | 2, 0, 20, 32, 19, 10, "Resume/Accel", nullptr)
        , three(1, 0, 3, 0, ISB_LIGHT | ISB_CLICK | 2, 0, 41, 32, 19, 10, "Set/Coast", nullptr)
        , label(1, 0, 4, 0, ISB_LIGHT, 0, 0, 0, 10, 10, "not clickable", nullptr)
        , stream(link)
    {
        for (IS_BTN *button : { &one, &two, &three, &label })
            stream.registerButton(button);
        listen();
    }

    void listen()
    {
        using LFSComm::InSimComm;
        QObject::connect(&link, &InSimComm::raise_IS_STA, [this](const IS_STA &p) {
            ++heard.events;
            heard.seen += p.Flags + p.RaceLaps + unsigned(p.trackText.size());
        });
        QObject::connect(&link, &InSimComm::raise_IS_MSO, [this](const IS_MSO &p) {
            ++heard.events;
            heard.seen += unsigned(p.msgText.size());
        });
        QObject::connect(&link, &InSimComm::raise_IS_TINY, [this](const IS_TINY &p) {
            ++heard.events;
            heard.seen += p.SubT;
        });
        QObject::connect(&link, &InSimComm::raise_IS_SMALL, [this](const IS_SMALL &p) {
            ++heard.events;
            heard.seen += p.UVal;
        });
        QObject::connect(&link, &InSimComm::raise_IS_BFN, [this](const IS_BFN &p) {
            ++heard.events;
            heard.seen += p.SubT;
        });
        QObject::connect(&link, &InSimComm::raise_IS_NPL, [this](const IS_NPL &p) {
            ++heard.events;
            heard.players.join(p.PLID, p.PType);
            heard.seen += unsigned(p.playerName.size()) + p.Spare;
        });
        QObject::connect(&link, &InSimComm::raise_IS_PLP, [this](const IS_PLP &p) {
            ++heard.events;
            heard.seen += p.PLID;
        });
        QObject::connect(&link, &InSimComm::raise_IS_PLL, [this](const IS_PLL &p) {
            ++heard.events;
            heard.players.leave(p.PLID);
        });
        QObject::connect(&link, &InSimComm::raise_IS_TOC, [this](const IS_TOC &p) {
            ++heard.events;
            heard.players.takenOver(p.PLID);
            heard.seen += p.NewUCID;
        });
        QObject::connect(&link, &InSimComm::raise_IS_MCI, [this](const IS_MCI &p) { heard.placeCars(p); });
        QObject::connect(&link, &InSimComm::raise_errorOccurred, [this](LFSComm::Error error) {
            ++heard.events;
            heard.seen += unsigned(error);
        });
        for (IS_BTN *button : { &one, &two, &three }) {
            QObject::connect(button, &IS_BTN::raise_clicked, [this, button](const IS_BTC &click) {
                ++heard.events;
                button->setText(QStringLiteral("clicked %1").arg(click.CFlags));
                link.sendPacket(button); // not connected: refused, as at start-up
            });
        }
    }

    LFSComm::InSimComm link;
    IS_BTN one;
    IS_BTN two;
    IS_BTN three;
    IS_BTN label;
    LFSComm::InSimDispatcher stream;
    Heard heard;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    static Receiver receiver;
    receiver.stream.reset();
    receiver.heard.startAfresh();
    FuzzInput input(data, size);
    ReferenceFraming reference(QByteArray::fromHex("010203"));

    // The first byte picks how the rest is sliced into deliveries.
    const uint8_t sliceSeed = input.byte();
    unsigned slices = 0;
    while (!input.atEnd()) {
        const size_t wanted = 1 + (sliceSeed * 31u + slices * 17u) % 97u;
        size_t got = 0;
        const char *bytes = input.take(wanted, &got);
        receiver.stream.feed(QByteArray::fromRawData(bytes, int(got)));
        reference.append(bytes, got);
        if (receiver.heard.events != reference.events)
            abort();
        ++slices;
    }
    // Player 0 is nobody's, whatever came.
    if (receiver.heard.players.isOwnCar(0))
        abort();
    return 0;
}
