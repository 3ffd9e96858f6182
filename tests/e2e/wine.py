"""Windows programs under Wine on a test's X session: one prefix for the
tree ($WINEPREFIX, else "wineprefix" beside the program), made once with
wineboot when it is not there yet."""

import os
import shutil
import subprocess

# No offer to install Mono or Gecko.
QUIET = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


def prefix_for(exe):
    return os.environ.get("WINEPREFIX") or os.path.join(os.path.dirname(os.path.abspath(exe)), "wineprefix")


def wine_env(session, prefix):
    """The session's display environment with the prefix, Wine kept quiet."""
    return session.env(WINEPREFIX=prefix, **QUIET)


def wineserver(wine):
    beside = os.path.join(os.path.dirname(os.path.realpath(shutil.which(wine) or wine)), "wineserver")
    return beside if os.path.exists(beside) else "wineserver"


def make_prefix(wine, prefix):
    if os.path.exists(os.path.join(prefix, "system.reg")):
        return
    env = dict(os.environ, WINEPREFIX=prefix, **QUIET)
    env.pop("DISPLAY", None)
    subprocess.run([wine, "wineboot", "-i"], env=env, check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([wineserver(wine), "-w"], env=env, check=False, timeout=60)


def stop_wineserver(wine, prefix):
    # The prefix's wineserver lingers a few seconds after its last program.
    # -k only asks it to end: the wait (-w) keeps the next program of the
    # prefix, perhaps another test's, from reaching a server on its way out
    # ("recvmsg: Connection reset by peer").
    env = dict(os.environ, WINEPREFIX=prefix)
    for flag in ("-k", "-w"):
        subprocess.run([wineserver(wine), flag], env=env, check=False, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
