#include "packets/is_small.h"
#include "packets/is_tiny.h"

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
};

// clang-format off
void tst_TwoWayPackets::roundTrip_data()
{
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("tiny keep-alive") << QByteArray::fromHex("04030700");
    QTest::newRow("tiny odd size and type") << QByteArray::fromHex("ff00fe01");
    QTest::newRow("small") << QByteArray::fromHex("08040102deadbeef");
    QTest::newRow("small odd header") << QByteArray::fromHex("0c99000000000001");
}
// clang-format on

void tst_TwoWayPackets::roundTrip()
{
    QFETCH(QByteArray, wire);
    if (wire.size() == 4)
        QCOMPARE(IS_TINY(wire, nullptr).toByteArray().toHex(), wire.toHex());
    else
        QCOMPARE(IS_SMALL(wire, nullptr).toByteArray().toHex(), wire.toHex());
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
    }
}

// clang-format off
void tst_TwoWayPackets::smallValue_data()
{
    QTest::addColumn<QByteArray>("valueBytes");
    QTest::addColumn<quint32>("uval");

    QTest::newRow("00 00 00 01") << QByteArray::fromHex("00000001") << quint32(1);
    QTest::newRow("01 00 00 00") << QByteArray::fromHex("01000000") << quint32(16777216);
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
    QCOMPARE(IS_SMALL(9, 1, 0x01020304, nullptr).toByteArray().toHex(), QByteArray("0804090101020304"));
    QCOMPARE(IS_SMALL(nullptr).toByteArray().toHex(), QByteArray("0804000000000000"));
}

QTEST_APPLESS_MAIN(tst_TwoWayPackets)
#include "tst_twowaypackets.moc"
