// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttonpress.h"

void ButtonPress::press(qint64 nowMs)
{
    if (held)
        return;
    held = true;
    stopped = false;
    stepped = false;
    nextStepMs = nowMs + longPressMs;
}

ButtonPress::Step ButtonPress::release(qint64 nowMs)
{
    if (!held)
        return Step::None;
    held = false;
    if (stopped || stepped)
        return Step::None;
    return nowMs >= nextStepMs ? Step::Large : Step::Small;
}

ButtonPress::Step ButtonPress::due(qint64 nowMs)
{
    if (!held || stopped || nowMs < nextStepMs)
        return Step::None;
    stepped = true;
    // A loop that was late by an interval or more does not make up for it:
    // one step, the next a whole interval on.
    nextStepMs = nowMs - nextStepMs >= repeatMs ? nowMs + repeatMs : nextStepMs + repeatMs;
    return Step::Large;
}
