// SPDX-License-Identifier: GPL-3.0-or-later
// The driver's own buttons: how long a press is held, read as the panel's
// clicks, on a clock of the test's; and the bindings at work, through a
// device of the test's and the command channel to a Tachyline of the test's.
#include "channel/channeladdress.h"
#include "channel/commandclient.h"
#include "channel/commandserver.h"
#include "pedal/buttonpress.h"
#include "pedal/wheelbuttons.h"

#include "trywait.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// A device whose presses the test makes, read as the loop asks (no descriptor).
class TestButtons : public ButtonSource
{
public:
    // The fixture owns this state and the source only refers to it, so a test can go on changing
    // the device after WheelButtons has taken over the source. It has to outlive every TestButtons
    // built on it.
    struct State
    {
        QList<int> buttons{ 1, 2, 3 };
        QList<Change> pending;
        bool plugged = true;
        bool open = false;
        int opened = 0;
    };
    explicit TestButtons(State &state)
        : state(state)
    {
    }
    bool open(QString *why) override
    {
        if (!state.plugged) {
            *why = QStringLiteral("not plugged in");
            return false;
        }
        // Counts successful opens only: a try while unplugged returns before this, so a second
        // count means the device really came back.
        ++state.opened;
        state.open = true;
        // Changes queued before the device was opened are dropped, so a test has to open first and
        // press afterwards.
        state.pending.clear();
        return true;
    }
    bool hasButton(int button) const override { return state.buttons.contains(button); }
    std::optional<QList<Change>> read() override
    {
        // No value means the device is gone, while an empty list means nothing has changed. Once a
        // read has failed, the device stays closed even if it is plugged in again, until open() is
        // called.
        if (!state.plugged || !state.open) {
            state.open = false;
            return std::nullopt;
        }
        // Copied and then cleared, so each change is handed out once.
        QList<Change> changes = state.pending;
        state.pending.clear();
        return changes;
    }
    QString buttonName(int button) const override { return QString::number(button); }

private:
    State &state;
};

QString stepName(ButtonPress::Step step)
{
    switch (step) {
    case ButtonPress::Step::None: return QString();
    case ButtonPress::Step::Small: return QStringLiteral("small");
    case ButtonPress::Step::Large: return QStringLiteral("large");
    }
    return QString();
}
} // namespace

class tst_WheelButtons : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pressLength_data();
    void pressLength();

    void commands_data();
    void commands();
    void aRefusalEndsTheRepeats();
    void sharedDeviceOpenedOnce();
    void refusesWhatIsNotThere_data();
    void refusesWhatIsNotThere();
    void unpluggedAndBack();
    void withoutTachylineNothingIsSent();

private:
    // A Tachyline of the test's: every command noted, and answered (refused when listed).
    void listen();
    std::unique_ptr<WheelButtons> makeButtons(const QList<ButtonBinding> &bindings);
    // Only queues the change. It takes effect when the device is next read, so the event loop has
    // to run before anything can be heard.
    void press(int button) { device.pending.append({ button, true }); }
    void release(int button) { device.pending.append({ button, false }); }

    std::unique_ptr<QTemporaryDir> runtime;
    std::unique_ptr<CommandServer> server;
    std::unique_ptr<CommandClient> client;
    QStringList heard;
    QStringList refuse;
    TestButtons::State device;
    int made = 0;
};

// Qt Test runs this before each test and each data row, so no commands, refusals or device state
// carry over. The client gets an environment holding nothing but the temporary runtime directory,
// which is where listen() puts the server's socket.
void tst_WheelButtons::init()
{
    runtime = std::make_unique<QTemporaryDir>();
    QProcessEnvironment environment;
    environment.insert("XDG_RUNTIME_DIR", runtime->path());
    server = std::make_unique<CommandServer>();
    client = std::make_unique<CommandClient>(environment);
    heard.clear();
    refuse.clear();
    device = TestButtons::State();
    made = 0;
}

// The client goes before the server it talks to, and the directory last, because the socket lies
// in it. The WheelButtons of a test is a local there, so it is already destroyed and its reference
// to the client never dangles.
void tst_WheelButtons::cleanup()
{
    client.reset();
    server.reset();
    runtime.reset();
}

void tst_WheelButtons::listen()
{
    QVERIFY(server->listen(runtime->path() + "/tachyline.socket"));
    connect(server.get(), &CommandServer::raise_command, server.get(), [this](quint32 id, const QString &line) {
        heard << line;
        server->answer(id, "Tachyline: " + line, refuse.contains(line));
    });
    // The spy is in place before the client starts, so the connection cannot be made unseen.
    QSignalSpy connected(client.get(), &CommandClient::raise_connected);
    client->start();
    TRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 5000);
}

// Whatever device name a binding gives, the factory returns a source on the same shared state. It
// counts its calls in made, which shows how many sources the bindings needed.
std::unique_ptr<WheelButtons> tst_WheelButtons::makeButtons(const QList<ButtonBinding> &bindings)
{
    const auto make = [this](const QString &) {
        ++made;
        return std::make_unique<TestButtons>(device);
    };
    return std::make_unique<WheelButtons>(bindings, make, *client);
}

