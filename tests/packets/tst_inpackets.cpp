#include "packets/is_btc.h"
#include "packets/is_mso.h"
#include "packets/is_sta.h"
#include "packets/is_ver.h"

#include <QTest>

using namespace LFSPackets;

class tst_InPackets : public QObject
{
    Q_OBJECT

private slots:
    void staFields();
    void staInGameFlag_data();
    void staInGameFlag();
    void staTrackStaysInField();
    void staShort();

    void verFields();
    void verTextsStayInTheirFields();

    void msoFields();
    void msoShort();
    void msoFullWidth();
    void msoTypedText_data();
    void msoTypedText();

    void btcFields_data();
    void btcFields();
};

void tst_InPackets::staFields()
{
    const QByteArray wire = QByteArray::fromHex("1c050300"
                                                "3f800000"
                                                "0102"
                                                "0405060708"
                                                "02090a0b0c"
                                                "424c32000000"
                                                "0d0e");
    QCOMPARE(wire.size(), 28);
    const IS_STA sta(wire, nullptr);
    QCOMPARE(sta.Size, quint8(28));
    QCOMPARE(sta.Type, quint8(5));
    QCOMPARE(sta.ReqI, quint8(3));
    QCOMPARE(sta.Zero, quint8(0));
    QCOMPARE(sta.ReplaySpeed, 1.0f);
    QCOMPARE(sta.Flags, quint16(0x0102));
    QCOMPARE(sta.InGameCam, quint8(4));
    QCOMPARE(sta.ViewPLID, quint8(5));
    QCOMPARE(sta.NumP, quint8(6));
    QCOMPARE(sta.NumConns, quint8(7));
    QCOMPARE(sta.NumFinished, quint8(8));
    QCOMPARE(sta.RaceInProg, quint8(2));
    QCOMPARE(sta.QualMins, quint8(9));
    QCOMPARE(sta.RaceLaps, quint8(10));
    QCOMPARE(sta.Spare2, quint8(11));
    QCOMPARE(sta.Spare3, quint8(12));
    QCOMPARE(QByteArray(sta.Track, 6), QByteArray::fromHex("424c32000000"));
    QCOMPARE(sta.Weather, quint8(13));
    QCOMPARE(sta.Wind, quint8(14));
    QCOMPARE(sta.trackText, QString("BL2"));
}

// clang-format off
void tst_InPackets::staInGameFlag_data()
{
    QTest::addColumn<QByteArray>("flagBytes");
    QTest::addColumn<quint16>("flags");

    QTest::newRow("01 00 is the in-game bit") << QByteArray::fromHex("0100") << quint16(0x0100);
    QTest::newRow("00 01 is not") << QByteArray::fromHex("0001") << quint16(0x0001);
    QTest::newRow("ff fe") << QByteArray::fromHex("fffe") << quint16(0xfffe);
}
// clang-format on

void tst_InPackets::staInGameFlag()
{
    QFETCH(QByteArray, flagBytes);
    QFETCH(quint16, flags);

    QByteArray wire = QByteArray::fromHex("1c050000") + QByteArray(24, '\0');
    wire.replace(8, 2, flagBytes);
    QCOMPARE(IS_STA(wire, nullptr).Flags, flags);
}

void tst_InPackets::staTrackStaysInField()
{
    const QByteArray wire
        = QByteArray::fromHex("1c050000") + QByteArray(16, '\0') + QByteArray("AS7REV") + QByteArray("XY");
    const IS_STA sta(wire, nullptr);
    QCOMPARE(sta.trackText, QString("AS7REV"));
    QCOMPARE(sta.Weather, quint8('X'));

    QByteArray latin = wire;
    latin[20] = char(0xe9);
    QCOMPARE(IS_STA(latin, nullptr).trackText, QString::fromUtf8("\u00e9S7REV"));
}

void tst_InPackets::staShort()
{
    // Fields partly or wholly past the end read 0; a float cut in half too.
    const IS_STA sta(QByteArray::fromHex("1c0501003f80"), nullptr);
    QCOMPARE(sta.Size, quint8(28));
    QCOMPARE(sta.ReqI, quint8(1));
    QCOMPARE(sta.ReplaySpeed, 0.0f);
    QCOMPARE(sta.Flags, quint16(0));
    QCOMPARE(sta.trackText, QString());

    const IS_STA empty(QByteArray(), nullptr);
    QCOMPARE(empty.Size, quint8(0));
    QCOMPARE(empty.Wind, quint8(0));
}

