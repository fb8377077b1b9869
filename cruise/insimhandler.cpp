#include "insimhandler.h"

#include "app/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "cruise/oghandler.h"
#include "packets/is_isi.h"
#include "packets/is_msl.h"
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
constexpr double typedMaximumKmh = 400.0; // the fastest speed a command may ask for


constexpr int connectAttempts = 17;
constexpr int retryInterval = 2000; // ms between tries while there is no connection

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

// A lowered target of 3.0 m/s or less becomes the floor: cruise never coasts to a stop.
float coasted(float target)
{
    return target <= engageMinimum ? coastFloor : target;
}
} // namespace

InSimHandler::InSimHandler(QObject *parent)
    : QObject(parent)
    , insim(nullptr)
    , statusButton(makeButton(statusLayout, this))
    , accelButton(makeButton(accelLayout, this))
    , coastButton(makeButton(coastLayout, this))
    , clearButtons(new IS_BFN(BFN_CLEAR, 0, 0, this))
    , retryTimer(this)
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
        const std::optional<qint16> outcome = waitForAttempt();
        if (!outcome)
            return LFSComm::NoConnection; // stopped: no more attempts, nothing more to say
        result = *outcome;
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

void InSimHandler::watchTelemetry(const OGHandler *feed)
{
    telemetry = feed;
}

void InSimHandler::startAttempt()
{
    // The admin password is a setting, empty by default, and never shown. The
    // program runs beside the driver's own game, as a guest's: its buttons go to
    // the local area, where a server's buttons cannot clash with them.
    const QString admin = qEnvironmentVariable("TACHYLINE_ADMIN_PASSWORD");
    const LFSPackets::IS_ISI init(0, 0, ISF_LOCAL, QChar(0), 0, admin, QStringLiteral("Tachyline"), this);
    insim.startConnecting(LFSComm::simulatorAddress(), LFSComm::insimPort, init, true);
}

// One start-up attempt, with the event loop running so that a stop request is
// seen: an attempt may hang for minutes against a port that takes no
// connection. Its result, or nothing when the application was told to exit
// meanwhile (which ends every event loop, this one too).
std::optional<qint16> InSimHandler::waitForAttempt()
{
    QEventLoop wait;
    std::optional<qint16> result;
    const QMetaObject::Connection finished
        = connect(&insim, &LFSComm::InSimComm::raise_connectFinished, &wait, [&](qint16 code) {
              result = code;
              wait.quit();
          });
    startAttempt();
    // An attempt may also be over before startAttempt() returns.
    if (insim.isConnecting())
        wait.exec();
    disconnect(finished);
    if (!result)
        insim.abortConnecting();
    return result;
}

void InSimHandler::connected()
{
    qDebug() << "InSim connected.";
    // A new connection: the simulator holds no buttons of this program, shown or hidden.
    panelHidden = false;
    if (wired)
        return;
    wired = true;
    connect(statusButton, SIGNAL(raise_clicked(LFSPackets::IS_BTC)), this, SLOT(on_statusClicked(LFSPackets::IS_BTC)));
    connect(accelButton, SIGNAL(raise_clicked(LFSPackets::IS_BTC)), this, SLOT(on_accelClicked(LFSPackets::IS_BTC)));
    connect(coastButton, SIGNAL(raise_clicked(LFSPackets::IS_BTC)), this, SLOT(on_coastClicked(LFSPackets::IS_BTC)));
    connect(&insim, SIGNAL(raise_IS_STA(LFSPackets::IS_STA)), this, SLOT(on_IS_STA(LFSPackets::IS_STA)));
    connect(&insim, SIGNAL(raise_IS_BFN(LFSPackets::IS_BFN)), this, SLOT(on_IS_BFN(LFSPackets::IS_BFN)));
    connect(&insim, SIGNAL(raise_IS_MSO(LFSPackets::IS_MSO)), this, SLOT(on_IS_MSO(LFSPackets::IS_MSO)));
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
    // The driver no longer sees the panel, and a game that quit must not find
    // the companion still holding speed when it comes back: off before the
    // console line, which may be slow to go out.
    forgetPanel();
    inGame = false;
    cruiseAllowed = false;
    retryTimer.start();
    qDebug() << "InSim connection lost:" << insim.lastError();
}

void InSimHandler::on_IS_STA(const LFSPackets::IS_STA &state)
{
    const bool nowInGame = state.Flags & ISS_GAME;
    if (!nowInGame && inGame)
        leaveGame();
    inGame = nowInGame;
    // A panel the driver hid stays hidden until asked for, in this game or the next.
    if (inGame && !buttonsShown && !panelHidden)
        showPanel();

    if (state.RaceInProg == RACE_QUALIFYING || state.RaceLaps != 0)
        forbidCruise();
    else
        cruiseAllowed = true;
}

