"""The X11 window managers the tests run the program under, each with a
config of its own: no key bindings (Alt+F4, Alt+Enter and the rest reach the
program), no centring of new windows (a program that does not centre itself
must show it), one desktop. GNOME's and KDE's managers (mutter, kwin_x11) run
as their users have them, with their own key bindings (none on Alt+Enter)."""

import os
import subprocess

from processes import die_with_parent, OtherProcess
from waiting import wait_until

WINDOW_MANAGERS = ("openbox", "none", "i3", "xfwm4", "fluxbox", "mutter", "kwin_x11")

OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <!-- No centring of new windows: a program that does not centre itself must show it. -->
  <placement><policy>Smart</policy><center>no</center></placement>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <!-- No key bindings: Alt+F4, Alt+Enter and the rest reach the program. -->
  <keyboard><chainQuitKey>C-g</chainQuitKey></keyboard>
  <mouse><dragThreshold>8</dragThreshold></mouse>
  <desktops><number>1</number></desktops>
</openbox_config>
"""

# i3 with no bar and no key bindings (so Alt+Enter and the rest reach the
# program). A window it tiles gets the tile's size.
I3_CONFIG = """# i3 config file (v4)
font pango:DejaVu Sans Mono 8
focus_on_window_activation focus
default_border normal 1
default_floating_border normal 1
"""

# fluxbox: an empty keys file, so Alt+F4, Alt+Enter and the rest reach the
# program; row-smart placement, not centring; no toolbar or slit.
FLUXBOX_INIT = """session.keyFile: {keys}
session.appsFile: {apps}
session.menuFile: {menu}
session.screen0.windowPlacement: RowSmartPlacement
session.screen0.toolbar.visible: false
session.screen0.slit.autoHide: true
session.screen0.workspaces: 1
session.screen0.focusNewWindows: true
session.screen0.fullMaximization: false
session.configVersion: 13
"""

# xfwm4 reads its settings through xfconf, so it gets a session bus and an
# xfconfd of its own. With no system-wide configs there are no key bindings;
# this channel turns off centring (windows under placement_ratio percent of
# the screen are placed, not centred) and the compositor.
XFWM4_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="placement_ratio" type="int" value="100"/>
    <property name="placement_mode" type="string" value="mouse"/>
    <property name="use_compositing" type="bool" value="false"/>
    <property name="workspace_count" type="int" value="1"/>
  </property>
</channel>
"""
XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"

# mutter reads its settings through GSettings, here from a keyfile in its
# home. GNOME's own title bar shows only the close button; a user who wants
# minimise and maximise sets this layout (and the maximise check needs it).
MUTTER_KEYFILE = """[org/gnome/desktop/wm/preferences]
button-layout='appmenu:minimize,maximize,close'
"""

# KWin as KDE ships it but for placement, set to smart (never centred) so
# that the program's own centring shows. Its compositor stays on (OpenGL, in software here).
KWINRC = """[Windows]
Placement=Smart
"""
KGLOBALACCEL = "org.kde.kglobalaccel"


def _write(path, text):
    with open(path, "w") as f:
        f.write(text)


def _home(tmp, display_env, isolated):
    """A home of the manager's own in tmp; isolated: no system-wide configs
    (xfwm4's key bindings live there) and no session bus to find them through."""
    home = os.path.join(tmp, "home")
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    env = dict(display_env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    if isolated:
        env["XDG_CONFIG_DIRS"] = os.path.join(tmp, "no-config-dirs")
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(tmp, "no-bus")
        env["XDG_RUNTIME_DIR"] = tmp
    return home, env


def _start(argv, env):
    return subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)


def _session_bus(tmp, env, procs):
    """A D-Bus session bus, in procs to be killed by PID."""
    socket = os.path.join(tmp, "bus")
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket
    env["NO_AT_BRIDGE"] = "1"  # no accessibility bus started through it
    bus = _start(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                  "--address=" + env["DBUS_SESSION_BUS_ADDRESS"]], env)
    procs.append(bus)
    wait_until(lambda: os.path.exists(socket) or bus.poll() is not None, 5, message="dbus-daemon starting")
    if bus.poll() is not None:
        raise RuntimeError("dbus-daemon did not start")


