// The InSim receive path: arbitrary bytes in arbitrary slices through framing and
// dispatch, with buttons registered and listeners that send, as the panel does.
#include "fuzzsupport.h"

#include "comm/insimcomm.h"

using namespace LFSPackets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    FuzzInput input(data, size);

    LFSComm::InSimComm link;
    IS_BTN one(1, 0, 1, 0, 25, 0, 20, 20, 40, 10, "Cruise: off", nullptr);
    IS_BTN two(1, 0, 2, 0, 26, 0, 20, 32, 19, 10, "Resume/Accel", nullptr);
    IS_BTN three(1, 0, 3, 0, 26, 0, 41, 32, 19, 10, "Set/Coast", nullptr);
    IS_BTN label(1, 0, 4, 0, 16, 0, 0, 0, 10, 10, "not clickable", nullptr);
    link.registerButton(&one);
    link.registerButton(&two);
    link.registerButton(&three);
    link.registerButton(&label);

    unsigned seen = 0;
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_STA,
        [&](const IS_STA &p) { seen += p.Flags + p.RaceLaps + unsigned(p.trackText.size()); });
    QObject::connect(
        &link, &LFSComm::InSimComm::raise_IS_MSO, [&](const IS_MSO &p) { seen += unsigned(p.msgText.size()); });
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_TINY, [&](const IS_TINY &p) { seen += p.SubT; });
    QObject::connect(&link, &LFSComm::InSimComm::raise_IS_SMALL, [&](const IS_SMALL &p) { seen += p.UVal; });
    QObject::connect(&link, &LFSComm::InSimComm::on_commError, [&](qint16 code) { seen += unsigned(-code); });
    for (IS_BTN *button : { &one, &two, &three }) {
        QObject::connect(button, &IS_BTN::raise_clicked, [&, button](const IS_BTC &click) {
            button->setText(QStringLiteral("clicked %1").arg(click.CFlags));
            link.sendPacket(button); // not connected: refused, as at start-up
            if (click.CFlags == 0xff)
                link.disconnectFromInSim();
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
        ++slices;
    }
    // A bad size byte holds the rest until the next delivery.
    for (int i = 0; i < 64; ++i)
        link.processIncoming(QByteArray());
    return 0;
}
