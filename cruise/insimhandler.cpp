// SPDX-License-Identifier: GPL-3.0-or-later
#include "insimhandler.h"

#include "cruise/cruisecommand.h"
#include "cruise/panellayout.h"
#include "packets/is_msl.h"
#include "packets/packettype.h"

#include <QDebug>

using namespace LFSPackets;

namespace {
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
namespace Layout = PanelLayout;
constexpr quint8 left = Layout::defaultLeft;
constexpr quint8 top = Layout::defaultTop;
constexpr quint8 commandsTop = top + Layout::buttonHeight + Layout::gap;
constexpr PanelButton statusLayout = { 1, ISB_LIGHT | ISB_CLICK | 1, left, top, Layout::statusWidth, statusOff };
constexpr PanelButton accelLayout
    = { 2, ISB_LIGHT | ISB_CLICK | 2, left, commandsTop, Layout::commandWidth, "Resume/Accel" };
constexpr PanelButton coastLayout = { 3, ISB_LIGHT | ISB_CLICK | 2, left + Layout::commandWidth + Layout::gap,
    commandsTop, Layout::commandWidth, "Set/Coast" };

IS_BTN *makeButton(const PanelButton &b, QObject *parent)
{
    // ReqI 1 comes back in the button's clicks; UCID 0 is the local screen.
    return new IS_BTN(1, 0, b.clickId, 0, b.style, 0, b.left, b.top, b.width, Layout::buttonHeight, b.text, parent);
}

// Asks for a state report right after the init packet: a driver already in the
// game gets the panel at once, not at the next change of the game's state.
constexpr quint8 stateRequestId = 1;
// And for the player list, which says which car is the driver's own.
constexpr quint8 playerListRequestId = 2;
// And, while following, for the cars' positions.
constexpr quint8 positionsRequestId = 3;

} // namespace

InSimHandler::InSimHandler(CruiseControl &cruise, quint16 insimPort, QObject *parent)
    : QObject(parent)
    , cruise(cruise)
    , insim(nullptr)
    , reconnector(insim, LFSComm::simulatorAddress(), insimPort, this)
    , statusButton(makeButton(statusLayout, this))
    , accelButton(makeButton(accelLayout, this))
    , coastButton(makeButton(coastLayout, this))
    , clearButtons(new IS_BFN(BFN_CLEAR, 0, 0, this))
{
    insim.registerButton(statusButton);
    insim.registerButton(accelButton);
    insim.registerButton(coastButton);
    connect(statusButton, &IS_BTN::raise_clicked, this, &InSimHandler::on_statusClicked);
    connect(accelButton, &IS_BTN::raise_clicked, this, &InSimHandler::on_accelClicked);
    connect(coastButton, &IS_BTN::raise_clicked, this, &InSimHandler::on_coastClicked);
    connect(&insim, &LFSComm::InSimComm::raise_IS_STA, this, &InSimHandler::on_IS_STA);
    connect(&insim, &LFSComm::InSimComm::raise_IS_BFN, this, &InSimHandler::on_IS_BFN);
    connect(&insim, &LFSComm::InSimComm::raise_IS_MSO, this, &InSimHandler::on_IS_MSO);
    connect(&insim, &LFSComm::InSimComm::raise_IS_TINY, this, &InSimHandler::on_IS_TINY);
    connect(&insim, &LFSComm::InSimComm::raise_IS_NPL, this, &InSimHandler::on_IS_NPL);
    connect(&insim, &LFSComm::InSimComm::raise_IS_PLP, this, &InSimHandler::on_IS_PLP);
    connect(&insim, &LFSComm::InSimComm::raise_IS_PLL, this, &InSimHandler::on_IS_PLL);
    connect(&insim, &LFSComm::InSimComm::raise_IS_TOC, this, &InSimHandler::on_IS_TOC);
    // Before the reconnector's own listener: cruise is off before any line about the loss.
    connect(&insim, &LFSComm::InSimComm::raise_connectionLost, this, &InSimHandler::on_connectionLost);
    connect(&reconnector, &LFSComm::InSimReconnector::raise_reconnected, this, &InSimHandler::on_reconnected);
    connect(
        &reconnector, &LFSComm::InSimReconnector::raise_connectionHeld, this, [] { qDebug() << "InSim connected."; });
    connect(&reconnector, &LFSComm::InSimReconnector::raise_refusedAfterInit, this, [] {
        qDebug() << "The simulator closed the connection right after the init packet: is the admin password right?";
    });
    connect(&cruise, &CruiseControl::engagedChanged, this, &InSimHandler::on_engagedChanged);
    connect(&cruise, &CruiseControl::targetChanged, this, &InSimHandler::on_targetChanged);
    connect(&cruise, &CruiseControl::followingChanged, this, &InSimHandler::on_followingChanged);
    connect(&cruise, &CruiseControl::unitChanged, this, &InSimHandler::on_unitChanged);
    connect(&insim, &LFSComm::InSimComm::raise_IS_MCI, this, &InSimHandler::on_IS_MCI);
    positionsDue.setInterval(positionsIntervalMs);
    connect(&positionsDue, &QTimer::timeout, this, &InSimHandler::on_positionsDue);
}

