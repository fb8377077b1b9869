// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedsession.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#ifdef Q_OS_UNIX
#    include <csignal>
#endif
#if defined(Q_OS_LINUX) && QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#    include <sys/prctl.h>
#endif

ScriptedSession::ScriptedSession(StandinWorld &world, QTextStream &out, QObject *parent)
    : QObject(parent)
    , world(world)
    , out(out)
{
    connect(&world, &StandinWorld::ticked, this, &ScriptedSession::onTick);
    connect(&world, &StandinWorld::blockRefused, this,
        [this](const QString &why) { narrate("          companion: " + why); });
    buildScript();
}

void ScriptedSession::launch(const QString &path, const QStringList &arguments)
{
    // Its console lines become part of the narration.
    connect(&program, &QProcess::readyReadStandardError, this, [this] {
        const QByteArray output = program.readAllStandardError();
        console += output;
        const QList<QByteArray> lines = output.split('\n');
        for (const QByteArray &line : lines)
            if (!line.isEmpty())
                narrate("          tachyline: " + QString::fromLocal8Bit(line));
    });
#if defined(Q_OS_LINUX) && QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Tachyline goes with the stand-in, however the stand-in ends.
    program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // What the script expects is the defaults, whatever the user's settings say.
    program.setProcessEnvironment(folders.environment());
    program.start(path, arguments);
    launched = program.waitForStarted(5000);
    if (!launched)
        narrate(QStringLiteral("cannot start %1: %2").arg(path, program.errorString()));
}

void ScriptedSession::add(const QString &title, std::function<void()> action, std::function<bool()> done, int timeoutMs,
    int holdMs, std::function<QString()> wrong)
{
    steps.append({ title, std::move(action), std::move(done), timeoutMs, holdMs, std::move(wrong) });
}

