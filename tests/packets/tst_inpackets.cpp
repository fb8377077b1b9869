// SPDX-License-Identifier: GPL-3.0-or-later
#include "packets/is_btc.h"
#include "packets/is_mci.h"
#include "packets/is_mso.h"
#include "packets/is_npl.h"
#include "packets/is_pll.h"
#include "packets/is_plp.h"
#include "packets/is_sta.h"
#include "packets/is_toc.h"
#include "packets/is_ver.h"
#include "packets/packettype.h"

#include <QtEndian>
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

    void nplFields();
    void nplShort();
    void playerEvents_data();
    void playerEvents();

    void mciFields();
    void mciCarCount_data();
    void mciCarCount();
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
    // Least significant byte first: 3f 80 00 00 is no 1.0 but a tiny number,
    // and the simulator's 1.0 is 00 00 80 3f (below).
    QCOMPARE(sta.ReplaySpeed, qFromLittleEndian<float>(wire.constData() + 4));
    QCOMPARE(sta.Flags, quint16(0x0201));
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
    QByteArray realTime = wire;
    realTime.replace(4, 4, QByteArray::fromHex("0000803f"));
    QCOMPARE(IS_STA(realTime, nullptr).ReplaySpeed, 1.0f);
}

// clang-format off
void tst_InPackets::staInGameFlag_data()
{
    QTest::addColumn<QByteArray>("flagBytes");
    QTest::addColumn<quint16>("flags");

    QTest::newRow("01 00 is the in-game bit") << QByteArray::fromHex("0100") << quint16(ISS_GAME);
    QTest::newRow("00 01 is not") << QByteArray::fromHex("0001") << quint16(0x0100);
    QTest::newRow("ff fe") << QByteArray::fromHex("fffe") << quint16(0xfeff);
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

void tst_InPackets::nplFields()
{
    const QByteArray wire = QByteArray::fromHex("4c150207"
                                                "0906"
                                                "0840")
        + QByteArray("Driver Name").leftJustified(24, '\0') + QByteArray("PLATE123") + QByteArray("XRT\0", 4)
        + QByteArray("skin").leftJustified(16, '\0')
        + QByteArray::fromHex("01020304"
                              "0a0b0c0d"
                              "11223344"
                              "05060708");
    QCOMPARE(wire.size(), 76);
    const IS_NPL npl(wire, nullptr);
    QCOMPARE(npl.Size, quint8(76));
    QCOMPARE(npl.Type, quint8(ISP_NPL));
    QCOMPARE(npl.ReqI, quint8(2));
    QCOMPARE(npl.PLID, quint8(7));
    QCOMPARE(npl.UCID, quint8(9));
    QCOMPARE(npl.PType, quint8(PTYPE_AI | PTYPE_REMOTE));
    QCOMPARE(npl.Flags, quint16(0x4008));
    QCOMPARE(npl.playerName, QString("Driver Name"));
    QCOMPARE(QByteArray(npl.Plate, 8), QByteArray("PLATE123")); // no zero at the end
    QCOMPARE(QByteArray(npl.CName, 4), QByteArray("XRT\0", 4));
    QCOMPARE(QByteArray(npl.SName, 4), QByteArray("skin"));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(npl.Tyres), 4), QByteArray::fromHex("01020304"));
    QCOMPARE(npl.H_Mass, quint8(10));
    QCOMPARE(npl.H_TRes, quint8(11));
    QCOMPARE(npl.Model, quint8(12));
    QCOMPARE(npl.Pass, quint8(13));
    QCOMPARE(npl.Spare, quint32(0x44332211));
    QCOMPARE(npl.SetF, quint8(5));
    QCOMPARE(npl.NumP, quint8(6));
    QCOMPARE(npl.Sp2, quint8(7));
    QCOMPARE(npl.Sp3, quint8(8));
}

void tst_InPackets::nplShort()
{
    // Cut after the flags: the rest reads 0, the name empty; Size as it came.
    const IS_NPL npl(QByteArray::fromHex("08150003"
                                         "0404"
                                         "0000"),
        nullptr);
    QCOMPARE(npl.Size, quint8(8));
    QCOMPARE(npl.PLID, quint8(3));
    QCOMPARE(npl.PType, quint8(PTYPE_REMOTE));
    QCOMPARE(npl.playerName, QString());
    QCOMPARE(npl.NumP, quint8(0));
    QVERIFY(npl.Size < IS_NPL::layoutSize);

    // A name of all 24 bytes stays in its field.
    QByteArray full = QByteArray::fromHex("4c150001") + QByteArray(4, '\0') + QByteArray(24, 'N') + QByteArray(44, 'x');
    QCOMPARE(IS_NPL(full, nullptr).playerName, QString(24, 'N'));
}

