#include "insimhandler.h"

#include "app/sharedcruiseblock.h"
#include "packets/is_isi.h"
#include "packets/packettype.h"

#include <QDebug>
#include <QEventLoop>
#include <QMutexLocker>

#include <cmath>

using namespace LFSPackets;

namespace {
// Speeds in m/s, single precision like the state they change.
constexpr float smallStep = 0.2778f; // about 1 km/h
constexpr float largeStep = 2.7778f; // about 10 km/h
constexpr float engageMinimum = 3.0f; // a speed must be above this to engage
constexpr float coastFloor = 3.1f; // replaces a coasted target of 3.0 or less
constexpr float kmhFactor = 3.6f;

constexpr quint16 inGameFlag = 0x0100; // bit 0 of the first Flags byte, as read
constexpr quint8 qualifying = 2; // RaceInProg

constexpr int connectAttempts = 17;
constexpr quint16 insimPort = 29999;
constexpr int retryInterval = 2000; // ms between tries while there is no connection
constexpr int attemptDone = 1; // how a wait for one attempt ends when not stopped

const char statusOff[] = "Cruise: off";

// The panel in the simulator's 0..200 grid: the status button across the top,
// the two commands side by side 2 units below it, 2 units apart. All are light,
// clickable buttons in one of the standard colours (1 status, 2 commands).
struct PanelButton
{
    quint8 clickId;
    quint8 style;
    quint8 left;
    quint8 top;
    quint8 width;
    const char *text;
};
constexpr quint8 buttonHeight = 10;
constexpr PanelButton statusLayout = { 1, ISB_LIGHT | ISB_CLICK | 1, 20, 20, 40, statusOff };
constexpr PanelButton accelLayout = { 2, ISB_LIGHT | ISB_CLICK | 2, 20, 32, 19, "Resume/Accel" };
constexpr PanelButton coastLayout = { 3, ISB_LIGHT | ISB_CLICK | 2, 41, 32, 19, "Set/Coast" };

IS_BTN *makeButton(const PanelButton &b, QObject *parent)
{
    // ReqI 1 comes back in the button's clicks; UCID 0 is the local screen.
    return new IS_BTN(1, 0, b.clickId, 0, b.style, 0, b.left, b.top, b.width, buttonHeight, b.text, parent);
}

float stepOf(const IS_BTC &click)
{
    return (click.CFlags & ISB_RMB) ? largeStep : smallStep;
}
} // namespace

InSimHandler::InSimHandler(QObject *parent)
    : QObject(parent)
    , insim(nullptr)
    , statusButton(makeButton(statusLayout, this))
    , accelButton(makeButton(accelLayout, this))
    , coastButton(makeButton(coastLayout, this))
    , clearButtons(new IS_BFN(BFN_CLEAR, 0, 0, this))
{
    insim.registerButton(statusButton);
    insim.registerButton(accelButton);
    insim.registerButton(coastButton);
    retryTimer.setInterval(retryInterval);
}

// The link goes first (a member), closing the connection; the buttons it
// still names are deleted afterwards with the QObject children.
InSimHandler::~InSimHandler() = default;

qint16 InSimHandler::start()
{
    qDebug() << "Waiting for InSim...";
    insim.setConnectTimeout(-1);

    qint16 result = LFSComm::NoConnection;
    for (int attempt = 0; attempt < connectAttempts && result != LFSComm::Success; ++attempt) {
        if (!waitForAttempt(&result))
            return result; // stopped: no more attempts, nothing more to say
    }

    // From here on the simulator may come and go: the link says when it goes,
    // and the timer tries again while it is away.
    connect(&insim, &LFSComm::InSimComm::raise_connectionLost, this, &InSimHandler::on_connectionLost);
    connect(&insim, &LFSComm::InSimComm::raise_connectFinished, this, &InSimHandler::on_connectFinished);
    connect(&retryTimer, &QTimer::timeout, this, &InSimHandler::on_retryDue);

    if (result != LFSComm::Success) {
        qDebug() << "Cannot connect to InSim:" << insim.lastError();
        retryTimer.start();
        return result;
    }
    connected();
    return result;
}

void InSimHandler::startAttempt()
{
    // The admin password is a setting, empty by default, and never shown.
    const QString admin = qEnvironmentVariable("TACHYLINE_ADMIN_PASSWORD");
    const LFSPackets::IS_ISI init(0, 0, 0, QChar(0), 0, admin, QStringLiteral("Tachyline"), this);
    insim.startConnecting(QHostAddress(QStringLiteral("127.0.0.1")), insimPort, init, true);
}