void ScriptedSession::buildScript()
{
    StandinWorld &w = world;
    auto status = [&w] { return w.buttonText(1); };
    auto holding = [&w, status] { return w.block().engaged == 1 && status().startsWith("Cruise: Hold "); };
    auto settled = [&w] { return std::fabs(w.car().speed - w.block().targetSpeed) < 0.5f; };

    add(
        "Tachyline starts before the simulator: the InSim port is still closed", [] {},
        [this] { return !launched || console.contains("Cannot connect to InSim:"); }, 15000, 500);
    add(
        "The simulator's InSim port opens: Tachyline connects on its next try", [&w] { w.setInSimOpen(true); },
        [&w] { return w.insim().initReceived() && w.blockAttached(); }, 15000, 0);
    add(
        "The driver joins the game: the panel appears", [&w] { w.enterGame(true); },
        [&w] { return w.insim().screen().size() == 3; });
    add(
        "Full throttle up to 80 km/h", [&w] { w.driverThrottle = 1.0f; }, [&w] { return w.car().speed >= 22.3f; },
        15000, 0);
    add(
        "The view switches to player 2, someone else's car: the telemetry shows that car",
        [&w] {
            w.driverThrottle = float(w.car().holdingThrottle(double(w.car().speed)));
            w.toggleView();
        },
        [&w] { return w.block().currentSpeed >= 29.9f; }, 3000, 500);
    add(
        "Set/Coast, left click, on player 2's car: refused",
        [&w] { w.click(StandinWorld::PanelButton::Coast, StandinWorld::MouseButton::Left); }, [] { return true; }, 3000,
        1000);
    add(
        "Still off: cruise goes on only on the driver's own car", [] {},
        [&w, status] { return w.block().engaged == 0 && status() == "Cruise: off"; }, 100, 0);
    add(
        "The view is back on the driver's car", [&w] { w.toggleView(); },
        [&w] { return w.block().currentSpeed < 29.0f; }, 3000, 500);
    add(
        "Set/Coast, left click, the driver's foot still on the pedal: hold this speed",
        [&w] {
            w.driverThrottle = float(w.car().holdingThrottle(double(w.car().speed)));
            w.click(StandinWorld::PanelButton::Coast, StandinWorld::MouseButton::Left);
        },
        holding, 3000, 1000);
    add(
        "The driver lifts off: the pedal program holds the speed, from where his pedal was",
        [&w] { w.driverThrottle = 0.0f; }, [&w, settled] { return w.companionHolds() && settled(); }, 3000, 2000);
    add(
        "Resume/Accel, left click: 1 km/h more",
        [this, &w] {
            heldTarget = w.block().targetSpeed;
            w.click(StandinWorld::PanelButton::Accel, StandinWorld::MouseButton::Left);
        },
        [this, &w] { return w.block().targetSpeed > heldTarget + 0.2f; }, 3000, 1000);
    add(
        "Resume/Accel, right click: 10 km/h more",
        [this, &w] {
            heldTarget = w.block().targetSpeed;
            w.click(StandinWorld::PanelButton::Accel, StandinWorld::MouseButton::Right);
        },
        [this, &w] { return w.block().targetSpeed > heldTarget + 2.7f; }, 3000, 4000);
    add(
        "The pedal program holds the new speed", [] {}, settled, 4000, 500);
    add(
        "Set/Coast, right click: 10 km/h less",
        [this, &w] {
            heldTarget = w.block().targetSpeed;
            w.click(StandinWorld::PanelButton::Coast, StandinWorld::MouseButton::Right);
        },
        [this, &w] { return w.block().targetSpeed < heldTarget - 2.7f; }, 3000, 3500);
    add(
        "The pedal program holds the lower speed", [] {}, settled, 4000, 500);
#ifdef Q_OS_UNIX
    // What no handler can catch: the block goes on saying engaged, but its beat stands still.
    add(
        "Tachyline is frozen (SIGSTOP) while cruise holds: its beat stands still, and the pedal program lets "
        "go within half a second",
        [this, &w] {
            heldTarget = w.block().targetSpeed;
            signalProgram(SIGSTOP);
        },
        [&w] { return !w.companionHolds(); }, 750, 500);
    add(
        "Tachyline carries on (SIGCONT): nothing watched the pedals meanwhile, so cruise is off until asked for",
        [this] { signalProgram(SIGCONT); },
        [&w, status] { return w.block().engaged == 0 && status() == "Cruise: off"; }, 3000, 500);
    add(
        "Resume/Accel, left click: the pedal program holds the speed again",
        [&w] { w.click(StandinWorld::PanelButton::Accel, StandinWorld::MouseButton::Left); },
        [this, &w, holding] { return holding() && w.companionHolds() && w.block().targetSpeed == heldTarget; }, 3000,
        2000);
#endif
    add(
        "The driver brakes: cruise drops at once",
        [this, &w] {
            heldTarget = w.block().targetSpeed;
            w.driverBrake = 0.6f;
        },
        [&w, status] { return w.block().engaged == 0 && status() == "Cruise: off"; }, 3000, 600);
    add(
        "Off the brake, a touch of throttle",
        [&w] {
            w.driverBrake = 0.0f;
            w.driverThrottle = float(w.car().holdingThrottle(double(w.car().speed)));
        },
        [] { return true; }, 3000, 500);
    add(
        "Resume/Accel, left click: back to the held speed",
        [&w] {
            w.driverThrottle = 0.0f;
            w.click(StandinWorld::PanelButton::Accel, StandinWorld::MouseButton::Left);
        },
        [this, &w, holding] { return holding() && w.block().targetSpeed == heldTarget; }, 3000, 3000);
    // Following a slower car at a time gap.
    auto message = [&w](const char *text) { return w.insim().localMessages().contains(QLatin1String(text)); };
    add(
        "The driver types \"/o cc 80\" and \"/o cc follow 2\": 80 km/h held, following at 2 s",
        [&w] {
            w.type(QStringLiteral("cc 80"));
            w.type(QStringLiteral("cc follow 2"));
        },
        [holding, message] { return holding() && message("Tachyline: following at 2.0 s"); }, 3000, 3000);
    add(
        "Player 2 pulls in 80 m ahead at 60 km/h: the target is lowered behind it", [&w] { w.putAhead(60.0f, 80.0); },
        [&w, status] { return w.block().engaged == 1 && status().startsWith("Cruise: Follow "); }, 10000, 0);
    add(
        "The gap settles at 2 s, at player 2's speed", [] {},
        [&w, settled] {
            return std::fabs(w.gapAhead() - 2.0) < 0.2 && std::fabs(w.car().speed * 3.6f - 60.0f) < 1.0f && settled();
        },
        30000, 2000);
    // Round the next bend behind player 2: never lost, so the target never
    // climbs while it is ahead.
    auto bendExit = std::make_shared<double>(0.0);
    add(
        "Player 2 leads round the next bend: followed all the way round, the target never climbing",
        [&w, bendExit] {
            const double lap = w.circuit().length();
            const double within = std::fmod(w.driverAlong(), lap);
            const QList<double> exits = w.circuit().bendExits();
            const auto next
                = std::find_if(exits.cbegin(), exits.cend(), [within](double exit) { return exit > within; });
            *bendExit = w.driverAlong() - within + (next != exits.cend() ? *next : exits.first() + lap);
        },
        [&w, bendExit, status] { return w.driverAlong() >= *bendExit && status().startsWith("Cruise: Follow "); },
        40000, 1000,
        [&w] {
            return w.block().engaged == 1 && w.block().targetSpeed <= w.aheadSpeed() + 0.3f
                ? QString()
                : QStringLiteral("the target climbed to %1 km/h behind player 2 at %2 km/h")
                      .arg(double(w.block().targetSpeed) * 3.6, 0, 'f', 1)
                      .arg(double(w.aheadSpeed()) * 3.6, 0, 'f', 1);
        });
    add(
        "Player 2 moves aside: the target climbs back to 80 km/h", [&w] { w.moveAside(); },
        [&w, holding] { return holding() && std::fabs(w.block().targetSpeed * 3.6f - 80.0f) < 0.01f; }, 15000, 2000);
    add(
        "Player 3, at 50 km/h in the next line, 60 m on: passed without lowering",
        [&w] { w.putInNextLine(50.0f, 60.0); },
        [&w, holding] { return holding() && w.driverAlong() > w.nextLineAlong() + 10.0; }, 20000, 500,
        [&w, held80 = float(80.0 / 3.6)] {
            return w.block().engaged == 1 && w.block().targetSpeed >= held80 - 0.01f
                ? QString()
                : QStringLiteral("the target was lowered to %1 km/h for a car in the next line")
                      .arg(double(w.block().targetSpeed) * 3.6, 0, 'f', 1);
        });
    add(
        "Player 2 pulls in 45 m ahead, as fast: nothing to lower", [&w] { w.putAhead(80.0f, 45.0); },
        [holding] { return holding(); }, 3000, 1000);
    add(
        "Player 2 brakes hard: cruise is handed back at once, the driver told", [&w] { w.brakeAhead(); },
        [&w, status, message] {
            return w.block().engaged == 0 && status() == "Cruise: off"
                && message("Tachyline: car ahead too close: cruise off");
        },
        5000, 1000);
    add(
        "Player 2 moves aside, and the driver types \"/o cc follow off\"",
        [&w] {
            w.moveAside();
            w.type(QStringLiteral("cc follow off"));
        },
        [message] { return message("Tachyline: following off"); }, 3000, 500);
    add(
        "The driver types \"/o cc 70\": exactly 70 km/h, answered on the driver's screen",
        [&w] { w.type(QStringLiteral("cc 70")); },
        [&w, holding] {
            return holding() && std::fabs(w.block().targetSpeed * 3.6f - 70.0f) < 0.01f
                && w.insim().localMessages().contains(QStringLiteral("Tachyline: holding 70 km/h"));
        },
        3000, 3000);
    add(
        "The game quits (its InSim side goes away): cruise goes off at once", [&w] { w.setInSimOpen(false); },
        [&w] { return w.block().engaged == 0 && w.block().targetSpeed == 0.0f; }, 3000, 1000);
    add(
        "The game is back: Tachyline reconnects on its next try", [&w] { w.setInSimOpen(true); },
        [&w] { return w.insim().hasClient() && w.insim().initReceived(); }, 10000, 0);
    add(
        "The driver is in the game again: the panel returns, cruise off", [&w] { w.enterGame(true); },
        [&w, status] { return w.insim().screen().size() == 3 && status() == "Cruise: off"; }, 3000, 500);
    add(
        "The session turns to qualifying: cruise is not allowed", [&w] { w.setQualifying(true); },
        [&w, status] { return w.block().engaged == 0 && w.block().targetSpeed == 0.0f && status() == "Cruise: off"; },
        3000, 500);
    add(
        "Set/Coast in qualifying: refused",
        [&w] { w.click(StandinWorld::PanelButton::Coast, StandinWorld::MouseButton::Left); }, [] { return true; }, 3000,
        1000);
    add(
        "Still off after the refused Set", [] {},
        [&w, status] { return w.block().engaged == 0 && status() == "Cruise: off"; }, 100, 0);
    add(
        "The driver leaves the game: the panel goes",
        [&w] {
            w.setQualifying(false);
            w.enterGame(false);
        },
        [&w] { return w.insim().screen().isEmpty(); }, 3000, 500);
    add(
        "Back in the game, in practice: full throttle up to 60 km/h",
        [&w] {
            w.enterGame(true);
            w.driverThrottle = 1.0f;
        },
        [&w] { return w.insim().screen().size() == 3 && w.car().speed >= 16.7f; }, 15000, 0);
    add(
        "Set/Coast, left click: hold this speed, and Tachyline is stopped while cruise holds it",
        [&w] {
            w.driverThrottle = 0.0f;
            w.click(StandinWorld::PanelButton::Coast, StandinWorld::MouseButton::Left);
        },
        holding, 3000, 1500);
}