void InSimHandler::on_IS_BFN(const LFSPackets::IS_BFN &function)
{
    if (function.SubT == BFN_USER_CLEAR) {
        // SHIFT+B: the simulator has taken the buttons off the screen itself.
        // Cruise is left as it is: the pedals still drop it.
        panelHidden = true;
        buttonsShown = false;
    } else if (function.SubT == BFN_REQUEST) {
        panelHidden = false;
        if (inGame && !buttonsShown)
            showPanel();
    }
}

void InSimHandler::showPanel()
{
    insim.sendPacket(statusButton);
    insim.sendPacket(accelButton);
    insim.sendPacket(coastButton);
    buttonsShown = true;
}

void InSimHandler::leaveGame()
{
    if (buttonsShown)
        insim.sendPacket(clearButtons);
    forgetPanel();
}

void InSimHandler::forgetPanel()
{
    switchCruiseOff();
    // Goes out with the next showing of the panel.
    statusButton->setText(statusOff);
    buttonsShown = false;
}

void InSimHandler::forbidCruise()
{
    cruiseAllowed = false;
    if (switchEngagedCruiseOff())
        showCruiseOff();
}

// Switches cruise off and forgets the held speed: the block shows engaged 0 and
// target 0, and Resume has nothing to restore.
void InSimHandler::switchCruiseOff()
{
    QMutexLocker lock(&cruiseMutex);
    clearCruiseLocked();
    resumeSpeed = 0.0f;
}

// The same for an engaged cruise; one that is off already is left unwritten,
// its held speed forgotten all the same. True when cruise was engaged.
bool InSimHandler::switchEngagedCruiseOff()
{
    QMutexLocker lock(&cruiseMutex);
    const bool wasEngaged = cruiseState.engaged == 1;
    if (wasEngaged)
        clearCruiseLocked();
    resumeSpeed = 0.0f;
    return wasEngaged;
}

void InSimHandler::clearCruiseLocked()
{
    cruiseState.engaged = 0;
    cruiseState.targetSpeed = 0.0f;
    mirrorCruiseState();
}

// Engages on the car the telemetry shows (the caller holds cruiseMutex).
void InSimHandler::engageLocked(float target)
{
    cruiseState.engaged = 1;
    cruisePlayers.held = cruisePlayers.viewed;
    holdLocked(target);
}

// A new speed to hold, published and remembered for Resume (the caller holds
// cruiseMutex).
void InSimHandler::holdLocked(float target)
{
    cruiseState.targetSpeed = target;
    mirrorCruiseState();
    resumeSpeed = target;
}

// After a command that leaves cruise engaged.
void InSimHandler::engaged(bool fromOff)
{
    if (fromOff)
        emit raise_cruiseEngaged();
    showHeldSpeed();
}

void InSimHandler::on_coastClicked(const LFSPackets::IS_BTC &click)
{
    // A click that arrives while the panel is not shown (a late one, or a
    // stray one) changes nothing and sends nothing.
    if (!buttonsShown)
        return;
    bool fromOff = false;
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged == 1) {
            holdLocked(coasted(cruiseState.targetSpeed - stepOf(click)));
        } else if (whyNotEngageLocked(false).isEmpty()) {
            engageLocked(cruiseState.currentSpeed);
            fromOff = true;
        } else {
            return; // refused: nothing copied, sent or remembered
        }
    }
    engaged(fromOff);
}

void InSimHandler::on_accelClicked(const LFSPackets::IS_BTC &click)
{
    if (!buttonsShown)
        return;
    bool fromOff = false;
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged == 1) {
            holdLocked(cruiseState.targetSpeed + stepOf(click));
        } else if (whyNotEngageLocked(true).isEmpty()) {
            engageLocked(resumeSpeed);
            fromOff = true;
        } else {
            return;
        }
    }
    engaged(fromOff);
}

void InSimHandler::on_statusClicked(const LFSPackets::IS_BTC &)
{
    if (!buttonsShown)
        return;
    switchCruiseOff();
    showCruiseOff();
}

void InSimHandler::on_cruiseDisengaged()
{
    // The OutGauge side has already cleared engaged; resumeSpeed is kept for Resume.
    // On the screen now: the process may be about to be suspended.
    showCruiseOff();
    insim.flush();
}

