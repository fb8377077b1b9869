// SPDX-License-Identifier: GPL-3.0-or-later
#include "programfixture.h"

#include "block/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "process/namedsharedmemory.h"
#include "programdriver.h"
#include "standininsim.h"
#include "standinoutgauge.h"

#include <QTest>

ProgramFixture::ProgramFixture() = default;
ProgramFixture::~ProgramFixture() = default;

void ProgramFixture::setUp(ProgramDriver &driver)
{
    NamedSharedMemory::remove(cruiseBlockName);
    program = &driver;
    insim = std::make_unique<StandinInSim>();
    sender = std::make_unique<StandinOutGauge>(LFSComm::simulatorAddress(), LFSComm::outgaugePort);
}

void ProgramFixture::tearDown()
{
    insim.reset();
    sender.reset();
    program = nullptr;
    NamedSharedMemory::remove(cruiseBlockName);
}

DrivingSession ProgramFixture::session()
{
    return DrivingSession(*program, *insim, *sender);
}

QString ProgramFixture::status() const
{
    return insim->screen().value(1).text;
}

void ProgramFixture::telemetry(float speed, float brake)
{
    StandinOutGauge::Car car;
    car.speed = speed;
    car.brake = brake;
    QVERIFY(sender->send(car));
}

void ProgramFixture::stop()
{
    sender->stopStreaming();
    QVERIFY2(program->stop(), program->console().constData());
}