void ScriptedSession::start()
{
    world.startTicking();
    current = -1;
    beginStep();
}

void ScriptedSession::narrate(const QString &line)
{
    out << line << Qt::endl;
}

void ScriptedSession::beginStep()
{
    ++current;
    if (current >= steps.size()) {
        finish(true);
        return;
    }
    stepStarted = world.seconds();
    reactedAt = -1;
    narrate(QStringLiteral("[%1 s] %2").arg(stepStarted, 5, 'f', 1).arg(steps.at(current).title));
    steps.at(current).action();
}

void ScriptedSession::onTick()
{
    if (finishing || current < 0 || current >= steps.size())
        return;
    const Step &step = steps.at(current);
    const double now = world.seconds();
    if (reactedAt < 0) {
        const QString wrong = step.wrong ? step.wrong() : QString();
        if (!wrong.isEmpty()) {
            finish(false, QStringLiteral("\"%1\": %2").arg(step.title, wrong));
            return;
        }
        if (step.done()) {
            reactedAt = now;
            narrate(QStringLiteral("          screen: %1").arg(world.screenLine()));
            narrate(QStringLiteral("          block:  %1").arg(world.blockLine()));
            if (world.hasCarAhead() || world.hasCarInNextLine())
                narrate(QStringLiteral("          road:   %1").arg(world.roadLine()));
            const QStringList messages = world.insim().localMessages();
            for (; messagesNarrated < messages.size(); ++messagesNarrated)
                narrate(
                    QStringLiteral("          message on the driver's screen: %1").arg(messages.at(messagesNarrated)));
        } else if ((now - stepStarted) * 1000 > step.timeoutMs) {
            finish(false,
                QStringLiteral("no reaction to \"%1\" within %2 s").arg(step.title).arg(step.timeoutMs / 1000.0));
            return;
        } else if (launched && program.state() == QProcess::NotRunning) {
            finish(false, QStringLiteral("Tachyline ended early (exit code %1)").arg(program.exitCode()));
            return;
        }
    }
    if (reactedAt >= 0 && (now - reactedAt) * 1000 >= step.holdMs)
        beginStep();
}

