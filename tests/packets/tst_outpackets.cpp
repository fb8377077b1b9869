// SPDX-License-Identifier: GPL-3.0-or-later
#include "packets/is_bfn.h"
#include "packets/is_btn.h"
#include "packets/is_isi.h"
#include "packets/is_msl.h"
#include "packets/is_mst.h"
#include "packets/packettype.h"

#include <QtEndian>
#include <QTest>

using namespace LFSPackets;

class tst_OutPackets : public QObject
{
    Q_OBJECT

private slots:
    void isiBytes_data();
    void isiBytes();
    void isiDefaults();
    void isiLocalFlagAsTheSimulatorReadsIt();

    void btnBytes_data();
    void btnBytes();
    void btnTextSize_data();
    void btnTextSize();
    void btnShorterTextLeavesNoTrace();
    void btnHandSetSizeStaysInBuffer();

    void bfnBytes();

    void mstBytes_data();
    void mstBytes();

    void mslBytes_data();
    void mslBytes();
};

// clang-format off
void tst_OutPackets::isiBytes_data()
{
    QTest::addColumn<quint8>("reqI");
    QTest::addColumn<quint16>("udpPort");
    QTest::addColumn<quint16>("flags");
    QTest::addColumn<QChar>("prefix");
    QTest::addColumn<quint16>("interval");
    QTest::addColumn<QString>("admin");
    QTest::addColumn<QString>("iname");
    QTest::addColumn<QByteArray>("wire");

    const QByteArray zero16(16, '\0');
    QTest::newRow("the program's init packet: a guest's buttons, in the local area")
        << quint8(0) << quint16(0) << quint16(ISF_LOCAL) << QChar(0) << quint16(0) << QString()
        << QString("Tachyline")
        << QByteArray::fromHex("2c0100000000040000000000") + zero16
               + QByteArray("Tachyline") + QByteArray(7, '\0');
    QTest::newRow("no flags")
        << quint8(0) << quint16(0) << quint16(0) << QChar(0) << quint16(0) << QString()
        << QString("Tachyline")
        << QByteArray::fromHex("2c0100000000000000000000") + zero16
               + QByteArray("Tachyline") + QByteArray(7, '\0');
    QTest::newRow("every field distinct, words least significant byte first")
        << quint8(7) << quint16(0x3412) << quint16(0x7856) << QChar('!') << quint16(0xbc9a)
        << QString("pw") << QString("x")
        << QByteArray::fromHex("2c0107001234567800219abc") + QByteArray("pw") + QByteArray(14, '\0')
               + QByteArray("x") + QByteArray(15, '\0');
    QTest::newRow("names cut to 16 without a terminating zero")
        << quint8(0) << quint16(0) << quint16(0) << QChar(0) << quint16(0)
        << QString("ABCDEFGHIJKLMNOPQRST") << QString("abcdefghijklmnopqrst")
        << QByteArray::fromHex("2c0100000000000000000000") + QByteArray("ABCDEFGHIJKLMNOP")
               + QByteArray("abcdefghijklmnop");
    QTest::newRow("latin-1 kept, beyond latin-1 zero, prefix above 255 zero")
        << quint8(0) << quint16(0) << quint16(0) << QChar(0x20ac) << quint16(0)
        << QString::fromUtf8("\u00e9\u20ac") << QString::fromUtf8("\u00b0")
        << QByteArray::fromHex("2c0100000000000000000000") + QByteArray::fromHex("e9")
               + QByteArray(15, '\0') + QByteArray::fromHex("b0") + QByteArray(15, '\0');
}
// clang-format on

void tst_OutPackets::isiBytes()
{
    QFETCH(quint8, reqI);
    QFETCH(quint16, udpPort);
    QFETCH(quint16, flags);
    QFETCH(QChar, prefix);
    QFETCH(quint16, interval);
    QFETCH(QString, admin);
    QFETCH(QString, iname);
    QFETCH(QByteArray, wire);

    const IS_ISI isi(reqI, udpPort, flags, prefix, interval, admin, iname, nullptr);
    QCOMPARE(wire.size(), 44);
    QCOMPARE(isi.toByteArray().toHex(), wire.toHex());
}

