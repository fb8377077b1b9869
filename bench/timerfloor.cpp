// bench-timer-floor: a Qt program that does nothing but wake every 10 ms, as
// the pedal program's loop does: what waking alone costs on this machine.
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(10);
    return app.exec();
}
