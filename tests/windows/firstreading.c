// SPDX-License-Identifier: GPL-3.0-or-later
// A game's first readings of a joystick, as DirectInput 8 gives them: the
// joystick whose name holds NAME opened and taken (acquired) once, as a game
// does at its start, then taken again COUNT times, as whenever the game's
// window comes back to the front. Each time its X is read every millisecond
// from its first reading until it is no longer the middle of its range (or a
// second has passed). One line each:
//   opened 1: X 32767 for 12.4 ms, then 0
//   taken again 3: X 0 at once
// Usage: firstreading NAME COUNT. Exit code 0, or 1 when there is no such
// joystick or DirectInput fails.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>

#include <dinput.h>
#include <mmsystem.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Wanted
{
    const char *name;
    GUID instance;
    BOOL found;
};

static BOOL CALLBACK lookAt(LPCDIDEVICEINSTANCEA device, LPVOID context)
{
    struct Wanted *wanted = context;
    if (!strstr(device->tszProductName, wanted->name) && !strstr(device->tszInstanceName, wanted->name))
        return DIENUM_CONTINUE;
    wanted->instance = device->guidInstance;
    wanted->found = TRUE;
    return DIENUM_STOP;
}

static double msSince(LARGE_INTEGER from, LARGE_INTEGER frequency)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)(now.QuadPart - from.QuadPart) * 1000.0 / (double)frequency.QuadPart;
}

static LONG readX(IDirectInputDevice8A *device)
{
    DIJOYSTATE2 state;
    memset(&state, 0, sizeof state);
    IDirectInputDevice8_Poll(device);
    if (FAILED(IDirectInputDevice8_GetDeviceState(device, sizeof state, &state)))
        return -1;
    return state.lX;
}

static LONG middleOf(IDirectInputDevice8A *device)
{
    DIPROPRANGE range;
    memset(&range, 0, sizeof range);
    range.diph.dwSize = sizeof range;
    range.diph.dwHeaderSize = sizeof range.diph;
    range.diph.dwObj = DIJOFS_X;
    range.diph.dwHow = DIPH_BYOFFSET;
    IDirectInputDevice8_GetProperty(device, DIPROP_RANGE, &range.diph);
    return range.lMin + (range.lMax - range.lMin) / 2;
}

// Taken, its X read from the first reading until it leaves the middle; said
// in a line, and given back.
static BOOL measure(IDirectInputDevice8A *device, LONG middle, LARGE_INTEGER frequency, const char *how, int i)
{
    if (FAILED(IDirectInputDevice8_Acquire(device)))
        return FALSE;
    LARGE_INTEGER taken;
    QueryPerformanceCounter(&taken);
    const LONG first = readX(device);
    LONG x = first;
    while (x == middle && msSince(taken, frequency) < 1000.0) {
        Sleep(1);
        x = readX(device);
    }
    const double ms = msSince(taken, frequency);
    if (first != middle)
        printf("%s %d: X %ld at once\n", how, i, first);
    else
        printf("%s %d: X %ld for %.1f ms, then %ld\n", how, i, first, ms, x);
    fflush(stdout);
    IDirectInputDevice8_Unacquire(device);
    return TRUE;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: firstreading NAME COUNT\n");
        return 2;
    }
    struct Wanted wanted = { argv[1], { 0 }, FALSE };
    const int count = atoi(argv[2]);
    IDirectInput8A *input = NULL;
    if (FAILED(DirectInput8Create(
            GetModuleHandleA(NULL), DIRECTINPUT_VERSION, &IID_IDirectInput8A, (void **)&input, NULL))) {
        fprintf(stderr, "firstreading: no DirectInput 8\n");
        return 1;
    }
    IDirectInput8_EnumDevices(input, DI8DEVCLASS_GAMECTRL, lookAt, &wanted, DIEDFL_ATTACHEDONLY);
    if (!wanted.found) {
        fprintf(stderr, "firstreading: no joystick named \"%s\"\n", wanted.name);
        return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    timeBeginPeriod(1);
    IDirectInputDevice8A *device = NULL;
    if (FAILED(IDirectInput8_CreateDevice(input, &wanted.instance, &device, NULL))
        || FAILED(IDirectInputDevice8_SetDataFormat(device, &c_dfDIJoystick2))) {
        fprintf(stderr, "firstreading: the joystick cannot be opened\n");
        return 1;
    }
    const LONG middle = middleOf(device);
    for (int i = 0; i <= count; ++i) {
        if (!measure(device, middle, frequency, i == 0 ? "opened" : "taken again", i == 0 ? 1 : i)) {
            fprintf(stderr, "firstreading: the joystick cannot be acquired\n");
            return 1;
        }
        Sleep(50);
    }
    IDirectInputDevice8_Release(device);
    timeEndPeriod(1);
    IDirectInput8_Release(input);
    return 0;
}
