#ifndef INSIMHANDLER_H
#define INSIMHANDLER_H

#include "comm/insimcomm.h"
#include "packets/is_bfn.h"
#include "packets/is_btc.h"
#include "packets/is_btn.h"
#include "packets/is_sta.h"

#include <QObject>

// The InSim side of the cruise control: connects to the simulator, shows the
// three-button panel while the driver is in the game, turns clicks into cruise
// commands and shows the held speed.
class InSimHandler : public QObject
{
    Q_OBJECT

public:
    explicit InSimHandler(QObject *parent = nullptr);
    ~InSimHandler() override;

    // Blocks for up to 17 connection attempts; 0 when connected.
    qint16 start();

public slots:
    void on_cruiseDisengaged();

private slots:
    void on_accelClicked(const LFSPackets::IS_BTC &click);
    void on_coastClicked(const LFSPackets::IS_BTC &click);
    void on_statusClicked(const LFSPackets::IS_BTC &click);
    void on_IS_STA(const LFSPackets::IS_STA &state);

private:
    void showHeldSpeed();
    void showCruiseOff();
    void hidePanel();
    void forbidCruise();

    bool buttonsShown = false;
    bool cruiseAllowed = false;
    LFSComm::InSimComm insim;
    LFSPackets::IS_BTN *statusButton;
    LFSPackets::IS_BTN *accelButton;
    LFSPackets::IS_BTN *coastButton;
    LFSPackets::IS_BFN *clearButtons;
    float resumeSpeed = 0.0f; // m/s; what Resume restores, 0 when forgotten
};

#endif
