// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SCRIPTEDSESSION_H
#define SCRIPTEDSESSION_H

#include "ownfolders.h"
#include "standinworld.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QTextStream>

#include <functional>

// One short driving session, step by step: each step acts, waits until
// Tachyline has reacted as a driver would expect, and narrates what the screen
// and the published block show. Ends with 0 when every step passed.
class ScriptedSession : public QObject
{
    Q_OBJECT

public:
    ScriptedSession(StandinWorld &world, QTextStream &out, QObject *parent = nullptr);

    // Starts Tachyline beside the stand-in and stops it at the end.
    void launch(const QString &program, const QStringList &arguments = {});
    void start();
    void abort(const QString &why);

signals:
    void finished(int exitCode);

private:
    struct Step
    {
        QString title;
        std::function<void()> action;
        std::function<bool()> done; // the reaction that must follow
        int timeoutMs;
        int holdMs; // how long to let it run afterwards
        // While waiting for the reaction: what went wrong, or nothing.
        std::function<QString()> wrong;
    };

    void buildScript();
    void add(const QString &title, std::function<void()> action, std::function<bool()> done, int timeoutMs = 3000,
        int holdMs = 500, std::function<QString()> wrong = nullptr);
    void onTick();
    void beginStep();
    void narrate(const QString &line);
    void finish(bool ok, const QString &why = QString());
    void stopProgram();
    void signalProgram(int signal);

    StandinWorld &world;
    QTextStream &out;
    OwnFolders folders;
    QProcess program;
    bool launched = false;
    QByteArray console; // what Tachyline wrote so far
    QList<Step> steps;
    int current = -1;
    double stepStarted = 0;
    double reactedAt = -1;
    bool finishing = false;
    float heldTarget = 0.0f;
    int messagesNarrated = 0; // of the messages Tachyline put on the driver's screen
};

#endif
