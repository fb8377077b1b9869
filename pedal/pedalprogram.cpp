// SPDX-License-Identifier: GPL-3.0-or-later
#include "pedalprogram.h"

#include "block/cruiseblockreader.h"
#include "channel/commandclient.h"
#include "pedal/dryrunreport.h"
#include "pedal/pedalloop.h"
#include "pedal/pedalplatform.h"
#include "pedal/pedalsettings.h"
#include "pedal/ticklog.h"
#include "pedal/wheelbuttons.h"
#include "process/console.h"
#include "process/processsignals.h"
#include "process/programplaces.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>

#ifdef _WIN32
#    include <io.h>
#    define isatty _isatty
#    define STDIN_FILENO 0
#else
#    include <unistd.h>
#endif

namespace {
int listDevices(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ProcessSignals processSignals;
    QTextStream out(stdout);
    // At a terminal the driver presses his pedal and sees which axis moves.
    return PedalPlatform::listDevices(out, isatty(STDIN_FILENO) != 0);
}
// The wheel's buttons work only while Tachyline runs: the driver is told when they do.
void sayWhereCommandsGo(CommandClient &commands, WheelButtons &buttons)
{
    QObject::connect(&commands, &CommandClient::raise_connected,
        [] { qInfo().noquote() << QStringLiteral("Connected to Tachyline: your buttons work."); });
    QObject::connect(&commands, &CommandClient::raise_disconnected,
        [] { qInfo().noquote() << QStringLiteral("Tachyline is gone: your buttons wait for it."); });
    QObject::connect(
        &buttons, &WheelButtons::raise_command, [](ButtonBinding::Action action, const QString &command, bool sent) {
            if (!sent)
                qInfo().noquote() << QStringLiteral("%1: Tachyline is not running (%2 not sent).")
                                         .arg(ButtonBinding::actionName(action), command);
        });
    commands.start();
    // A local connection is made at once, or not at all: say so while the driver looks.
    QTimer::singleShot(100, &commands, [&commands] {
        if (!commands.isConnected())
            qInfo().noquote() << QStringLiteral("Tachyline is not running yet: your buttons wait for it.");
    });
}
} // namespace

int PedalProgram::run(int argc, char *argv[])
{
    // First: whatever ends the process lets the virtual pedal go.
    ProcessSignals::Hooks hooks;
    hooks.whenSignalled = PedalPlatform::releaseNow;
    ProcessSignals::install(hooks);
    Console console(2);

    const ProgramPlaces places = ProgramPlaces::ofThisProgram(argv[0]);
    PedalSettings settings;
    const PedalSettings::Outcome read = settings.readFrom(ProgramPlaces::commandLine(argc, argv),
        QProcessEnvironment::systemEnvironment(), places.programDirectory, places.configDirectory);
    switch (read.kind) {
    case PedalSettings::Outcome::Run: break;
    case PedalSettings::Outcome::ShowHelp:
    case PedalSettings::Outcome::ShowVersion:
        return SettingsEngine::show(read.kind, PedalSettings::helpText, QStringLiteral("tachyline-pedal"), argc, argv);
    case PedalSettings::Outcome::Refuse: qInfo().noquote() << read.refusal; return read.exitCode();
    }
    if (settings.list)
        return listDevices(argc, argv);

    // Before the devices: the virtual pedal answers the kernel in its loop.
    QCoreApplication app(argc, argv);

    // The driver's pedal and the log are his choices: one that does not work
    // is refused as a bad value is, before the virtual pedal exists.
    std::unique_ptr<PedalInput> driversPedal;
    if (!settings.pedal.isEmpty()) {
        PedalPlatform::Opened<PedalInput> opened = PedalPlatform::openDriversPedal(settings);
        if (!opened.device) {
            qInfo().noquote() << QStringLiteral("tachyline-pedal: --pedal: %1").arg(opened.why);
            return 2;
        }
        driversPedal = std::move(opened.device);
    }
    // The driver's buttons, checked as his pedal is: one that is not there is refused.
    CommandClient commands(QProcessEnvironment::systemEnvironment());
    std::unique_ptr<WheelButtons> buttons;
    if (!settings.buttons.isEmpty()) {
        buttons = std::make_unique<WheelButtons>(settings.buttons, PedalPlatform::makeButtonSource, commands);
        QString why;
        if (!buttons->open(&why)) {
            qInfo().noquote() << QStringLiteral("tachyline-pedal: your buttons: %1").arg(why);
            return 2;
        }
        sayWhereCommandsGo(commands, *buttons);
    }
    TickLog log;
    if (!settings.log.isEmpty() && !log.open(settings.log)) {
        qInfo().noquote()
            << QStringLiteral("tachyline-pedal: --log: %1 cannot be written: %2").arg(settings.log, log.errorString());
        return 2;
    }

    std::unique_ptr<ThrottleOutput> output;
    if (settings.dryRun) {
        output = std::make_unique<NoOutput>();
        qInfo().noquote() << QStringLiteral(
            "Dry run: no virtual pedal; what it would carry goes to the standard output.");
    } else {
        PedalPlatform::Opened<ThrottleOutput> made = PedalPlatform::makeVirtualPedal(settings, places.programDirectory);
        if (!made.device) {
            qInfo().noquote() << QStringLiteral("The virtual pedal cannot be made: %1").arg(made.why);
            return 1;
        }
        output = std::move(made.device);
        qInfo().noquote() << made.where;
    }

    ProcessSignals processSignals;
    CruiseBlockReader reader(settings.blockName.toStdString());
    PedalLoop loop(reader, *output);
    DryRunReport report;
    if (settings.dryRun)
        loop.setDryRun(&report);
    if (!settings.log.isEmpty())
        loop.setLog(&log);
    if (driversPedal) {
        loop.setPedal(driversPedal.get());
        qInfo().noquote() << QStringLiteral("Your pedal: %1.").arg(driversPedal->description());
    }
    QObject::connect(&processSignals, &ProcessSignals::raise_stopping, &loop, &PedalLoop::stop);
    QObject::connect(&processSignals, &ProcessSignals::raise_suspending, &loop, &PedalLoop::suspend);
    QObject::connect(&processSignals, &ProcessSignals::raise_continued, &loop, &PedalLoop::resume);
    QObject::connect(&loop, &PedalLoop::failed, &app, [](const QString &failure) {
        qInfo().noquote() << QStringLiteral("Stopping: %1").arg(failure);
        QCoreApplication::exit(1);
    });
    loop.start();
    const int code = app.exec();
    loop.stop(); // however the loop ended: the driver's throttle again
    return code;
}
