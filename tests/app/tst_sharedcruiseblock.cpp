#include "app/sharedcruiseblock.h"

#include <QTest>

#include <cstring>
#include <limits>

class tst_SharedCruiseBlock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fieldsLandAtTheirOffsets_data();
    void fieldsLandAtTheirOffsets();
    void copyIsWholeRecord();
    void mutexIsNotRecursive();

private:
    alignas(4) unsigned char view[12];
};

void tst_SharedCruiseBlock::init()
{
    std::memset(&cruiseState, 0, sizeof cruiseState);
    std::memset(view, 0xee, sizeof view);
    sharedView = view;
}

void tst_SharedCruiseBlock::cleanup()
{
    sharedView = nullptr;
}

// clang-format off
void tst_SharedCruiseBlock::fieldsLandAtTheirOffsets_data()
{
    QTest::addColumn<float>("current");
    QTest::addColumn<float>("target");
    QTest::addColumn<int>("engaged");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("all zero") << 0.0f << 0.0f << 0 << QByteArray(12, '\0');
    QTest::newRow("first telemetry 12.5") << 12.5f << 0.0f << 0 << QByteArray::fromHex("00004841" "00000000" "00000000");
    QTest::newRow("holding 22.0 at 21.75") << 21.75f << 22.0f << 1 << QByteArray::fromHex("0000ae41" "0000b041" "01000000");
    QTest::newRow("negative and nan") << -1.0f << std::numeric_limits<float>::quiet_NaN() << 0
                                      << QByteArray::fromHex("000080bf" "0000c07f" "00000000");
}
// clang-format on

void tst_SharedCruiseBlock::fieldsLandAtTheirOffsets()
{
    QFETCH(float, current);
    QFETCH(float, target);
    QFETCH(int, engaged);
    QFETCH(QByteArray, bytes);

    QMutexLocker lock(&cruiseMutex);
    cruiseState.currentSpeed = current;
    cruiseState.targetSpeed = target;
    cruiseState.engaged = quint8(engaged);
    mirrorCruiseState();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view), 12).toHex(), bytes.toHex());
}

void tst_SharedCruiseBlock::copyIsWholeRecord()
{
    // One change copies everything not yet published, and the reserved bytes stay zero.
    QMutexLocker lock(&cruiseMutex);
    cruiseState.engaged = 1;
    cruiseState.targetSpeed = 30.0f;
    cruiseState.currentSpeed = 5.0f;
    mirrorCruiseState();
    SharedCruiseBlock seen;
    std::memcpy(&seen, view, sizeof seen);
    QCOMPARE(seen.currentSpeed, 5.0f);
    QCOMPARE(seen.targetSpeed, 30.0f);
    QCOMPARE(seen.engaged, quint8(1));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view + 9), 3), QByteArray(3, '\0'));
}

void tst_SharedCruiseBlock::mutexIsNotRecursive()
{
    QVERIFY(cruiseMutex.tryLock());
    QVERIFY(!cruiseMutex.tryLock());
    cruiseMutex.unlock();
}

QTEST_APPLESS_MAIN(tst_SharedCruiseBlock)
#include "tst_sharedcruiseblock.moc"