// clang-format off
void tst_InPackets::playerEvents_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("plid");
    QTest::addColumn<int>("oldUcid"); // IS_TOC only
    QTest::addColumn<int>("newUcid");

    QTest::newRow("IS_PLP") << QByteArray::fromHex("04160005") << int(ISP_PLP) << 5 << 0 << 0;
    QTest::newRow("IS_PLL") << QByteArray::fromHex("04170009") << int(ISP_PLL) << 9 << 0 << 0;
    QTest::newRow("IS_TOC") << QByteArray::fromHex("081f0004" "02030000") << int(ISP_TOC) << 4 << 2 << 3;
    QTest::newRow("IS_TOC cut after its PLID") << QByteArray::fromHex("041f0004") << int(ISP_TOC) << 4 << 0 << 0;
    QTest::newRow("IS_PLP with nothing but its size") << QByteArray::fromHex("04") << 0 << 0 << 0 << 0;
}
// clang-format on

void tst_InPackets::playerEvents()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, type);
    QFETCH(int, plid);
    QFETCH(int, oldUcid);
    QFETCH(int, newUcid);

    if (type == ISP_TOC) {
        const IS_TOC toc(wire, nullptr);
        QCOMPARE(int(toc.Type), type);
        QCOMPARE(int(toc.PLID), plid);
        QCOMPARE(int(toc.OldUCID), oldUcid);
        QCOMPARE(int(toc.NewUCID), newUcid);
        return;
    }
    const IS_PLP plp(wire, nullptr);
    const IS_PLL pll(wire, nullptr);
    QCOMPARE(int(plp.Size), int(quint8(wire.at(0))));
    QCOMPARE(int(plp.Type), type);
    QCOMPARE(int(plp.PLID), plid);
    QCOMPARE(int(pll.PLID), plid);
}

// One car, byte by byte, least significant byte first as the simulator writes it.
void tst_InPackets::mciFields()
{
    const QByteArray wire = QByteArray::fromHex("20260701"
                                                "3412"
                                                "0500"
                                                "09"
                                                "02"
                                                "c0"
                                                "00"
                                                "00000100"
                                                "0080ffff"
                                                "78563412"
                                                "0040"
                                                "0080"
                                                "ff7f"
                                                "feff");
    QCOMPARE(wire.size(), 4 + 28);
    const IS_MCI mci(wire);
    QCOMPARE(mci.Size, quint8(32));
    QCOMPARE(mci.Type, quint8(ISP_MCI));
    QCOMPARE(mci.ReqI, quint8(7));
    QCOMPARE(mci.NumC, quint8(1));
    QCOMPARE(mci.carCount(), 1);
    const IS_MCI::CompCar &car = mci.Info[0];
    QCOMPARE(car.Node, quint16(0x1234));
    QCOMPARE(car.Lap, quint16(5));
    QCOMPARE(car.PLID, quint8(9));
    QCOMPARE(car.Position, quint8(2));
    QCOMPARE(car.Info, quint8(0xc0));
    QCOMPARE(car.X, qint32(65536)); // 1 m
    QCOMPARE(car.Y, qint32(-32768)); // -0.5 m
    QCOMPARE(car.Z, qint32(0x12345678));
    QCOMPARE(car.x(), 1.0);
    QCOMPARE(car.y(), -0.5);
    QCOMPARE(car.Speed, quint16(16384));
    QCOMPARE(car.metresPerSecond(), 50.0);
    QCOMPARE(car.Direction, quint16(32768));
    QCOMPARE(car.Heading, quint16(32767));
    QCOMPARE(car.AngVel, qint16(-2));
}

// clang-format off
void tst_InPackets::mciCarCount_data()
{
    QTest::addColumn<int>("numC"); // as the packet says
    QTest::addColumn<int>("present"); // cars whose bytes are there
    QTest::addColumn<int>("read");

    QTest::newRow("none") << 0 << 0 << 0;
    QTest::newRow("one") << 1 << 1 << 1;
    QTest::newRow("a full packet, eight") << 8 << 8 << 8;
    QTest::newRow("NumC says nine: eight at most") << 9 << 9 << 8;
    QTest::newRow("NumC says 255") << 255 << 8 << 8;
    QTest::newRow("NumC says three, two are there") << 3 << 2 << 2;
    QTest::newRow("NumC says one, two are there") << 1 << 2 << 1;
    QTest::newRow("cut inside a car") << 2 << 1 << 1;
}
// clang-format on

// What a packet says it holds and what it holds may differ: only cars that
// are really there are read, and never more than eight.
void tst_InPackets::mciCarCount()
{
    QFETCH(int, numC);
    QFETCH(int, present);
    QFETCH(int, read);

    QByteArray wire = QByteArray::fromHex("00260000");
    wire[3] = char(quint8(numC));
    for (int i = 0; i < present; ++i) {
        QByteArray car(28, '\0');
        car[4] = char(i + 1); // PLID
        wire += car;
    }
    if (QByteArray(QTest::currentDataTag()) == "cut inside a car")
        wire += QByteArray(27, '\x11');
    wire[0] = char(quint8(wire.size()));
    const IS_MCI mci(wire);
    QCOMPARE(mci.carCount(), read);
    for (int i = 0; i < read; ++i)
        QCOMPARE(int(mci.Info[i].PLID), i + 1);
}

QTEST_APPLESS_MAIN(tst_InPackets)
#include "tst_inpackets.moc"