void InSimHandler::setPanelPosition(quint8 left, quint8 top)
{
    const int dx = int(left) - int(statusLayout.left);
    const int dy = int(top) - int(statusLayout.top);
    for (IS_BTN *button : { statusButton, accelButton, coastButton }) {
        button->L = quint8(int(button->L) + dx);
        button->T = quint8(int(button->T) + dy);
    }
}

void InSimHandler::setAdminPassword(const QString &password)
{
    adminPassword = password;
}

float InSimHandler::stepOf(const IS_BTC &click) const
{
    return (click.CFlags & ISB_RMB) ? cruise.largeClickStep() : cruise.smallClickStep();
}

// The link goes first (a member), closing the connection; the buttons it
// still names are deleted afterwards with the QObject children.
InSimHandler::~InSimHandler() = default;

bool InSimHandler::start()
{
    qDebug() << "Waiting for InSim...";
    // The program runs beside the driver's own game, as a guest's: its buttons
    // go to the local area, where a server's buttons cannot clash with them.
    initPacket
        = std::make_unique<IS_ISI>(0, 0, ISF_LOCAL, QChar(0), 0, adminPassword, QStringLiteral("Tachyline"), nullptr);

    const LFSComm::InSimReconnector::Start start = reconnector.connectAtStart(*initPacket);
    if (start == LFSComm::InSimReconnector::Start::Stopped)
        return false; // nothing more to say
    if (start == LFSComm::InSimReconnector::Start::Failed) {
        qDebug() << "Cannot connect to InSim:" << insim.errorString();
        return false;
    }
    useConnection();
    return true;
}

void InSimHandler::useConnection()
{
    // A new connection: the simulator holds no buttons of this program, shown or hidden.
    panelHidden = false;
    IS_TINY stateRequest(stateRequestId, TINY_SST, nullptr);
    insim.sendPacket(stateRequest);
    requestPlayerList();
}

void InSimHandler::requestPlayerList()
{
    IS_TINY request(playerListRequestId, TINY_NPL, nullptr);
    insim.sendPacket(request);
}

void InSimHandler::on_reconnected()
{
    useConnection();
}

void InSimHandler::on_connectionLost()
{
    // The driver no longer sees the panel, and a game that quit must not find
    // the companion still holding speed when it comes back: off before the
    // console line, which may be slow to go out.
    forgetPanel();
    cruise.loseSimulator();
    // One that never held was refused, which the reconnector says.
    if (reconnector.connectionHeld())
        qDebug() << "InSim connection lost:" << insim.errorString();
}

void InSimHandler::on_IS_STA(const LFSPackets::IS_STA &state)
{
    CruiseControl::Session session;
    session.inGame = state.Flags & ISS_GAME;
    session.allowsCruise = state.RaceInProg != RACE_QUALIFYING && state.RaceLaps == 0;
    // Leaving the game takes the panel away before cruise goes off: no status
    // button goes out just before the buttons are cleared.
    if (!session.inGame && cruise.isInGame()) {
        if (buttonsShown)
            insim.sendPacket(clearButtons);
        forgetPanel();
    }
    cruise.report(session);
    // A panel the driver hid stays hidden until asked for, in this game or the next.
    if (session.inGame && !buttonsShown && !panelHidden)
        showPanel();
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
        if (cruise.isInGame() && !buttonsShown)
            showPanel();
    }
}

void InSimHandler::on_IS_TINY(const LFSPackets::IS_TINY &tiny)
{
    if (tiny.SubT == TINY_CLR || tiny.SubT == TINY_MPE)
        cruise.playersCleared();
}

void InSimHandler::on_IS_NPL(const LFSPackets::IS_NPL &player)
{
    // Cut short, the packet does not say whose the car is: someone else's,
    // then, on which nothing engages.
    const quint8 type = player.Size >= IS_NPL::layoutSize ? player.PType : quint8(PTYPE_REMOTE);
    cruise.playerJoined(player.PLID, type);
}

void InSimHandler::on_IS_PLP(const LFSPackets::IS_PLP &player)
{
    cruise.playerToPits(player.PLID);
}

