// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as the settings file: read whole and checked, never a crash.
// What it runs with is what the checks allow, and a refusal of the admin
// password's line never shows the password. The bytes are read from memory,
// through the steps the program takes once the file is read: the lines, each
// setting's row, the forwarding targets' check.
#include "fuzzsupport.h"

#include "app/settingoptions.h"
#include "app/settings.h"
#include "comm/outgaugeforwarder.h"
#include "process/settingsfile.h"

#include <cstdlib>

namespace {
// The password as its line gives it, and that line's number; 0 when none.
int passwordLine(const QByteArray &bytes, QString *password)
{
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        const int equals = int(line.indexOf(QLatin1Char('=')));
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("admin-password")) {
            *password = line.mid(equals + 1).trimmed();
            return i + 1;
        }
    }
    return 0;
}

bool sound(const Settings &s)
{
    if (s.insimPort == 0 || s.outgaugePort == 0 || s.adminPassword.size() > 16)
        return false;
    if (s.forwardOutGauge.size() > LFSComm::OutGaugeForwarder::maximumTargets)
        return false;
    for (int i = 0; i < s.forwardOutGauge.size(); ++i) {
        const Settings::Endpoint &target = s.forwardOutGauge.at(i);
        if (target.port == 0 || target.address.isNull())
            return false;
        if (target.address == QHostAddress(QHostAddress::LocalHost) && target.port == s.outgaugePort)
            return false;
        for (int j = 0; j < i; ++j) {
            if (s.forwardOutGauge.at(j).address == target.address && s.forwardOutGauge.at(j).port == target.port)
                return false;
        }
    }
    return s.panelLeft >= 0 && s.panelTop >= 0 && s.panelLeft + PanelLayout::width <= PanelLayout::gridSize
        && s.panelTop + PanelLayout::height <= PanelLayout::gridSize;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    // Read from memory as the program reads what it took from the file.
    static const QString path = QStringLiteral("tachyline.ini");
    static SettingsFile file(path);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    QString refusal;
    if (file.parse(bytes)) {
        Settings settings;
        SettingOptions::Reading reading{ settings, QString(), QStringList() };
        refusal = SettingOptions::takeFile(reading, file);
        if (refusal.isEmpty()) {
            const QString why = SettingOptions::targetsSound(reading);
            if (why.isEmpty()) {
                if (!sound(settings))
                    abort();
                return 0;
            }
            refusal = reading.forwardWhere + QStringLiteral(": ") + why;
        }
    } else {
        refusal = file.refusal();
    }
    if (!refusal.startsWith(path + ":"))
        abort();
    QString password;
    const int line = passwordLine(bytes, &password);
    const QString where = QStringLiteral("%1:%2: ").arg(path).arg(line);
    if (line > 0 && password.size() >= 3 && refusal.startsWith(where) && refusal.mid(where.size()).contains(password))
        abort();
    return 0;
}