// One start-up attempt, with the event loop running so that a stop request is
// seen: an attempt may hang for minutes against a port that takes no
// connection. False when the application was told to exit meanwhile.
bool InSimHandler::waitForAttempt(qint16 *result)
{
    QEventLoop wait;
    const QMetaObject::Connection finished
        = connect(&insim, &LFSComm::InSimComm::raise_connectFinished, &wait, [&](qint16 code) {
              *result = code;
              wait.exit(attemptDone);
          });
    startAttempt();
    const bool done = !insim.isConnecting() || wait.exec() == attemptDone;
    disconnect(finished);
    if (!done)
        insim.abortConnecting();
    return done;
}

void InSimHandler::connected()
{
    qDebug() << "InSim connected.";
    if (wired)
        return;
    wired = true;
    connect(statusButton, SIGNAL(raise_clicked(LFSPackets::IS_BTC)), this, SLOT(on_statusClicked(LFSPackets::IS_BTC)));
    connect(accelButton, SIGNAL(raise_clicked(LFSPackets::IS_BTC)), this, SLOT(on_accelClicked(LFSPackets::IS_BTC)));
    connect(coastButton, SIGNAL(raise_clicked(LFSPackets::IS_BTC)), this, SLOT(on_coastClicked(LFSPackets::IS_BTC)));
    connect(&insim, SIGNAL(raise_IS_STA(LFSPackets::IS_STA)), this, SLOT(on_IS_STA(LFSPackets::IS_STA)));
}

void InSimHandler::on_retryDue()
{
    // A try still under way after a whole interval hangs: start afresh.
    insim.abortConnecting();
    startAttempt();
}

void InSimHandler::on_connectFinished(qint16 result)
{
    // A failed try says nothing: the next one follows with the timer.
    if (result != LFSComm::Success)
        return;
    retryTimer.stop();
    connected();
}

void InSimHandler::on_connectionLost()
{
    qDebug() << "InSim connection lost:" << insim.lastError();
    // The driver no longer sees the panel, and a game that quit must not find
    // the companion still holding speed when it comes back.
    forgetPanel();
    cruiseAllowed = false;
    retryTimer.start();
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
    forgetPanel();
}

void InSimHandler::forgetPanel()
{
    switchCruiseOff(false);
    // Goes out with the next showing of the panel.
    statusButton->setText(statusOff);
    buttonsShown = false;
}

void InSimHandler::forbidCruise()
{
    cruiseAllowed = false;
    if (switchCruiseOff(true))
        showCruiseOff();
}

// Switches cruise off and forgets the held speed: the block shows engaged 0 and
// target 0, and Resume has nothing to restore. With onlyWhenEngaged a cruise
// that is off already is left unwritten. True when the block was written.
bool InSimHandler::switchCruiseOff(bool onlyWhenEngaged)
{
    bool written = false;
    {
        QMutexLocker lock(&cruiseMutex);
        if (!onlyWhenEngaged || cruiseState.engaged == 1) {
            cruiseState.engaged = 0;
            cruiseState.targetSpeed = 0.0f;
            mirrorCruiseState();
            written = true;
        }
    }
    resumeSpeed = 0.0f;
    return written;
}

void InSimHandler::on_coastClicked(const LFSPackets::IS_BTC &click)
{
    // A click that arrives after the panel went (a late one, or a stray one)
    // changes nothing and sends nothing.
    if (!buttonsShown)
        return;
    bool engaging = false;
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged == 1) {
            cruiseState.targetSpeed -= stepOf(click);
            if (cruiseState.targetSpeed <= engageMinimum)
                cruiseState.targetSpeed = coastFloor;
        } else if (cruiseState.currentSpeed > engageMinimum && std::isfinite(cruiseState.currentSpeed)
            && cruiseAllowed) {
            cruiseState.engaged = 1;
            cruiseState.targetSpeed = cruiseState.currentSpeed;
            engaging = true;
        } else {
            return; // refused: nothing copied, sent or remembered
        }
        mirrorCruiseState();
        resumeSpeed = cruiseState.targetSpeed;
    }
    if (engaging)
        emit raise_cruiseEngaged();
    showHeldSpeed();
}

void InSimHandler::on_accelClicked(const LFSPackets::IS_BTC &click)
{
    if (!buttonsShown)
        return;
    bool engaging = false;
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged == 1) {
            cruiseState.targetSpeed += stepOf(click);
            resumeSpeed = cruiseState.targetSpeed;
        } else if (resumeSpeed > engageMinimum) {
            // Every report that forbids cruise also clears resumeSpeed.
            cruiseState.engaged = 1;
            cruiseState.targetSpeed = resumeSpeed;
            engaging = true;
        } else {
            return;
        }
        mirrorCruiseState();
    }
    if (engaging)
        emit raise_cruiseEngaged();
    showHeldSpeed();
}

void InSimHandler::on_statusClicked(const LFSPackets::IS_BTC &)
{
    if (!buttonsShown)
        return;
    switchCruiseOff(false);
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
