// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WHEELBUTTONS_H
#define WHEELBUTTONS_H

#include "pedal/buttonbinding.h"
#include "pedal/buttonpress.h"
#include "pedal/buttonsource.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class CommandClient;
class QSocketNotifier;

// The driver's own buttons working cruise through Tachyline's command channel:
// each binding's presses read as the panel's clicks (ButtonPress) and sent as
// the command they make ("cc coast", "cc accel large", "cc off", "cc follow"),
// each answer said on the console. Several bindings may share a device. A
// device that goes away is said, its bindings idle and the rest carry on; it
// is looked for by its name every reopenMs and taken up again when back. A
// refused step ends its press's repeats.
class WheelButtons : public QObject
{
    Q_OBJECT

public:
    static constexpr int reopenMs = 1000;
    static constexpr int pollMs = 10; // a device that cannot say when it reports

    using SourceMaker = std::function<std::unique_ptr<ButtonSource>(const QString &device)>;

    WheelButtons(const QList<ButtonBinding> &bindings, const SourceMaker &make, CommandClient &client,
        QObject *parent = nullptr);
    ~WheelButtons() override;

    // Every device opened, every bound button on it; false, with why (naming
    // the binding), when one is not.
    bool open(QString *why);
    // What a binding sends for a step: "cc coast", "cc accel large", "cc off".
    static QString commandFor(ButtonBinding::Action action, ButtonPress::Step step);

signals:
    // A command went to Tachyline (or found none there: sent false).
    void raise_command(ButtonBinding::Action action, const QString &command, bool sent);

private:
    struct Device
    {
        QString name;
        std::unique_ptr<ButtonSource> source;
        QSocketNotifier *notifier = nullptr;
        bool gone = false;
    };
    struct Bound
    {
        ButtonBinding binding;
        Device *device = nullptr;
        ButtonPress press;
    };

    void watch(Device &device);
    void readDevice(Device &device);
    void lose(Device &device);
    void reopenGone();
    void pollDevices();
    void change(Device &device, const ButtonSource::Change &change);
    void stepsDue();
    void scheduleSteps();
    void send(Bound &bound, ButtonPress::Step step);
    void answered(const QString &text, bool refused);
    QString boundNames(const Device &device) const;
    qint64 now() const { return clock.elapsed(); }

    CommandClient &client;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<Bound> bound;
    QList<ButtonBinding::Action> awaiting; // sent, answer not yet read: in order
    QTimer stepTimer;
    QTimer reopenTimer;
    QTimer pollTimer;
    QElapsedTimer clock;
};

#endif
