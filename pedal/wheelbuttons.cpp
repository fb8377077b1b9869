// SPDX-License-Identifier: GPL-3.0-or-later
#include "wheelbuttons.h"

#include "channel/commandclient.h"

#include <QDebug>
#include <QSocketNotifier>

WheelButtons::WheelButtons(
    const QList<ButtonBinding> &bindings, const SourceMaker &make, CommandClient &client, QObject *parent)
    : QObject(parent)
    , client(client)
{
    clock.start();
    for (const ButtonBinding &binding : bindings) {
        Device *device = nullptr;
        for (const std::unique_ptr<Device> &known : devices) {
            if (known->name == binding.device)
                device = known.get();
        }
        if (!device) {
            devices.push_back(std::make_unique<Device>());
            device = devices.back().get();
            device->name = binding.device;
            device->source = make(binding.device);
        }
        bound.push_back({ binding, device, ButtonPress() });
    }
    stepTimer.setSingleShot(true);
    stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&stepTimer, &QTimer::timeout, this, &WheelButtons::stepsDue);
    reopenTimer.setInterval(reopenMs);
    connect(&reopenTimer, &QTimer::timeout, this, &WheelButtons::reopenGone);
    pollTimer.setInterval(pollMs);
    connect(&pollTimer, &QTimer::timeout, this, &WheelButtons::pollDevices);
    connect(&client, &CommandClient::raise_answer, this, &WheelButtons::answered);
    // A connection lost takes its unread answers with it.
    connect(&client, &CommandClient::raise_disconnected, this, [this] { awaiting.clear(); });
}

WheelButtons::~WheelButtons() = default;

bool WheelButtons::open(QString *why)
{
    for (const std::unique_ptr<Device> &device : devices) {
        if (!device->source->open(why))
            return false;
    }
    for (const Bound &b : bound) {
        if (!b.device->source->hasButton(b.binding.button)) {
            *why = QStringLiteral("%1 has no button %2 (tachyline-pedal --list shows its buttons)")
                       .arg(b.binding.device, b.device->source->buttonName(b.binding.button));
            return false;
        }
    }
    for (const std::unique_ptr<Device> &device : devices)
        watch(*device);
    return true;
}

QString WheelButtons::commandFor(ButtonBinding::Action action, ButtonPress::Step step)
{
    const QString large = step == ButtonPress::Step::Large ? QStringLiteral(" large") : QString();
    switch (action) {
    case ButtonBinding::SetCoast: return QStringLiteral("cc coast") + large;
    case ButtonBinding::ResumeAccel: return QStringLiteral("cc accel") + large;
    case ButtonBinding::Off: return QStringLiteral("cc off");
    case ButtonBinding::Follow: return QStringLiteral("cc follow");
    }
    return QString();
}

void WheelButtons::watch(Device &device)
{
    device.gone = false;
    const int fd = device.source->descriptor();
    if (fd < 0) {
        pollTimer.start();
        return;
    }
    delete device.notifier;
    device.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(device.notifier, &QSocketNotifier::activated, this, [this, &device] { readDevice(device); });
}

void WheelButtons::pollDevices()
{
    for (const std::unique_ptr<Device> &device : devices) {
        if (!device->gone && device->source->descriptor() < 0)
            readDevice(*device);
    }
}

void WheelButtons::readDevice(Device &device)
{
    const std::optional<QList<ButtonSource::Change>> changes = device.source->read();
    if (!changes) {
        lose(device);
        return;
    }
    for (const ButtonSource::Change &c : *changes)
        change(device, c);
}

QString WheelButtons::boundNames(const Device &device) const
{
    QStringList names;
    for (const Bound &b : bound) {
        if (b.device == &device)
            names << ButtonBinding::actionName(b.binding.action);
    }
    return names.join(QStringLiteral(", "));
}

void WheelButtons::lose(Device &device)
{
    device.gone = true;
    delete device.notifier;
    device.notifier = nullptr;
    // A press that was held is let go without a step: nobody knows when it ended.
    for (Bound &b : bound) {
        if (b.device == &device && b.press.isHeld()) {
            b.press.stop();
            b.press.release(now());
        }
    }
    qInfo().noquote() << QStringLiteral("Your buttons' device %1 is gone: %2 idle until it is back.")
                             .arg(device.name, boundNames(device));
    reopenTimer.start();
}

void WheelButtons::reopenGone()
{
    bool stillGone = false;
    for (const std::unique_ptr<Device> &device : devices) {
        if (!device->gone)
            continue;
        QString why;
        if (!device->source->open(&why)) {
            stillGone = true;
            continue;
        }
        watch(*device);
        qInfo().noquote()
            << QStringLiteral("Your buttons' device %1 is back: %2 work again.").arg(device->name, boundNames(*device));
    }
    if (!stillGone)
        reopenTimer.stop();
}

void WheelButtons::change(Device &device, const ButtonSource::Change &c)
{
    for (Bound &b : bound) {
        if (b.device != &device || b.binding.button != c.button)
            continue;
        if (!ButtonBinding::steps(b.binding.action)) {
            // Off and Follow act as the button goes down.
            const bool wasHeld = b.press.isHeld();
            if (c.pressed)
                b.press.press(now());
            else
                b.press.release(now());
            if (c.pressed && !wasHeld)
                send(b, ButtonPress::Step::Small);
            continue;
        }
        if (c.pressed) {
            b.press.press(now());
        } else {
            const ButtonPress::Step step = b.press.release(now());
            if (step != ButtonPress::Step::None)
                send(b, step);
        }
    }
    scheduleSteps();
}

void WheelButtons::stepsDue()
{
    for (Bound &b : bound) {
        if (ButtonBinding::steps(b.binding.action) && b.press.due(now()) == ButtonPress::Step::Large)
            send(b, ButtonPress::Step::Large);
    }
    scheduleSteps();
}

void WheelButtons::scheduleSteps()
{
    qint64 next = -1;
    for (const Bound &b : bound) {
        const qint64 due = ButtonBinding::steps(b.binding.action) ? b.press.nextDueMs() : -1;
        if (due >= 0 && (next < 0 || due < next))
            next = due;
    }
    if (next < 0)
        stepTimer.stop();
    else
        stepTimer.start(int(qMax<qint64>(0, next - now())));
}

void WheelButtons::send(Bound &b, ButtonPress::Step step)
{
    const QString command = commandFor(b.binding.action, step);
    const bool sent = client.send(command);
    if (sent)
        awaiting.append(b.binding.action);
    else
        b.press.stop(); // no repeats into the void
    emit raise_command(b.binding.action, command, sent);
}

void WheelButtons::answered(const QString &text, bool refused)
{
    if (awaiting.isEmpty())
        return;
    const ButtonBinding::Action action = awaiting.takeFirst();
    qInfo().noquote() << QStringLiteral("%1: %2").arg(ButtonBinding::actionName(action), text);
    if (!refused)
        return;
    for (Bound &b : bound) {
        if (b.binding.action == action)
            b.press.stop();
    }
    scheduleSteps();
}
