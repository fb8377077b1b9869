// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandchannel.h"

#include "cruise/cruisecommand.h"

CommandChannel::CommandChannel(CruiseControl &cruise, CommandServer &server, QObject *parent)
    : QObject(parent)
    , cruise(cruise)
    , server(server)
{
    connect(&server, &CommandServer::raise_command, this, &CommandChannel::on_command);
}

void CommandChannel::on_command(quint32 client, const QString &line)
{
    const std::optional<CruiseCommand> command = CruiseCommand::parse(line);
    if (!command) {
        // Not a cruise command at all: how they go, to the client alone.
        server.answer(client, CruiseCommand::usage(QString::fromLatin1(cruise.unitName())), true);
        return;
    }
    const CruiseControl::Outcome outcome = command->applyTo(cruise);
    const CruiseCommand::Answer answer = command->answer(outcome, cruise);
    server.answer(client, answer.text, answer.refused);
    if (!outcome.carriedOut())
        tellDriver(answer.text);
}

void CommandChannel::tellDriver(const QString &refusal)
{
    if (refusal == lastRefusal && sinceRefusal.isValid() && sinceRefusal.elapsed() < repeatRefusalMs)
        return;
    lastRefusal = refusal;
    sinceRefusal.start();
    emit raise_refused(refusal);
}