void ScriptedSession::abort(const QString &why)
{
    finish(false, why);
}

void ScriptedSession::finish(bool ok, const QString &why)
{
    if (finishing)
        return;
    finishing = true;
    if (!ok)
        narrate("FAILED: " + why);
    if (launched) {
        narrate(QStringLiteral("[%1 s] Stopping Tachyline").arg(world.seconds(), 5, 'f', 1));
        stopProgram();
        const bool clean = program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
        // Let the close request reach the stand-in's socket.
        for (int i = 0; i < 50 && !world.insim().closeRequested(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        narrate(QStringLiteral("          exit code %1, close request %2")
                    .arg(program.exitCode())
                    .arg(world.insim().closeRequested() ? "received" : "missing"));
        // What a companion finds once Tachyline has gone: nobody watches the
        // pedals any more, so nothing may be held.
        narrate(QStringLiteral("          block:  %1").arg(world.blockLine()));
        if (ok && (!clean || !world.insim().closeRequested())) {
            ok = false;
            narrate("FAILED: Tachyline did not stop cleanly");
        }
        if (ok && world.block().engaged != 0) {
            ok = false;
            narrate("FAILED: the block still says engaged after Tachyline stopped");
        }
    }
    narrate(ok ? "Session complete: Tachyline reacted as expected." : "Session failed.");
    emit finished(ok ? 0 : 1);
}

void ScriptedSession::signalProgram(int signal)
{
#ifdef Q_OS_UNIX
    if (program.state() != QProcess::NotRunning)
        ::kill(pid_t(program.processId()), signal);
#else
    Q_UNUSED(signal);
#endif
}

void ScriptedSession::stopProgram()
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.terminate(); // SIGTERM: a clean stop
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(2000);
    }
}
