// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BUTTONPRESS_H
#define BUTTONPRESS_H

#include <QtGlobal>

// How long a wheel's Set/Coast or Resume/Accel button is held, read as the
// panel's clicks: released within longPressMs, one small step at the release
// (a left click); held longPressMs, a large step then (a right click) and one
// more every repeatMs while it stays held. Times are the caller's, in ms.
class ButtonPress
{
public:
    static constexpr qint64 longPressMs = 500;
    static constexpr qint64 repeatMs = 500;

    enum class Step { None, Small, Large };

    // A press while held (a repeated report) changes nothing.
    void press(qint64 nowMs);
    // Small for a short press; Large for a long one whose step has not gone
    // yet (no due() in time); None when its steps went while it was held.
    Step release(qint64 nowMs);
    // Large when a held press's next step is due.
    Step due(qint64 nowMs);
    // When due() next has a step; -1 when none will come.
    qint64 nextDueMs() const { return held && !stopped ? nextStepMs : -1; }
    // No more steps from this press (refused, or its device went away).
    void stop() { stopped = true; }
    bool isHeld() const { return held; }

private:
    bool held = false;
    bool stopped = false;
    bool stepped = false; // a large step went
    qint64 nextStepMs = 0;
};

#endif
