#ifndef CRUISEHEARTBEAT_H
#define CRUISEHEARTBEAT_H

#include <QObject>
#include <QTimer>

// Keeps the block's beat moving while cruise is engaged: a copy of the state
// at least every intervalMs, whatever else happens, so that a companion can
// tell a live Tachyline from one that was stopped or killed (the same beat for
// 500 ms means off). While cruise is off it never wakes the program.
class CruiseHeartbeat : public QObject
{
    Q_OBJECT

public:
    // Half the most a beat may stand still while engaged: room for a late timer.
    static constexpr int intervalMs = 50;

    explicit CruiseHeartbeat(QObject *parent = nullptr);

public slots:
    // Cruise has been engaged: beat until it is off again.
    void on_cruiseEngaged();

private slots:
    void on_beatDue();

private:
    QTimer timer;
};

#endif
