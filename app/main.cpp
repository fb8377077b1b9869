// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"
#include "block/cruiseblockguard.h"
#include "block/sharedcruiseblock.h"
#include "channel/channeladdress.h"
#include "channel/commandclient.h"
#include "channel/commandserver.h"
#include "cruise/commandchannel.h"
#include "cruise/cruisecontrol.h"
#include "cruise/cruiseheartbeat.h"
#include "cruise/insimhandler.h"
#include "cruise/oghandler.h"
#include "process/console.h"
#include "process/instancelock.h"
#include "process/namedsharedmemory.h"
#include "process/processsignals.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdio>

namespace {
// --send: one command to the Tachyline of this user, its answer printed.
int send(const QString &command, int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int waitMs = 2000;
    QString answer;
    const CommandClient::Result result
        = CommandClient::sendOne(QProcessEnvironment::systemEnvironment(), command, waitMs, &answer);
    std::fputs(qPrintable(answer + QLatin1Char('\n')), result == CommandClient::Result::NoTachyline ? stderr : stdout);
    switch (result) {
    case CommandClient::Result::Answered: return 0;
    case CommandClient::Result::Refused: return 1;
    case CommandClient::Result::NoTachyline: break;
    }
    return 2;
}

// Hotkey tools and the wheel's buttons: commands from this user's processes.
void listenForCommands(CommandServer &server)
{
    QString why;
    const QString name = ChannelAddress::forThisUser(QProcessEnvironment::systemEnvironment(), true, &why);
    if (name.isEmpty() || !server.listen(name))
        qDebug().noquote() << QStringLiteral("No command channel (tachyline --send, the wheel's buttons): %1")
                                  .arg(name.isEmpty() ? why : server.errorString());
}
} // namespace

int main(int argc, char *argv[])
{
    // First, before anything slow (Qt's own start-up among it): the signals,
    // then the block, so that a stop or a crash at any moment finds it off.
    ProcessSignals::Hooks hooks;
    hooks.whenSignalled = CruiseBlockGuard::keepOff;
    hooks.whenSettled = CruiseBlockGuard::stopKeepingOff;
    ProcessSignals::install(hooks);
    Console console(2, CruiseBlockGuard::keepOff);

    // The driver's set-up, checked whole: a bad value is refused before
    // anything else happens (exit code 2).
    Settings settings;
    const Settings::Places places = Settings::Places::ofThisProgram(argv[0]);
    const Settings::Outcome read
        = settings.readFrom(ProgramPlaces::commandLine(argc, argv), QProcessEnvironment::systemEnvironment(), places);
    switch (read.kind) {
    case Settings::Outcome::Run: break;
    case Settings::Outcome::ShowHelp:
    case Settings::Outcome::ShowVersion:
        return SettingsEngine::show(
            read.kind, [&places] { return Settings::helpText(places); }, QStringLiteral("tachyline"), argc, argv);
    case Settings::Outcome::Refuse: qDebug().noquote() << read.refusal; return read.exitCode();
    }
    if (!settings.sendCommand.isEmpty())
        return send(settings.sendCommand, argc, argv);

    // Another Tachyline drives: its block is not this one's to touch.
    InstanceLock instance(cruiseBlockName);
    switch (instance.acquire()) {
    case InstanceLock::Acquired: break;
    case InstanceLock::HeldElsewhere: qDebug() << "Tachyline is already running."; return 1;
    case InstanceLock::Failed: qDebug().noquote() << QString::fromStdString(instance.errorString()); return 1;
    }

    NamedSharedMemory block(cruiseBlockName, cruiseBlockSize);
    if (!block.createOrOpen()) {
        qDebug() << "Main> Cannot create shared memory!";
        qDebug().noquote() << QString::fromStdString(block.errorString());
        return 1;
    }
    void *const view = block.map();
    if (!view) {
        qDebug() << "Cannot map shared data to memory.";
        qDebug().noquote() << QString::fromStdString(block.errorString());
        block.close();
        return 1;
    }
    // The view and the handle stay until the process ends; the companion may still read them.

    // Zero, published at once: a block left engaged by an earlier run says so no longer.
    CruiseControl cruise(view);
    cruise.setUnits(settings.units);
    cruise.setFollowGap(settings.followGap);
    if (settings.followGap > 0.0)
        cruise.setToggledFollowGap(settings.followGap);
    // From here on, whichever way the process ends, the block ends up off.
    CruiseBlockGuard blockGuard(view);

    QCoreApplication app(argc, argv);
    // Signals that came during the start-up so far are acted on once a loop runs.
    ProcessSignals processSignals;
    CruiseHeartbeat heartbeat(cruise);

    InSimHandler insimHandler(cruise, settings.insimPort);
    insimHandler.setPanelPosition(quint8(settings.panelLeft), quint8(settings.panelTop));
    insimHandler.setAdminPassword(settings.adminPassword);
    OGHandler ogHandler(cruise, settings.outgaugePort);
    for (const Settings::Endpoint &target : settings.forwardOutGauge)
        ogHandler.forwardTo(target.address, target.port);
    CommandServer commandServer;
    CommandChannel commands(cruise, commandServer);
    QObject::connect(&commands, &CommandChannel::raise_refused, &insimHandler,
        [&insimHandler](const QString &text) { insimHandler.say(text, true); });
    QObject::connect(&processSignals, &ProcessSignals::raise_stopping, [] { CruiseBlockGuard::switchOff(); });
    QObject::connect(&processSignals, &ProcessSignals::raise_suspending, &ogHandler, &OGHandler::on_suspending);
    QObject::connect(&processSignals, &ProcessSignals::raise_continued, &ogHandler, &OGHandler::on_continued);

    // What it runs with, before anything it says of them.
    qDebug().noquote() << settings.summary();
    // No result stops the program: it runs on with what it has.
    listenForCommands(commandServer);
    insimHandler.start();
    ogHandler.start();

    // Tear-down in reverse: the OutGauge side first, then the InSim side, then
    // the block is switched off, and the console's last lines are written.
    return app.exec();
}
