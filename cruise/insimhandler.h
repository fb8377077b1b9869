#ifndef INSIMHANDLER_H
#define INSIMHANDLER_H

#include "comm/insimcomm.h"
#include "cruise/cruisecommand.h"
#include "packets/is_bfn.h"
#include "packets/is_btc.h"
#include "packets/is_btn.h"
#include "packets/is_mso.h"
#include "packets/is_sta.h"

#include <QObject>
#include <QTimer>

#include <optional>

class OGHandler;

// The InSim side of the cruise control: connects to the simulator, shows the
// three-button panel while the driver is in the game (and has not hidden it
// with SHIFT+B), turns clicks and typed "/o cc" commands into cruise commands
// and shows the held speed. It follows the simulator as it comes and goes:
// without a connection it tries again every 2 seconds.
class InSimHandler : public QObject
{
    Q_OBJECT

public:
    explicit InSimHandler(QObject *parent = nullptr);
    ~InSimHandler() override;

    // Blocks for up to 17 connection attempts; 0 when connected. A stop request
    // (the application told to exit) ends the attempts at once.
    qint16 start();
    // Where cruise learns whether telemetry shows the pedals: without fresh
    // telemetry (or without this) Set, Resume and the commands are refused.
    void watchTelemetry(const OGHandler *feed);

signals:
    // Cruise went from off to engaged (Set, Resume or a command).
    void raise_cruiseEngaged();

public slots:
    void on_cruiseDisengaged();

private slots:
    void on_accelClicked(const LFSPackets::IS_BTC &click);
    void on_coastClicked(const LFSPackets::IS_BTC &click);
    void on_statusClicked(const LFSPackets::IS_BTC &click);
    void on_IS_STA(const LFSPackets::IS_STA &state);
    void on_IS_BFN(const LFSPackets::IS_BFN &function);
    void on_IS_MSO(const LFSPackets::IS_MSO &message);
    void on_retryDue();
    void on_connectFinished(qint16 result);
    void on_connectionLost();

private:
    void startAttempt();
    std::optional<qint16> waitForAttempt();
    void connected();
    void showPanel();
    void showHeldSpeed();
    void showCruiseOff();
    void leaveGame();
    void forgetPanel();
    void forbidCruise();
    void switchCruiseOff();
    bool switchEngagedCruiseOff();
    void clearCruiseLocked();
    void engageLocked(float target);
    void holdLocked(float target);
    void engaged(bool fromOff);

    // The typed commands; each answers with a line on the driver's screen.
    void holdCommand(double kmh);
    void changeCommand(double kmh);
    void resumeCommand();
    void offCommand();
    void holdTyped(std::optional<float> target);
    QString whyNotEngageLocked(bool resuming) const;
    QString holding() const;
    QString heldKmh() const;
    void answer(const QString &text, bool refused);

    bool inGame = false; // as the last state report said
    bool panelHidden = false; // by the driver, with SHIFT+B
    bool buttonsShown = false;
    bool cruiseAllowed = false;
    LFSComm::InSimComm insim;
    LFSPackets::IS_BTN *statusButton;
    LFSPackets::IS_BTN *accelButton;
    LFSPackets::IS_BTN *coastButton;
    LFSPackets::IS_BFN *clearButtons;
    float resumeSpeed = 0.0f; // m/s; what Resume restores, 0 when forgotten
    const OGHandler *telemetry = nullptr;

    QTimer retryTimer; // runs only while there is no connection
    bool wired = false; // the buttons and state reports reach the slots
};

#endif
