// SPDX-License-Identifier: GPL-3.0-or-later
#include "ownfolders.h"

QProcessEnvironment OwnFolders::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return base;
}