void tst_InPackets::verFields()
{
    const QByteArray wire = QByteArray::fromHex("14020700") + QByteArray("0.7F\0\0\0\0", 8)
        + QByteArray("S3\0\0\0\0", 6) + QByteArray::fromHex("0009");
    const IS_VER ver(wire, nullptr);
    QCOMPARE(ver.Size, quint8(20));
    QCOMPARE(ver.Type, quint8(2));
    QCOMPARE(ver.ReqI, quint8(7));
    QCOMPARE(ver.versionText, QString("0.7F"));
    QCOMPARE(ver.productText, QString("S3"));
}

void tst_InPackets::verTextsStayInTheirFields()
{
    const QByteArray wire
        = QByteArray::fromHex("14020100") + QByteArray("12345678") + QByteArray("ABCDEF") + QByteArray("ZZ");
    const IS_VER ver(wire, nullptr);
    QCOMPARE(ver.versionText, QString("12345678"));
    QCOMPARE(ver.productText, QString("ABCDEF"));
}

void tst_InPackets::msoFields()
{
    const QByteArray wire
        = QByteArray::fromHex("880b000102030405") + QByteArray("^7Driver^L : hello") + QByteArray(110, '\0');
    QCOMPARE(wire.size(), 136);
    const IS_MSO mso(wire, nullptr);
    QCOMPARE(mso.Size, quint8(136));
    QCOMPARE(mso.Type, quint8(11));
    QCOMPARE(mso.ReqI, quint8(0));
    QCOMPARE(mso.Zero, quint8(1));
    QCOMPARE(mso.UCID, quint8(2));
    QCOMPARE(mso.PLID, quint8(3));
    QCOMPARE(mso.UserType, quint8(4));
    QCOMPARE(mso.TextStart, quint8(5));
    QCOMPARE(mso.msgText, QString("^7Driver^L : hello"));
}

void tst_InPackets::msoShort()
{
    const QByteArray wire = QByteArray::fromHex("880b000000000000") + QByteArray(32, 'q');
    const IS_MSO mso(wire, nullptr);
    QCOMPARE(mso.msgText, QString(32, QChar('q')));
    QCOMPARE(QByteArray(mso.Msg + 32, 96), QByteArray(96, '\0'));
}

void tst_InPackets::msoFullWidth()
{
    const QByteArray wire = QByteArray::fromHex("880b000000000000") + QByteArray(128, 'w') + "tail";
    QCOMPARE(IS_MSO(wire, nullptr).msgText, QString(128, QChar('w')));
}

// clang-format off
void tst_InPackets::msoTypedText_data()
{
    QTest::addColumn<int>("textStart");
    QTest::addColumn<QString>("typed");

    QTest::newRow("behind the name") << 13 << "cc 80";
    QTest::newRow("from the start") << 0 << "^7Driver^L : cc 80";
    QTest::newRow("at the end of the text") << 18 << "";
    QTest::newRow("past the field: nothing") << 200 << "";
}
// clang-format on

void tst_InPackets::msoTypedText()
{
    QFETCH(int, textStart);
    QFETCH(QString, typed);

    QByteArray wire
        = QByteArray::fromHex("880b000000000300") + QByteArray("^7Driver^L : cc 80") + QByteArray(110, '\0');
    wire[7] = char(textStart);
    const IS_MSO mso(wire, nullptr);
    QCOMPARE(mso.typedText(), typed);
    QCOMPARE(mso.msgText, QString("^7Driver^L : cc 80")); // the whole text, as ever
}

// clang-format off
void tst_InPackets::btcFields_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("fields"); // Size Type ReqI UCID ClickID Inst CFlags

    QTest::newRow("whole") << QByteArray::fromHex("082e01020304051f") << QByteArray::fromHex("082e0102030405");
    QTest::newRow("Sp3 not needed") << QByteArray::fromHex("082e010203040a") << QByteArray::fromHex("082e010203040a");
    QTest::newRow("short: CFlags reads 0") << QByteArray::fromHex("082e0102") << QByteArray::fromHex("082e0102000000");
    QTest::newRow("over-long: ignored") << QByteArray::fromHex("082e0100030002ffffffff") << QByteArray::fromHex("082e0100030002");
}
// clang-format on

void tst_InPackets::btcFields()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, fields);

    const IS_BTC btc(wire, nullptr);
    const QByteArray got = QByteArray(1, char(btc.Size)) + char(btc.Type) + char(btc.ReqI) + char(btc.UCID)
        + char(btc.ClickID) + char(btc.Inst) + char(btc.CFlags);
    QCOMPARE(got.toHex(), fields.toHex());
}

QTEST_APPLESS_MAIN(tst_InPackets)
#include "tst_inpackets.moc"