// Each step: "press T", "release T", "due T" (the loop looks at T ms), "stop" (refused).
void tst_WheelButtons::pressLength_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("short") << "press 0; due 100; release 200" << QStringList{ "small" };
    QTest::newRow("released just before half a second") << "press 0; due 499; release 499" << QStringList{ "small" };
    QTest::newRow("held half a second") << "press 0; due 500; release 700" << QStringList{ "large" };
    // The release has to work out the length itself here: 500 - 0 reaches the half second, so it
    // gives the large step that no look has given yet.
    QTest::newRow("released at half a second, before the loop looked")
        << "press 0; release 500" << QStringList{ "large" };
    // Steps fall at 500, 1000 and 1500. The release at 1600 adds none, since a hold that has
    // already made large steps does not end in a small one.
    QTest::newRow("held 1.6 s") << "press 0; due 500; due 1000; due 1500; release 1600"
                                << QStringList{ "large", "large", "large" };
    QTest::newRow("held 1.6 s, looked at every 100 ms")
        << "press 0; due 100; due 200; due 300; due 400; due 500; due 600; due 700; due 800; due 900; due 1000; "
           "due 1100; due 1200; due 1300; due 1400; due 1500; due 1600; release 1600"
        << QStringList{ "large", "large", "large" };
    // The late look at 2600 gives one step, not the five that 500 to 2500 would make. The next is
    // due half a second after that look, so 2700 gives nothing and 3100 gives the second.
    QTest::newRow("a loop late by two seconds makes no steps up")
        << "press 0; due 2600; due 2700; due 3100" << QStringList{ "large", "large" };
    QTest::newRow("refused while held: no more")
        << "press 0; due 500; stop; due 1000; release 1200" << QStringList{ "large" };
    QTest::newRow("a press reported again while held") << "press 0; press 300; release 400" << QStringList{ "small" };
    // The second press is timed from its own start: 700 - 200 is 500, hence large.
    QTest::newRow("released, pressed again")
        << "press 0; release 100; press 200; due 700; release 800" << QStringList{ "small", "large" };
    QTest::newRow("a release without a press") << "release 100" << QStringList();
}

void tst_WheelButtons::pressLength()
{
    QFETCH(QString, script);
    QFETCH(QStringList, steps);
    ButtonPress button;
    QStringList made;
    for (const QString &step : script.split(';')) {
        const QStringList words = step.trimmed().split(' ');
        // For "stop", which has no time, value(1) is an empty string and this is 0; that branch
        // does not use it.
        const qint64 at = words.value(1).toLongLong();
        QString name;
        if (words.first() == "press")
            button.press(at);
        else if (words.first() == "release")
            name = stepName(button.release(at));
        else if (words.first() == "due")
            name = stepName(button.due(at));
        else if (words.first() == "stop")
            button.stop();
        else
            QFAIL(qPrintable("no such step: " + step));
        if (!name.isEmpty())
            made << name;
    }
    QCOMPARE(made, steps);
    // A button that is not held must have nothing due, or the loop would keep waking for it.
    // Scripts that end while still held pass here.
    QVERIFY(button.isHeld() || button.nextDueMs() == -1);
}

void tst_WheelButtons::commands_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<QStringList>("expected"); // while held, then after the release
    QTest::newRow("Set/Coast pressed") << int(ButtonBinding::SetCoast) << 50 << QStringList{ "|", "cc coast" };
    // Let go at 700 ms, after the step at 500 and before the one at 1000, so exactly one large
    // command is sent.
    QTest::newRow("Set/Coast held") << int(ButtonBinding::SetCoast) << 700 << QStringList{ "cc coast large", "|" };
    QTest::newRow("Resume/Accel pressed") << int(ButtonBinding::ResumeAccel) << 50 << QStringList{ "|", "cc accel" };
    QTest::newRow("Resume/Accel held 1.2 s")
        << int(ButtonBinding::ResumeAccel) << 1200 << QStringList{ "cc accel large", "cc accel large", "|" };
    QTest::newRow("Off, as it goes down") << int(ButtonBinding::Off) << 700 << QStringList{ "cc off", "|" };
    QTest::newRow("Follow, as it goes down") << int(ButtonBinding::Follow) << 50 << QStringList{ "cc follow", "|" };
}

void tst_WheelButtons::commands()
{
    QFETCH(int, action);
    QFETCH(int, heldMs);
    QFETCH(QStringList, expected);
    listen();
    std::unique_ptr<WheelButtons> buttons = makeButtons({ { ButtonBinding::Action(action), "wheel", 2 } });
    QString why;
    QVERIFY2(buttons->open(&why), qPrintable(why));
    // Splits the list at the bar: for { "cc coast large", "|" } it is 1, so one command is
    // expected while held and none after the release.
    const int bar = int(expected.indexOf("|"));
    press(2);
    press(1); // another button: nothing
    QTest::qWait(heldMs);
    TRY_COMPARE(heard, expected.mid(0, bar));
    release(2);
    TRY_COMPARE(heard, expected.mid(0, bar) + expected.mid(bar + 1));
    // The comparison above can pass as soon as the lists match; this wait catches a surplus
    // command that arrives later.
    QTest::qWait(100);
    QCOMPARE(heard, expected.mid(0, bar) + expected.mid(bar + 1));
}

