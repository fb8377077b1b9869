// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/cruiseblockpublisher.h"
#include "block/cruiseblockreader.h"
#include "block/sharedcruiseblock.h"

#include <QTest>

#include <cstring>
#include <limits>
#include <memory>

class tst_SharedCruiseBlock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fieldsLandAtTheirOffsets_data();
    void fieldsLandAtTheirOffsets();
    void copyIsWholeRecord();
    void beatCountsCopies_data();
    void beatCountsCopies();
    void keptOffPublishesOff();
    void nothingWrittenUntilPublished();

private:
    // Holds one whole record: two floats, engaged, a reserved byte and the 16-bit beat make 4 + 4
    // + 1 + 1 + 2 = 12 bytes. A plain byte array promises no alignment, so alignas(4) gives it
    // that of a float.
    alignas(4) unsigned char view[12];
    std::unique_ptr<CruiseBlockPublisher> publisher;
};

void tst_SharedCruiseBlock::init()
{
    // No expected byte in the tables is 0xee, so a byte that publish() leaves unwritten shows up
    // in the comparison.
    std::memset(view, 0xee, sizeof view);
    publisher = std::make_unique<CruiseBlockPublisher>(view);
}

void tst_SharedCruiseBlock::cleanup()
{
    publisher.reset();
    CruiseBlockPublisher::stopKeepingOff();
}

// clang-format off
void tst_SharedCruiseBlock::fieldsLandAtTheirOffsets_data()
{
    QTest::addColumn<float>("current");
    QTest::addColumn<float>("target");
    QTest::addColumn<int>("engaged");
    QTest::addColumn<QByteArray>("bytes");

    // The first copy: beat 1, little-endian in bytes 10 and 11.
    QTest::newRow("all zero") << 0.0f << 0.0f << 0 << QByteArray::fromHex("00000000" "00000000" "00000100");
    // 12.5f is 0x41480000, which little-endian order stores as 00 00 48 41.
    QTest::newRow("first telemetry 12.5") << 12.5f << 0.0f << 0 << QByteArray::fromHex("00004841" "00000000" "00000100");
    QTest::newRow("holding 22.0 at 21.75") << 21.75f << 22.0f << 1 << QByteArray::fromHex("0000ae41" "0000b041" "01000100");
    // The NaN row is why bytes are compared and not floats: a NaN is not equal to itself, but its
    // pattern 0x7fc00000 can be checked.
    QTest::newRow("negative and nan") << -1.0f << std::numeric_limits<float>::quiet_NaN() << 0
                                      << QByteArray::fromHex("000080bf" "0000c07f" "00000100");
}
// clang-format on

void tst_SharedCruiseBlock::fieldsLandAtTheirOffsets()
{
    QFETCH(float, current);
    QFETCH(float, target);
    QFETCH(int, engaged);
    QFETCH(QByteArray, bytes);

    SharedCruiseBlock &state = publisher->state();
    state.currentSpeed = current;
    state.targetSpeed = target;
    state.engaged = quint8(engaged);
    publisher->publish();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view), 12).toHex(), bytes.toHex());
    // And a companion reads back what was written, each field from its own bytes.
    const CruiseBlockReader::Reading reading = CruiseBlockReader::decode(bytes);
    QCOMPARE(QByteArray::number(reading.currentSpeed), QByteArray::number(current));
    QCOMPARE(QByteArray::number(reading.targetSpeed), QByteArray::number(target));
    QCOMPARE(int(reading.engaged), engaged);
    QCOMPARE(reading.beat, quint16(1));
}

void tst_SharedCruiseBlock::copyIsWholeRecord()
{
    // One change copies everything not yet published, and the reserved bytes stay zero.
    SharedCruiseBlock &state = publisher->state();
    state.engaged = 1;
    state.targetSpeed = 30.0f;
    state.currentSpeed = 5.0f;
    publisher->publish();
    SharedCruiseBlock seen;
    std::memcpy(&seen, view, sizeof seen);
    QCOMPARE(seen.currentSpeed, 5.0f);
    QCOMPARE(seen.targetSpeed, 30.0f);
    QCOMPARE(seen.engaged, quint8(1));
    QCOMPARE(seen.reserved, quint8(0));
}

// clang-format off
void tst_SharedCruiseBlock::beatCountsCopies_data()
{
    QTest::addColumn<int>("beatBefore");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QByteArray>("lastWord");

    QTest::newRow("one copy") << 0 << 1 << QByteArray::fromHex("01000100");
    QTest::newRow("three copies") << 0 << 3 << QByteArray::fromHex("01000300");
    // 255 + 1 is 256, or 0x0100: the low byte in front becomes 00 and the high byte behind it 01.
    QTest::newRow("into the high byte") << 255 << 1 << QByteArray::fromHex("01000001");
    QTest::newRow("to the last value") << 65534 << 1 << QByteArray::fromHex("0100ffff");
    QTest::newRow("wraps from 65535 to 0") << 65535 << 1 << QByteArray::fromHex("01000000");
    // 65535 goes to 0 and then to 1, the same word as after a very first copy, so a beat shows
    // change and not age.
    QTest::newRow("and on past it") << 65535 << 2 << QByteArray::fromHex("01000100");
}
// clang-format on

void tst_SharedCruiseBlock::beatCountsCopies()
{
    QFETCH(int, beatBefore);
    QFETCH(int, copies);
    QFETCH(QByteArray, lastWord);

    publisher->state().engaged = 1;
    publisher->state().beat = quint16(beatBefore);
    for (int i = 0; i < copies; ++i)
        publisher->publish();
    // Engaged, the zero byte and the beat: one word, so a reader never sees
    // a new beat beside an old engaged.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view + 8), 4).toHex(), lastWord.toHex());
    QCOMPARE(CruiseBlockReader::decode(view).beat, quint16(beatBefore + copies));
}

// A stop under way: whatever the state says, the block says off, beat and
// speeds as ever; released, it says what the state says again.
void tst_SharedCruiseBlock::keptOffPublishesOff()
{
    publisher->state().engaged = 1;
    publisher->state().targetSpeed = 22.0f;
    CruiseBlockPublisher::keepOff();
    QVERIFY(CruiseBlockPublisher::isKeptOff());
    publisher->publish();
    CruiseBlockPublisher::stopKeepingOff();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view), 12).toHex(),
        QByteArray::fromHex("00000000"
                            "0000b041"
                            "00000100")
            .toHex());
    QCOMPARE(publisher->state().engaged, quint8(1));
    publisher->publish();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view + 8), 4).toHex(), QByteArray("01000200"));
}

// The view is the block's until the owner publishes: making the writer
// changes nothing in it.
void tst_SharedCruiseBlock::nothingWrittenUntilPublished()
{
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view), 12), QByteArray(12, char(0xee)));
    publisher->publish();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view), 12).toHex(), QByteArray("000000000000000000000100"));
}

QTEST_APPLESS_MAIN(tst_SharedCruiseBlock)
#include "tst_sharedcruiseblock.moc"