void InSimHandler::on_IS_MSO(const LFSPackets::IS_MSO &message)
{
    if (message.UserType != MSO_O)
        return;
    const std::optional<CruiseCommand> typed = CruiseCommand::parse(message.typedText());
    if (!typed)
        return; // another program's command
    switch (typed->kind) {
    case CruiseCommand::Hold: holdCommand(typed->kmh); break;
    case CruiseCommand::Change: changeCommand(typed->kmh); break;
    case CruiseCommand::Resume: resumeCommand(); break;
    case CruiseCommand::Off: offCommand(); break;
    case CruiseCommand::Usage: answer(CruiseCommand::usage(), true); break;
    }
}

// Set's rules, or Resume's, for the buttons and the typed commands alike (the
// caller holds cruiseMutex): why cruise may not be engaged now, in the words
// that answer a typed command; empty when it may. A click is refused silently.
QString InSimHandler::whyNotEngageLocked(bool resuming) const
{
    if (!inGame)
        return QStringLiteral("Tachyline: not in the game");
    if (!cruiseAllowed)
        return QStringLiteral("Tachyline: cruise is not allowed in this session");
    // Pedals that cannot be seen cannot drop the cruise.
    if (!telemetry || !telemetry->telemetryFresh())
        return QStringLiteral("Tachyline: no telemetry");
    if (resuming && !(resumeSpeed > engageMinimum))
        return QStringLiteral("Tachyline: no held speed to resume");
    if (cruisePlayers.viewed == 0)
        return QStringLiteral("Tachyline: no car in the telemetry");
    if (!resuming && !(cruiseState.currentSpeed > engageMinimum && std::isfinite(cruiseState.currentSpeed)))
        return QStringLiteral("Tachyline: the car must be moving");
    return QString();
}

void InSimHandler::holdCommand(double kmh)
{
    const float target = float(kmh / double(kmhFactor));
    if (!(target > coastFloor))
        return answer(QStringLiteral("Tachyline: %1 km/h is too slow to hold").arg(kmh), true);
    if (kmh > typedMaximumKmh)
        return answer(QStringLiteral("Tachyline: %1 km/h at most").arg(typedMaximumKmh), true);
    holdTyped(target);
}

void InSimHandler::resumeCommand()
{
    holdTyped(std::nullopt);
}

// Holds the typed target, or with none the held speed ("cc on"): engages when
// off and allowed, and answers the driver either way.
void InSimHandler::holdTyped(std::optional<float> target)
{
    bool fromOff = false;
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged == 1 && target) {
            holdLocked(*target);
        } else if (cruiseState.engaged != 1) {
            const QString why = whyNotEngageLocked(!target);
            if (!why.isEmpty()) {
                lock.unlock();
                return answer(why, true);
            }
            engageLocked(target.value_or(resumeSpeed));
            fromOff = true;
        }
    }
    engaged(fromOff);
    answer(holding(), false);
}

void InSimHandler::changeCommand(double kmh)
{
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged != 1) {
            lock.unlock();
            return answer(QStringLiteral("Tachyline: cruise is off; cc on resumes it"), true);
        }
        // As Coast: never below 3.1 m/s; and no faster than a typed speed may be.
        const float target = coasted(cruiseState.targetSpeed + float(kmh / double(kmhFactor)));
        holdLocked(std::min(target, float(typedMaximumKmh / double(kmhFactor))));
    }
    engaged(false);
    answer(holding(), false);
}

void InSimHandler::offCommand()
{
    bool wasOn = false;
    {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged == 1) {
            // As a pedal does: the held speed stays for cc on and Resume.
            cruiseState.engaged = 0;
            mirrorCruiseState();
            wasOn = true;
        }
    }
    if (wasOn)
        showCruiseOff();
    answer(QStringLiteral("Tachyline: cruise off"), false);
}

QString InSimHandler::holding() const
{
    return QStringLiteral("Tachyline: holding %1 km/h").arg(heldKmh());
}

// A line on the driver's screen only, never on anyone else's.
void InSimHandler::answer(const QString &text, bool refused)
{
    LFSPackets::IS_MSL message(text, refused ? SND_ERROR : SND_MESSAGE, nullptr);
    insim.sendPacket(message);
}

QString InSimHandler::heldKmh() const
{
    // The product in double is exact; 'f' with no decimals rounds to the nearest
    // whole number in the C locale: 22.0 m/s shows 79, 25.0 shows 90.
    return QString::number(double(resumeSpeed) * double(kmhFactor), 'f', 0);
}

void InSimHandler::showHeldSpeed()
{
    statusButton->setText(QStringLiteral("Cruise: Hold ") + heldKmh() + QStringLiteral(" km/h"));
    if (buttonsShown)
        insim.sendPacket(statusButton);
}

void InSimHandler::showCruiseOff()
{
    // A panel that is not shown keeps its text for the next showing: a lone
    // status button must not come back on its own.
    statusButton->setText(statusOff);
    if (buttonsShown)
        insim.sendPacket(statusButton);
}
