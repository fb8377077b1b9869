// SPDX-License-Identifier: GPL-3.0-or-later
#include "packets/is_bfn.h"
#include "packets/is_small.h"
#include "packets/is_tiny.h"
#include "packets/packettype.h"

#include <QRandomGenerator>
#include <QTest>

using namespace LFSPackets;

class tst_TwoWayPackets : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void randomRoundTrip();
    void smallValue_data();
    void smallValue();
    void shortSmallStillWritesEight();
    void fieldConstructors();
    void bfnFromTheSimulator_data();
    void bfnFromTheSimulator();
};

// clang-format off
void tst_TwoWayPackets::roundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("tiny keep-alive") << "tiny" << QByteArray::fromHex("04030700");
    QTest::newRow("tiny odd size and type") << "tiny" << QByteArray::fromHex("ff00fe01");
    QTest::newRow("small") << "small" << QByteArray::fromHex("08040102deadbeef");
    QTest::newRow("small odd header") << "small" << QByteArray::fromHex("0c99000000000001");
    QTest::newRow("bfn: the driver cleared the buttons") << "bfn" << QByteArray::fromHex("082a000200000000");
    QTest::newRow("bfn: the driver asks for them") << "bfn" << QByteArray::fromHex("082a000300000000");
    QTest::newRow("bfn every byte distinct") << "bfn" << QByteArray::fromHex("2a2b0102030405f6");
}
// clang-format on

void tst_TwoWayPackets::roundTrip()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, wire);
    if (kind == "tiny")
        QCOMPARE(IS_TINY(wire, nullptr).toByteArray().toHex(), wire.toHex());
    else if (kind == "small")
        QCOMPARE(IS_SMALL(wire, nullptr).toByteArray().toHex(), wire.toHex());
    else
        QCOMPARE(IS_BFN(wire, nullptr).toByteArray().toHex(), wire.toHex());
}

void tst_TwoWayPackets::randomRoundTrip()
{
    QRandomGenerator rng(20261215);
    for (int i = 0; i < 500; ++i) {
        QByteArray tiny(4, '\0'), small(8, '\0');
        for (char &c : tiny)
            c = char(rng.bounded(256));
        for (char &c : small)
            c = char(rng.bounded(256));
        QCOMPARE(IS_TINY(tiny, nullptr).toByteArray(), tiny);
        QCOMPARE(IS_SMALL(small, nullptr).toByteArray(), small);
        QCOMPARE(IS_BFN(small, nullptr).toByteArray(), small);
    }
}

// clang-format off
void tst_TwoWayPackets::smallValue_data()
{
    QTest::addColumn<QByteArray>("valueBytes");
    QTest::addColumn<quint32>("uval");

    QTest::newRow("00 00 00 01") << QByteArray::fromHex("00000001") << quint32(16777216);
    QTest::newRow("01 00 00 00") << QByteArray::fromHex("01000000") << quint32(1);
}
// clang-format on

void tst_TwoWayPackets::smallValue()
{
    QFETCH(QByteArray, valueBytes);
    QFETCH(quint32, uval);
    QCOMPARE(IS_SMALL(QByteArray::fromHex("08040000") + valueBytes, nullptr).UVal, uval);
}

void tst_TwoWayPackets::shortSmallStillWritesEight()
{
    const IS_SMALL small(QByteArray::fromHex("08040305"), nullptr);
    QCOMPARE(small.UVal, quint32(0));
    QCOMPARE(small.ReqI, quint8(3));
    QCOMPARE(small.SubT, quint8(5));
    QCOMPARE(small.toByteArray().toHex(), QByteArray("0804030500000000"));

    const IS_TINY tiny(QByteArray::fromHex("04"), nullptr);
    QCOMPARE(tiny.toByteArray().toHex(), QByteArray("04000000"));
}

void tst_TwoWayPackets::fieldConstructors()
{
    QCOMPARE(IS_TINY(0, 2, nullptr).toByteArray().toHex(), QByteArray("04030002"));
    QCOMPARE(IS_TINY(nullptr).toByteArray().toHex(), QByteArray("04030000"));
    QCOMPARE(IS_SMALL(9, 1, 0x04030201, nullptr).toByteArray().toHex(), QByteArray("0804090101020304"));
    QCOMPARE(IS_SMALL(nullptr).toByteArray().toHex(), QByteArray("0804000000000000"));
}

// clang-format off
void tst_TwoWayPackets::bfnFromTheSimulator_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("subT");
    QTest::addColumn<int>("ucid");
    QTest::addColumn<int>("clickId");
    QTest::addColumn<QByteArray>("writtenBack");

    QTest::newRow("SHIFT+B: cleared") << QByteArray::fromHex("082a000200000000") << int(BFN_USER_CLEAR) << 0 << 0
                                      << QByteArray::fromHex("082a000200000000");
    QTest::newRow("SHIFT+B again: asked for") << QByteArray::fromHex("082a0003000000") << int(BFN_REQUEST) << 0 << 0
                                              << QByteArray::fromHex("082a000300000000");
    QTest::newRow("fields in order") << QByteArray::fromHex("082a07020509") << 2 << 5 << 9
                                     << QByteArray::fromHex("082a070205090000");
    QTest::newRow("short: missing bytes read 0") << QByteArray::fromHex("082a") << 0 << 0 << 0
                                                 << QByteArray::fromHex("082a000000000000");
}
// clang-format on

void tst_TwoWayPackets::bfnFromTheSimulator()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, subT);
    QFETCH(int, ucid);
    QFETCH(int, clickId);
    QFETCH(QByteArray, writtenBack);

    const IS_BFN bfn(wire, nullptr);
    QCOMPARE(int(bfn.SubT), subT);
    QCOMPARE(int(bfn.UCID), ucid);
    QCOMPARE(int(bfn.ClickID), clickId);
    QCOMPARE(bfn.toByteArray().toHex(), writtenBack.toHex());
}

QTEST_APPLESS_MAIN(tst_TwoWayPackets)
#include "tst_twowaypackets.moc"