void tst_OutPackets::isiDefaults()
{
    const IS_ISI isi(nullptr);
    QCOMPARE(isi.toByteArray(), QByteArray::fromHex("2c01") + QByteArray(42, '\0'));
}

// The simulator reads the word least significant byte first: it must find its 4.
void tst_OutPackets::isiLocalFlagAsTheSimulatorReadsIt()
{
    const QByteArray wire = IS_ISI(0, 0, ISF_LOCAL, QChar(0), 0, QString(), QString(), nullptr).toByteArray();
    QCOMPARE(qFromLittleEndian<quint16>(wire.constData() + 6), quint16(4));
}

// clang-format off
void tst_OutPackets::btnBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");

    // Header: Size Type ReqI UCID ClickID Inst BStyle TypeIn L T W H, all distinct.
    QTest::newRow("Cruise: off, one zero")
        << QString("Cruise: off")
        << QByteArray::fromHex("182d0102030405060708090a") + QByteArray("Cruise: off") + QByteArray(1, '\0');
    QTest::newRow("Set/Coast, three zeros")
        << QString("Set/Coast")
        << QByteArray::fromHex("182d0102030405060708090a") + QByteArray("Set/Coast") + QByteArray(3, '\0');
    QTest::newRow("Resume/Accel, four zeros")
        << QString("Resume/Accel")
        << QByteArray::fromHex("1c2d0102030405060708090a") + QByteArray("Resume/Accel") + QByteArray(4, '\0');
    QTest::newRow("empty")
        << QString() << QByteArray::fromHex("102d0102030405060708090a00000000");
    QTest::newRow("zero inside the text is still sent")
        << QString::fromUtf8("a\u20acb")
        << QByteArray::fromHex("102d0102030405060708090a61006200");
}
// clang-format on

void tst_OutPackets::btnBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);

    const IS_BTN btn(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, text, nullptr);
    QCOMPARE(btn.toByteArray().toHex(), wire.toHex());
    QCOMPARE(int(btn.Size), wire.size());
}

// clang-format off
void tst_OutPackets::btnTextSize_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("kept");

    const int rows[][3] = { { 0, 16, 0 },     { 1, 16, 1 },     { 3, 16, 3 },     { 4, 20, 4 },
                            { 11, 24, 11 },   { 12, 28, 12 },   { 235, 248, 235 }, { 236, 252, 236 },
                            { 237, 252, 237 }, { 238, 252, 238 }, { 239, 252, 239 }, { 240, 252, 238 },
                            { 500, 252, 238 } };
    for (const auto &row : rows)
        QTest::addRow("%d characters", row[0]) << row[0] << row[1] << row[2];
}
// clang-format on

void tst_OutPackets::btnTextSize()
{
    QFETCH(int, length);
    QFETCH(int, size);
    QFETCH(int, kept);

    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar('a' + i % 26);

    IS_BTN btn(nullptr);
    QCOMPARE(int(btn.Size), 12);
    btn.setText(text);
    QCOMPARE(int(btn.Size), size);
    QCOMPARE(btn.buttonText, text.left(kept));
    const QByteArray wire = btn.toByteArray();
    QCOMPARE(wire.size(), size);
    QCOMPARE(wire.mid(12, kept), text.left(kept).toLatin1());
    QCOMPARE(wire.mid(12 + kept), QByteArray(size - 12 - kept, '\0'));
}

void tst_OutPackets::btnShorterTextLeavesNoTrace()
{
    IS_BTN btn(1, 0, 1, 0, ISB_LIGHT | ISB_CLICK | 1, 0, 20, 20, 40, 10, "Cruise: Hold 123 km/h", nullptr);
    btn.setText("ab");
    QCOMPARE(int(btn.Size), 16);
    QCOMPARE(QByteArray(btn.Text, 240), QByteArray("ab") + QByteArray(238, '\0'));
}

