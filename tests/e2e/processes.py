"""The processes a test starts: tied to the test process's life, killed by
PID, and stopped or let on a frame at a time."""

import ctypes
import os
import signal
import subprocess
import time

from waiting import wait_until

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def die_with_parent():
    """For preexec_fn: the child is killed if the test process is killed outright."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def kill_all(procs):
    """Kills every process started (the newest first) and waits for each."""
    for proc in reversed(procs):
        if proc.poll() is None:
            proc.kill()
    for proc in reversed(procs):
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        for stream in (proc.stdout, proc.stderr):
            if stream:
                stream.close()


def send(pid, sig):
    """Sends sig to a process that may have ended already; False if it had."""
    try:
        os.kill(pid, sig)
        return True
    except ProcessLookupError:
        return False


def kill_pid(pid):
    send(pid, signal.SIGKILL)


class OtherProcess:
    """A process the test did not start itself (a daemon a bus started for
    another), stopped by its PID: poll, kill and wait as for a child. Its
    end is seen in /proc, where it may stay a zombie nobody reaps."""

    stdout = stderr = None

    def __init__(self, pid):
        self.pid = pid
        self.args = [f"pid {pid}"]

    def poll(self):
        states = _thread_states(self.pid)
        return None if states and states[0] not in ("Z", "X") else -signal.SIGKILL

    def kill(self):
        kill_pid(self.pid)

    def wait(self, timeout=None):
        try:
            wait_until(lambda: self.poll() is not None, timeout or 10, message=f"pid {self.pid} ending")
        except AssertionError:
            raise subprocess.TimeoutExpired(self.args, timeout) from None
        return self.poll()


def started(resource, start):
    """For __enter__: resource once start() has run, closed again if start fails."""
    try:
        start()
    except BaseException:
        resource.close()
        raise
    return resource


def _thread_states(pid):
    """The state letters of a process's threads, its main thread's first."""
    states = []
    try:
        tids = sorted(os.listdir(f"/proc/{pid}/task"), key=lambda tid: tid != str(pid))
        for tid in tids:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                states.append(f.read().rpartition(")")[2].split()[0])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return states


def pause(pid):
    """Stops a process (SIGSTOP) and waits until each of its threads has
    stopped, so its window shows what it last presented. False if it has
    already ended."""
    if not send(pid, signal.SIGSTOP):
        return False

    def settled():
        states = _thread_states(pid)
        if not states or states[0] in ("Z", "X"):
            return "ended"
        return "stopped" if all(state in ("T", "t") for state in states) else None

    return wait_until(settled, 10, message=lambda _: f"pid {pid} did not stop: {_thread_states(pid)}",
                      interval=0.001) == "stopped"


def resume(pid):
    send(pid, signal.SIGCONT)


def step(pid):
    """Lets a stopped process run for a moment, about a frame's work of the
    scene at most, and stops it again; False if it ended meanwhile."""
    resume(pid)
    time.sleep(0.004)
    return pause(pid)


def child_running(parent, executable):
    """The pid of parent's child that runs `executable`, or None."""
    with open(f"/proc/{parent}/task/{parent}/children") as f:
        pids = f.read().split()
    for pid in pids:
        try:
            if os.readlink(f"/proc/{pid}/exe") == executable:
                return int(pid)
        except OSError:
            pass
    return None