void InSimHandler::on_IS_PLL(const LFSPackets::IS_PLL &player)
{
    cruise.playerLeft(player.PLID);
}

void InSimHandler::on_IS_TOC(const LFSPackets::IS_TOC &takeOver)
{
    cruise.playerTakenOver(takeOver.PLID);
    // Whose the car is now, the list says.
    requestPlayerList();
}

void InSimHandler::showPanel()
{
    insim.sendPacket(statusButton);
    insim.sendPacket(accelButton);
    insim.sendPacket(coastButton);
    buttonsShown = true;
}

void InSimHandler::forgetPanel()
{
    // Goes out with the next showing of the panel.
    statusButton->setText(statusOff);
    buttonsShown = false;
}

// A click that arrives while the panel is not shown (a late one, or a stray
// one) changes nothing and sends nothing; a refused one neither.
void InSimHandler::on_coastClicked(const LFSPackets::IS_BTC &click)
{
    if (buttonsShown)
        cruise.coast(stepOf(click));
}

void InSimHandler::on_accelClicked(const LFSPackets::IS_BTC &click)
{
    if (buttonsShown)
        cruise.accel(stepOf(click));
}

void InSimHandler::on_statusClicked(const LFSPackets::IS_BTC &)
{
    if (buttonsShown)
        cruise.switchOff();
}

void InSimHandler::on_unitChanged()
{
    if (cruise.engaged())
        showStatus();
}

void InSimHandler::on_engagedChanged(bool engaged)
{
    showStatus();
    // Gone off (a pedal, the watchdog, a stop): on the screen now, the process
    // may be about to be suspended.
    if (!engaged)
        insim.flush();
}

void InSimHandler::on_IS_MSO(const LFSPackets::IS_MSO &message)
{
    if (message.UserType != MSO_O)
        return;
    const std::optional<CruiseCommand> typed = CruiseCommand::parse(message.typedText());
    if (!typed)
        return; // another program's command
    // The status button follows from the core's announcement, before the answer.
    const CruiseControl::Outcome outcome = typed->applyTo(cruise);
    // A line on the driver's screen only, never on anyone else's.
    const CruiseCommand::Answer answer = typed->answer(outcome, cruise);
    say(answer.text, answer.refused);
}

void InSimHandler::say(const QString &text, bool refused)
{
    IS_MSL line(text, refused ? SND_ERROR : SND_MESSAGE, nullptr);
    insim.sendPacket(line);
}

// A panel that is not shown keeps its text for the next showing: a lone
// status button must not come back on its own.
void InSimHandler::showStatus()
{
    statusButton->setText(statusText());
    if (buttonsShown)
        insim.sendPacket(statusButton);
}

// "Cruise: Hold 80 km/h", or behind a slower car "Cruise: Follow 62 / 80 km/h".
QString InSimHandler::statusText() const
{
    if (!cruise.engaged())
        return QString::fromLatin1(statusOff);
    const float held = cruise.heldSpeed();
    const QString lowered = QString::number(cruise.toDriverUnit(cruise.publishedTarget()), 'f', 0);
    // Lowered by less than the status can show is no news to the driver.
    if (lowered != QString::number(cruise.toDriverUnit(held), 'f', 0))
        return QStringLiteral("Cruise: Follow %1 / ").arg(lowered) + cruise.speedText(held);
    return QStringLiteral("Cruise: Hold ") + cruise.speedText(held);
}

// A command's target goes out at once, even the one already shown: the
// driver sees the click taken. Following moves the target every few tenths of
// a second, mostly by less than the status shows: while it does, the button
// goes out again only when what it says has changed.
void InSimHandler::on_targetChanged()
{
    if (!cruise.isFollowing() || statusText() != statusButton->buttonText)
        showStatus();
}

void InSimHandler::on_followingChanged(bool following)
{
    if (!following)
        positionsDue.stop();
    else if (!positionsDue.isActive())
        positionsDue.start();
}

void InSimHandler::on_positionsDue()
{
    IS_TINY request(positionsRequestId, TINY_MCI, nullptr);
    insim.sendPacket(request);
    sayHandBack(cruise.watchPositions());
}

void InSimHandler::on_IS_MCI(const LFSPackets::IS_MCI &positions)
{
    sayHandBack(cruise.carPositions(positions));
}

// Off already, as with a pedal; the driver is told why on the screen.
void InSimHandler::sayHandBack(CruiseControl::HandBack why)
{
    if (why == CruiseControl::HandBack::None)
        return;
    const QString text = why == CruiseControl::HandBack::TooClose
        ? QStringLiteral("Tachyline: car ahead too close: cruise off")
        : QStringLiteral("Tachyline: no car positions: cruise off");
    say(text, true);
    insim.flush();
}
