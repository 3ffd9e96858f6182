"""Checks of the program's window under an X session, the same for the
Linux build and for the Windows build under Wine."""

import os
import shutil
import stat
import time

from pictures import CLIENT_H, CLIENT_W
from waiting import assert_exit, assert_keeps_running, wait_until
from xsession import SCREEN_H, SCREEN_W

# _MOTIF_WM_HINTS: flags (functions, decorations), functions, decorations.
MWM_FUNCTIONS, MWM_DECORATIONS = 1, 2
FUNC_RESIZE, FUNC_MOVE, FUNC_MINIMIZE, FUNC_MAXIMIZE, FUNC_CLOSE = 2, 4, 8, 16, 32
DECOR_RESIZEH, DECOR_TITLE, DECOR_MENU, DECOR_MINIMIZE, DECOR_MAXIMIZE = 4, 8, 16, 32, 64

# Full screen on 1280x1024: the picture scaled by 1.6 to 1280x960, 32 black lines above and below.
BAR = (SCREEN_H - CLIENT_H * SCREEN_W // CLIENT_W) // 2


def check_title(test, session, window, title):
    """Both of the window's names are `title`."""
    test.assertEqual(session.prop(window, "WM_NAME"), f'WM_NAME(STRING) = "{title}"')
    test.assertIn(f'= "{title}"', session.prop(window, "_NET_WM_NAME"))


def check_title_from_file_name(test, session, executable, file_name, launch, escape_timeout):
    """A copy of executable named file_name, started by launch(path) (which
    gives the process and its window), has the title file_name without its
    last extension; ESC ends it."""
    copy = os.path.join(session.tmp, file_name)
    shutil.copy(executable, copy)
    os.chmod(copy, os.stat(copy).st_mode | stat.S_IXUSR)
    proc, window = launch(copy)
    check_title(test, session, window, file_name.rsplit(".", 1)[0])
    check_escape_ends_with_0(session, proc, window, escape_timeout)


def check_new_window_placed(test, session, window, focus_timeout, size=(CLIENT_W, CLIENT_H)):
    """A client area of `size` (800x600 unless told) centred on the screen,
    not kept above other windows, and given the focus within
    `focus_timeout` seconds."""
    x, y, width, height = session.geometry(window)
    test.assertEqual((width, height), size)
    screen_w, screen_h = session.screen
    left, right, top, bottom = session.frame_extents(window)
    # The frame is centred, so the client area may sit off centre by the
    # decoration's size (which the window manager may draw other than the
    # program expected), but no further.
    test.assertLessEqual(abs(x + width / 2 - screen_w / 2), max(left, right) + 1)
    test.assertLessEqual(abs(y + height / 2 - screen_h / 2), top + bottom + 1)
    test.assertNotIn("_NET_WM_STATE_ABOVE", session.prop(window, "_NET_WM_STATE"))
    wait_until(lambda: session.active_window() == str(window), focus_timeout,
               message="the new window did not get the focus")


def check_close_request_ignored(test, session, proc, window):
    """A close request through the window manager leaves the program and its
    window as they were."""
    session.request_close(window)
    assert_keeps_running(proc, 1.0, "the close request")
    test.assertIn(window, session.windows_of(proc.pid))


def letterbox(shot):
    """What a shot of a whole screen taller than 4:3 shows in full screen:
    the colours of the bars above and below the picture scaled to the
    screen's width, and how many colours the picture between them has."""
    width, height = shot.width, shot.height
    bar = (height - CLIENT_H * width // CLIENT_W) // 2
    return dict(bar=bar, top=shot.colours(0, 0, width, bar, step=5),
                bottom=shot.colours(0, height - bar, width, bar, step=5),
                picture=len(shot.colours(0, bar + 8, width, height - 2 * bar - 16, step=13)))


def check_letterboxed(session, timeout=3.0):
    """The whole screen shows the picture scaled to its width, with black
    bars above and below: on 1280x1024 scaled by 1.6 to 1280x960, with bars
    of 32 lines. A loaded machine may show the switch's last paint a little
    after the window has its new size, so the screen is looked at again
    until it shows this or the time is up."""
    wait_until(lambda: letterbox(session.shot()), timeout, interval=0.1,
               accept=lambda got: got["bar"] > 0 and got["top"] == {0} and got["bottom"] == {0}
               and got["picture"] > 50,
               message="not black bars above and below a picture of more than 50 colours")


def check_escape_ends_with_0(session, proc, window, timeout):
    """ESC typed into the activated window ends the program with 0."""
    session.activate(window)
    session.key("Escape")
    assert_exit(proc, 0, timeout)


def wait_geometry(session, window, expected, timeout):
    """The client area at expected (x, y, width, height), once it is."""
    wait_until(lambda: session.geometry(window), timeout, accept=lambda got: got == tuple(expected),
               message=f"geometry, expected {expected}")


def check_alt_enter_round_trip(test, session, proc, window, timeout, settle, windowed_again, switch_on=None):
    """Alt+Enter (or switch_on(), a maximise say) puts the window over the
    whole screen, letterboxed, and Alt+Enter brings it back (windowed_again()
    waits for that), the program running throughout. settle: the pause before
    the screen is looked at, as the full-screen switch's last paint may come
    after its size."""
    session.activate(window)
    if switch_on:
        switch_on()
    else:
        session.key("alt+Return")
    wait_geometry(session, window, (0, 0, *session.screen), timeout)
    time.sleep(settle)
    check_letterboxed(session)
    session.key("alt+Return")
    windowed_again()
    test.assertIsNone(proc.poll())
