#include "insimhandler.h"

#include "app/sharedcruiseblock.h"
#include "packets/is_isi.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
// Speeds in m/s, single precision like the state they change.
constexpr float smallStep = 0.2778f; // about 1 km/h
constexpr float largeStep = 2.7778f; // about 10 km/h
constexpr float engageMinimum = 3.0f; // a speed must be above this to engage
constexpr float coastFloor = 3.1f; // replaces a coasted target of 3.0 or less
constexpr float kmhFactor = 3.6f;

constexpr quint8 rightButton = 2; // CFlags
constexpr quint16 inGameFlag = 0x0100; // bit 0 of the first Flags byte, as read
constexpr quint8 qualifying = 2; // RaceInProg

constexpr int connectAttempts = 17;
constexpr quint16 insimPort = 29999;

const char statusOff[] = "Cruise: off";

float stepOf(const LFSPackets::IS_BTC &click)
{
    return (click.CFlags & rightButton) ? largeStep : smallStep;
}
} // namespace

InSimHandler::InSimHandler(QObject *parent)
    : QObject(parent)
    , insim(nullptr)
    , statusButton(new LFSPackets::IS_BTN(1, 0, 1, 0, 25, 0, 20, 20, 40, 10, statusOff, this))
    , accelButton(new LFSPackets::IS_BTN(1, 0, 2, 0, 26, 0, 20, 32, 19, 10, "Resume/Accel", this))
    , coastButton(new LFSPackets::IS_BTN(1, 0, 3, 0, 26, 0, 41, 32, 19, 10, "Set/Coast", this))
    , clearButtons(new LFSPackets::IS_BFN(1, 0, 0, this))
{
    insim.registerButton(statusButton);
    insim.registerButton(accelButton);
    insim.registerButton(coastButton);
}

// The link goes first (a member), closing the connection; the buttons it
// still names are deleted afterwards with the QObject children.
InSimHandler::~InSimHandler() = default;

qint16 InSimHandler::start()
{
    // The admin password is a setting, empty by default, and never shown.
    const QString admin = qEnvironmentVariable("TACHYLINE_ADMIN_PASSWORD");
    const LFSPackets::IS_ISI init(0, 0, 0, QChar(0), 0, admin, QStringLiteral("Tachyline"), this);

    qDebug() << "Waiting for InSim...";
    insim.setConnectTimeout(-1);

    qint16 result = -2;
    for (int attempt = 0; attempt < connectAttempts && result != 0; ++attempt)
        result = insim.connectToInSim(QHostAddress(QStringLiteral("127.0.0.1")), insimPort, init, true);

    if (result != 0) {
        qDebug() << "Cannot connect to InSim:" << insim.lastError();
        return result;
    }

    qDebug() << "InSim connected.";
    connect(statusButton, SIGNAL(raise_clicked(LFSPackets::IS_BTC)), this, SLOT(on_statusClicked(LFSPackets::IS_BTC)));
    connect(accelButton, SIGNAL(raise_clicked(LFSPackets::IS_BTC)), this, SLOT(on_accelClicked(LFSPackets::IS_BTC)));
    connect(coastButton, SIGNAL(raise_clicked(LFSPackets::IS_BTC)), this, SLOT(on_coastClicked(LFSPackets::IS_BTC)));
    connect(&insim, SIGNAL(raise_IS_STA(LFSPackets::IS_STA)), this, SLOT(on_IS_STA(LFSPackets::IS_STA)));
    return result;
}

void InSimHandler::on_IS_STA(const LFSPackets::IS_STA &state)
{
    const bool inGame = state.Flags & inGameFlag;
    if (inGame && !buttonsShown) {
        insim.sendPacket(statusButton);
        insim.sendPacket(accelButton);
        insim.sendPacket(coastButton);
        buttonsShown = true;
    } else if (!inGame && buttonsShown) {
        hidePanel();
    }

    if (state.RaceInProg == qualifying || state.RaceLaps != 0)
        forbidCruise();
    else
        cruiseAllowed = true;
}

void InSimHandler::hidePanel()
{
    insim.sendPacket(clearButtons);
    {
        QMutexLocker lock(&cruiseMutex);
        cruiseState.engaged = 0;
        cruiseState.targetSpeed = 0.0f;
        mirrorCruiseState();
    }
    resumeSpeed = 0.0f;
    // Goes out with the next showing of the panel.
    statusButton->setText(statusOff);
    buttonsShown = false;
}

void InSimHandler::forbidCruise()
{
    cruiseAllowed = false;
    bool dropped = false;
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged == 1) {
            cruiseState.engaged = 0;
            cruiseState.targetSpeed = 0.0f;
            mirrorCruiseState();
            dropped = true;
        }
    }
    resumeSpeed = 0.0f;
    if (dropped)
        showCruiseOff();
}

void InSimHandler::on_coastClicked(const LFSPackets::IS_BTC &click)
{
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged == 1) {
            cruiseState.targetSpeed -= stepOf(click);
            if (cruiseState.targetSpeed <= engageMinimum)
                cruiseState.targetSpeed = coastFloor;
        } else if (cruiseState.currentSpeed > engageMinimum && cruiseAllowed) {
            cruiseState.engaged = 1;
            cruiseState.targetSpeed = cruiseState.currentSpeed;
        } else {
            return; // refused: nothing copied, sent or remembered
        }
        mirrorCruiseState();
        resumeSpeed = cruiseState.targetSpeed;
    }
    showHeldSpeed();
}

void InSimHandler::on_accelClicked(const LFSPackets::IS_BTC &click)
{
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged == 1) {
            cruiseState.targetSpeed += stepOf(click);
            resumeSpeed = cruiseState.targetSpeed;
        } else if (resumeSpeed > engageMinimum) {
            // Every report that forbids cruise also clears resumeSpeed.
            cruiseState.engaged = 1;
            cruiseState.targetSpeed = resumeSpeed;
        } else {
            return;
        }
        mirrorCruiseState();
    }
    showHeldSpeed();
}

void InSimHandler::on_statusClicked(const LFSPackets::IS_BTC &)
{
    {
        QMutexLocker lock(&cruiseMutex);
        cruiseState.engaged = 0;
        cruiseState.targetSpeed = 0.0f;
        mirrorCruiseState();
    }
    resumeSpeed = 0.0f;
    showCruiseOff();
}

void InSimHandler::on_cruiseDisengaged()
{
    // The OutGauge side has already cleared engaged; resumeSpeed is kept for Resume.
    showCruiseOff();
}

void InSimHandler::showHeldSpeed()
{
    // The product in double is exact; 'f' with no decimals rounds to the nearest
    // whole number in the C locale: 22.0 m/s shows 79, 25.0 shows 90.
    const double kmh = double(resumeSpeed) * double(kmhFactor);
    statusButton->setText(QStringLiteral("Cruise: Hold ") + QString::number(kmh, 'f', 0) + QStringLiteral(" km/h"));
    insim.sendPacket(statusButton);
}

void InSimHandler::showCruiseOff()
{
    statusButton->setText(statusOff);
    insim.sendPacket(statusButton);
}