void tst_WheelButtons::aRefusalEndsTheRepeats()
{
    listen();
    refuse << "cc coast large";
    std::unique_ptr<WheelButtons> buttons = makeButtons({ { ButtonBinding::SetCoast, "wheel", 1 } });
    QString why;
    QVERIFY(buttons->open(&why));
    QTest::ignoreMessage(QtInfoMsg, "Set/Coast: Tachyline: cc coast large");
    press(1);
    // Long enough for the steps at 500 and 1000 ms, so without the refusal a second command would
    // be heard.
    QTest::qWait(1300);
    release(1);
    QTest::qWait(100);
    QCOMPARE(heard, QStringList{ "cc coast large" });
}

void tst_WheelButtons::sharedDeviceOpenedOnce()
{
    listen();
    std::unique_ptr<WheelButtons> buttons
        = makeButtons({ { ButtonBinding::SetCoast, "wheel", 1 }, { ButtonBinding::Off, "wheel", 3 } });
    QString why;
    QVERIFY(buttons->open(&why));
    QCOMPARE(made, 1);
    QCOMPARE(device.opened, 1);
    // All four changes are queued without returning to the event loop. Off is sent on its press
    // and Set/Coast on its release, hence the order expected below.
    press(3);
    release(3);
    press(1);
    release(1);
    TRY_COMPARE(heard, (QStringList{ "cc off", "cc coast" }));
}

void tst_WheelButtons::refusesWhatIsNotThere_data()
{
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("why");
    QTest::newRow("no device") << false << 1 << "not plugged in";
    QTest::newRow("no such button") << true << 9 << "wheel has no button 9 (tachyline-pedal --list shows its buttons)";
}

void tst_WheelButtons::refusesWhatIsNotThere()
{
    QFETCH(bool, plugged);
    QFETCH(int, button);
    QFETCH(QString, why);
    device.plugged = plugged;
    std::unique_ptr<WheelButtons> buttons = makeButtons({ { ButtonBinding::ResumeAccel, "wheel", button } });
    QString said;
    QVERIFY(!buttons->open(&said));
    QCOMPARE(said, why);
}

void tst_WheelButtons::unpluggedAndBack()
{
    listen();
    std::unique_ptr<WheelButtons> buttons
        = makeButtons({ { ButtonBinding::SetCoast, "wheel", 1 }, { ButtonBinding::Off, "wheel", 3 } });
    QString why;
    QVERIFY(buttons->open(&why));
    // Has to be announced before the message appears; Qt Test also fails the test if it never
    // does.
    QTest::ignoreMessage(QtInfoMsg, "Your buttons' device wheel is gone: Set/Coast, Off idle until it is back.");
    press(1); // held as it goes: no step for it, now or later
    QTest::qWait(50);
    device.plugged = false;
    QTest::qWait(WheelButtons::pollMs * 5);
    // Long enough for the press to have become a large step, had it outlived the device.
    QTest::qWait(int(ButtonPress::longPressMs));
    QVERIFY(heard.isEmpty());
    QTest::ignoreMessage(QtInfoMsg, "Your buttons' device wheel is back: Set/Coast, Off work again.");
    device.plugged = true;
    // Waits for the second open before pressing, because open() throws away whatever is queued.
    TRY_COMPARE_WITH_TIMEOUT(device.opened, 2, WheelButtons::reopenMs * 3);
    press(3);
    TRY_COMPARE(heard, QStringList{ "cc off" });
}

void tst_WheelButtons::withoutTachylineNothingIsSent()
{
    client->start(); // nothing listens
    std::unique_ptr<WheelButtons> buttons = makeButtons({ { ButtonBinding::SetCoast, "wheel", 1 } });
    QString why;
    QVERIFY(buttons->open(&why));
    QSignalSpy commands(buttons.get(), &WheelButtons::raise_command);
    press(1);
    QTest::qWait(700);
    release(1);
    // The hold makes its large step at 500 ms, and that is reported once although it could not be
    // delivered; the release adds nothing.
    TRY_COMPARE(commands.count(), 1);
    QCOMPARE(commands.first().at(1).toString(), "cc coast large");
    QCOMPARE(commands.first().at(2).toBool(), false);
    // Not kept for later: Tachyline comes, and hears nothing.
    listen();
    QTest::qWait(100);
    QVERIFY(heard.isEmpty());
    QCOMPARE(commands.count(), 1);
}

// The sockets and timed waits need an event loop, so this test has a core application, but no GUI.
QTEST_GUILESS_MAIN(tst_WheelButtons)
#include "tst_wheelbuttons.moc"