def _private_home(tmp, display_env):
    """A 0700 folder of the manager's own as its home and XDG_RUNTIME_DIR,
    as GNOME's and KDE's managers expect, with no system-wide configs."""
    home, env = _home(tmp, display_env, isolated=True)
    os.chmod(home, 0o700)
    env["XDG_RUNTIME_DIR"] = home
    return home, env


def _bus_name_owner(env, name):
    """The PID of the process owning a D-Bus name, or None while nobody does."""
    result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                             "string:" + name], env=env, capture_output=True, text=True, timeout=10)
    words = result.stdout.split()
    return int(words[-1]) if result.returncode == 0 and "uint32" in words else None


def _wait_for_kglobalaccel(env, manager, procs):
    """kwin_x11 has its global shortcuts daemon started on its bus, where it
    lives on without parent: it goes into procs to be killed by PID too."""
    def owner():
        if manager.poll() is not None:
            raise RuntimeError(f"kwin_x11 exited with {manager.returncode}")
        return _bus_name_owner(env, KGLOBALACCEL)
    procs.append(OtherProcess(wait_until(owner, 10, message="kwin_x11 starting kglobalaccel5")))


def start_window_manager(wm, tmp, display_env, procs):
    """Starts wm (one of WINDOW_MANAGERS but "none") on the display of
    display_env; every process started goes into procs. Returns the manager's."""
    if wm == "openbox":
        rc = os.path.join(tmp, "openbox-rc.xml")
        _write(rc, OPENBOX_RC)
        _, env = _home(tmp, display_env, isolated=False)
        argv = ["openbox", "--config-file", rc]
    elif wm == "i3":
        _, env = _home(tmp, display_env, isolated=True)
        config = os.path.join(tmp, "i3-config")
        _write(config, I3_CONFIG)
        argv = ["i3", "-c", config, "-a"]
        env["I3SOCK"] = os.path.join(tmp, "i3-ipc.sock")
    elif wm == "xfwm4":
        home, env = _home(tmp, display_env, isolated=True)
        channels = os.path.join(home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channels, exist_ok=True)
        _write(os.path.join(channels, "xfwm4.xml"), XFWM4_CHANNEL)
        _session_bus(tmp, env, procs)
        procs.append(_start([XFCONFD], env))
        argv = ["xfwm4", "--compositor=off", "--sm-client-disable"]
    elif wm == "fluxbox":
        home, env = _home(tmp, display_env, isolated=True)
        flux = os.path.join(home, ".fluxbox")
        os.makedirs(flux, exist_ok=True)
        files = {name: os.path.join(flux, name) for name in ("keys", "apps", "menu")}
        for path in files.values():
            open(path, "w").close()
        init = os.path.join(flux, "init")
        _write(init, FLUXBOX_INIT.format(**files))
        argv = ["fluxbox", "-rc", init]
    elif wm == "mutter":
        home, env = _private_home(tmp, display_env)
        settings = os.path.join(home, ".config", "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        _write(os.path.join(settings, "keyfile"), MUTTER_KEYFILE)
        env["GSETTINGS_BACKEND"] = "keyfile"
        _session_bus(tmp, env, procs)
        argv = ["mutter", "--x11", "--replace", "--sm-disable"]
    elif wm == "kwin_x11":
        home, env = _private_home(tmp, display_env)
        _write(os.path.join(home, ".config", "kwinrc"), KWINRC)
        _session_bus(tmp, env, procs)
        manager = _start(["kwin_x11", "--replace"], env)
        procs.append(manager)
        _wait_for_kglobalaccel(env, manager, procs)
        return manager
    else:
        raise ValueError(f"unknown window manager {wm!r}; one of {WINDOW_MANAGERS}")
    manager = _start(argv, env)
    procs.append(manager)
    return manager
