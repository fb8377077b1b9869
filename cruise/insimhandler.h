// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef INSIMHANDLER_H
#define INSIMHANDLER_H

#include "comm/insimcomm.h"
#include "comm/insimreconnector.h"
#include "comm/simulatorendpoints.h"
#include "cruise/cruisecontrol.h"
#include "packets/is_bfn.h"
#include "packets/is_btc.h"
#include "packets/is_btn.h"
#include "packets/is_isi.h"
#include "packets/is_mso.h"
#include "packets/is_sta.h"

#include <QObject>
#include <QTimer>

#include <memory>

// The InSim side of the cruise control, between the simulator's InSim port and
// the cruise core: the panel and the commands. Over a link that its
// reconnector keeps connected, it shows the three-button panel while the driver is in the game (and has not hidden it
// with SHIFT+B), passes clicks, typed "/o cc" commands, state reports and the
// player list on to the core, and shows what became of them: the held speed
// on the status button, an answer on the driver's screen for a typed command.
// While the core says it is following (cruise engaged, following a slower car
// on), it asks the simulator where the cars are every positionsIntervalMs and
// hands the answers to the core; otherwise it never asks.
class InSimHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr int positionsIntervalMs = 50;

    explicit InSimHandler(CruiseControl &cruise, quint16 insimPort = LFSComm::insimPort, QObject *parent = nullptr);
    ~InSimHandler() override;

    // Where the panel's top-left corner goes in the simulator's 0..200 button
    // grid (20,20 unless set); the three buttons keep their places around it.
    void setPanelPosition(quint8 left, quint8 top);
    // Sent in the init packet only, cut to 16 characters; empty unless set.
    void setAdminPassword(const QString &password);

    // A line on the driver's screen, and no one else's; with the error sound
    // for a refusal. Nothing while not connected.
    void say(const QString &text, bool refused);

    // Blocks for up to 17 connection attempts; true when connected. A stop
    // request (the application told to exit) ends the attempts at once.
    bool start();

private slots:
    void on_accelClicked(const LFSPackets::IS_BTC &click);
    void on_coastClicked(const LFSPackets::IS_BTC &click);
    void on_statusClicked(const LFSPackets::IS_BTC &click);
    void on_IS_STA(const LFSPackets::IS_STA &state);
    void on_IS_BFN(const LFSPackets::IS_BFN &function);
    void on_IS_MSO(const LFSPackets::IS_MSO &message);
    void on_IS_TINY(const LFSPackets::IS_TINY &tiny);
    void on_IS_NPL(const LFSPackets::IS_NPL &player);
    void on_IS_PLP(const LFSPackets::IS_PLP &player);
    void on_IS_PLL(const LFSPackets::IS_PLL &player);
    void on_IS_TOC(const LFSPackets::IS_TOC &takeOver);
    void on_reconnected();
    void on_connectionLost();
    // What the core announces: the status button is drawn again.
    void on_engagedChanged(bool engaged);
    void on_targetChanged();
    void on_followingChanged(bool following);
    void on_unitChanged();
    void on_IS_MCI(const LFSPackets::IS_MCI &positions);
    void on_positionsDue();

private:
    void useConnection();
    float stepOf(const LFSPackets::IS_BTC &click) const;
    void showPanel();
    void showStatus();
    QString statusText() const;
    void sayHandBack(CruiseControl::HandBack why);
    void forgetPanel();
    void requestPlayerList();

    CruiseControl &cruise;
    bool panelHidden = false; // by the driver, with SHIFT+B
    bool buttonsShown = false;
    LFSComm::InSimComm insim;
    LFSComm::InSimReconnector reconnector;
    LFSPackets::IS_BTN *statusButton;
    LFSPackets::IS_BTN *accelButton;
    LFSPackets::IS_BTN *coastButton;
    LFSPackets::IS_BFN *clearButtons;
    std::unique_ptr<LFSPackets::IS_ISI> initPacket;
    QString adminPassword;
    QTimer positionsDue; // runs only while the core is following
};

#endif