void tst_OutPackets::btnHandSetSizeStaysInBuffer()
{
    IS_BTN btn(nullptr);
    btn.setText("x");
    btn.Size = 255;
    QCOMPARE(btn.toByteArray().size(), 12 + 240);
    btn.Size = 4;
    QCOMPARE(btn.toByteArray().size(), 12);
}

void tst_OutPackets::bfnBytes()
{
    QCOMPARE(IS_BFN(1, 0, 0, nullptr).toByteArray().toHex(), QByteArray("082a000100000000"));
    QCOMPARE(IS_BFN(0, 5, 9, nullptr).toByteArray().toHex(), QByteArray("082a000005090000"));
    QCOMPARE(IS_BFN(nullptr).toByteArray().toHex(), QByteArray("082a000000000000"));
}

// clang-format off
void tst_OutPackets::mstBytes_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("kept");

    const QString c63(63, QChar('m'));
    QTest::newRow("short") << QString("/echo hi") << QString("/echo hi");
    QTest::newRow("63 characters stay whole") << c63 << c63;
    QTest::newRow("64 are cut to 62") << QString(64, QChar('m')) << QString(62, QChar('m'));
    QTest::newRow("100 are cut to 62") << QString(100, QChar('m')) << QString(62, QChar('m'));
}
// clang-format on

void tst_OutPackets::mstBytes()
{
    QFETCH(QString, message);
    QFETCH(QString, kept);

    const IS_MST mst(message, nullptr);
    QCOMPARE(mst.msgText, kept);
    const QByteArray wire = mst.toByteArray();
    QCOMPARE(wire.size(), 68);
    QCOMPARE(wire.left(4).toHex(), QByteArray("440d0000"));
    QCOMPARE(wire.mid(4), kept.toLatin1() + QByteArray(64 - kept.size(), '\0'));
}

// clang-format off
void tst_OutPackets::mslBytes_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("sound");
    QTest::addColumn<QString>("kept");

    const QString c127(127, QChar('m'));
    QTest::newRow("an answer") << QString("Tachyline: holding 80 km/h") << int(SND_MESSAGE)
                               << QString("Tachyline: holding 80 km/h");
    QTest::newRow("a refusal, with its sound") << QString("Tachyline: not in the game") << int(SND_ERROR)
                                               << QString("Tachyline: not in the game");
    QTest::newRow("127 characters stay whole") << c127 << int(SND_SILENT) << c127;
    QTest::newRow("128 are cut to 127: always terminated") << QString(128, QChar('m')) << int(SND_SILENT) << c127;
    QTest::newRow("beyond latin-1 is zero") << QString::fromUtf8("\u20ac5") << int(SND_SILENT) << QString::fromUtf8("\u20ac5");
}
// clang-format on

void tst_OutPackets::mslBytes()
{
    QFETCH(QString, message);
    QFETCH(int, sound);
    QFETCH(QString, kept);

    const IS_MSL msl(message, quint8(sound), nullptr);
    QCOMPARE(msl.msgText, kept);
    const QByteArray wire = msl.toByteArray();
    QCOMPARE(wire.size(), 132);
    QCOMPARE(wire.left(4).toHex(), (QByteArray::fromHex("842800") + char(sound)).toHex());
    QByteArray text(128, '\0');
    for (int i = 0; i < kept.size(); ++i)
        text[i] = char(kept.at(i).unicode() <= 0xff ? kept.at(i).unicode() : 0);
    QCOMPARE(wire.mid(4).toHex(), text.toHex());
    QCOMPARE(wire.at(131), '\0');
}

QTEST_APPLESS_MAIN(tst_OutPackets)
#include "tst_outpackets.moc"
