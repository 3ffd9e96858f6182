"""Waiting on things outside the test: one wait_until for any state a test
waits for, and assert_exit for a process's end. Both count in seconds only
to give up; what a test asserts is the state reached, never how long it took."""

import subprocess
import time

INTERVAL = 0.05


def wait_until(predicate, timeout, steady_for=None, message="the wait", accept=bool, interval=INTERVAL):
    """Calls predicate() until accept() takes what it gives (its truth, unless
    told), and, with steady_for, has taken it throughout that many seconds:
    a window manager may undo a change and the program redo it. Returns what
    predicate gave last. Past timeout it fails with message (a string, or a
    function of the last value) and the last value."""
    deadline = time.monotonic() + timeout
    since = None
    while True:
        got = predicate()
        now = time.monotonic()
        if not accept(got):
            since = None
        elif since is None:
            since = now
        if since is not None and now - since >= (steady_for or 0):
            return got
        if now > deadline:
            text = message(got) if callable(message) else f"{message}: still {got!r}"
            raise AssertionError(f"{text} after {timeout} s")
        if interval:
            time.sleep(interval)


def exit_code(process, timeout):
    """The exit code, or None if the process is still running after timeout."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def assert_exit(process, code, timeout):
    """The process ends with `code` within timeout; one that does not end is
    killed. The failure shows what it wrote to stderr."""
    got = exit_code(process, timeout)
    if got is None:
        process.kill()
        process.wait()
        raise AssertionError(f"the program did not end within {timeout} s")
    if got != code:
        err = process.stderr.read().decode(errors="replace") if process.stderr else ""
        raise AssertionError(f"exit code {got}, expected {code}; stderr: {err.strip()[-600:]!r}")


def assert_keeps_running(process, seconds, what):
    """The process is still running `seconds` after `what` (say, a close request)."""
    if exit_code(process, seconds) is not None:
        raise AssertionError(f"{what} ended the program (exit code {process.returncode})")
