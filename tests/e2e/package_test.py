"""The packages a user installs, made by CPack from a build tree and used as a
user would use them.

  --package deb: the .deb builds, carries the program, its pictures, launcher
    and wrapper where they belong, has its dependencies, passes lintian with no
    error and its launcher desktop-file-validate; unpacked into a temporary
    root (dpkg-deb -x) it runs under Xvfb from the launcher's Exec and Path,
    and through the wrapper from another folder: the window is titled "scene",
    shows the scene, and ESC ends it with 0.
  --package zip: the Windows .zip holds scene.exe and the three pictures in
    one folder; unpacked, scene.exe runs under Wine with that folder as its
    working directory (as a double-click starts it) and shows the scene.

  python3 package_test.py --package deb --build-dir BUILD --cpack cpack --assets assets --version 1.0.0
  python3 package_test.py --package zip --build-dir BUILD --cpack cpack --assets assets --version 1.0.0 --wine wine
The Wine prefix is $WINEPREFIX, else "wineprefix" in the build tree, made
with wineboot when it is not there yet."""

import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

from arguments import parse_args
from pictures import CLIENT_H, CLIENT_W, Picture, Scenery, frame_problem
from waiting import assert_exit, wait_until
from window_checks import check_title
from wine import make_prefix, stop_wineserver, wine_env
from xsession import BITMAPS, XSession

# --build-dir: the build tree with CPackConfig.cmake; --assets: the pictures
# the package must carry; --version: the project's version.
ARGS = parse_args(required=("build_dir", "assets"), commands={"cpack": "cpack", "wine": "wine"},
                  values={"package": ("deb", "zip"), "version": None})
# Lintian tags that are wrong for a package built outside Debian's archive.
# None so far: the package passes as it is.
LINTIAN_SUPPRESSED = ()
# What the .deb installs, below /.
DEB_FILES = {
    "usr/libexec/scene/scene", "usr/bin/scene",
    "usr/share/scene/background.bmp", "usr/share/scene/goodship.bmp", "usr/share/scene/badship.bmp",
    "usr/share/applications/scene.desktop", "usr/share/icons/hicolor/128x128/apps/scene.png",
    "usr/share/man/man6/scene.6.gz", "usr/share/doc/scene/copyright", "usr/share/doc/scene/changelog.gz",
}
# Packages the program needs: what it links (found by dpkg-shlibdeps) and
# what SDL loads at run time on Wayland (libdecor and its plugin).
DEB_NEEDS = {"libc6", "libstdc++6", "libsdl2-2.0-0", "libwayland-client0",
             "libdecor-0-0", "libdecor-0-plugin-1-cairo"}

work = None
package = None
session = None
scenery = None


def make_package():
    """Runs CPack on the build tree into a temporary folder; the one package it made."""
    out = os.path.join(work, "cpack")
    result = subprocess.run([ARGS.cpack, "--config", os.path.join(ARGS.build_dir, "CPackConfig.cmake"),
                             "-B", out], capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"cpack failed:\n{result.stdout}{result.stderr}")
    made = [name for name in os.listdir(out) if name.endswith("." + ARGS.package)]
    if len(made) != 1:
        raise RuntimeError(f"cpack made {made}, not one .{ARGS.package}")
    return os.path.join(out, made[0])


def setUpModule():
    global work, package, session, scenery
    work = tempfile.mkdtemp(prefix="scene-package-")
    unittest.addModuleCleanup(shutil.rmtree, work, ignore_errors=True)
    package = make_package()
    scenery = Scenery(ARGS.assets)
    session = unittest.enterModuleContext(XSession())


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class PackageRun(unittest.TestCase):
    def assert_shows_the_scene_and_ends_on_escape(self, argv, cwd, env=None, window_timeout=5.0):
        """Starts argv in cwd: its window is titled "scene", shows a whole frame
        of the scene made from the source tree's pictures, and ESC ends it with 0."""
        proc = session.start(argv, cwd=cwd, env=env)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        window = session.find_window(proc.pid, timeout=window_timeout)
        check_title(self, session, window, "scene")
        session.activate(window)
        x, y, _, _ = session.geometry(window)

        def problem():
            self.assertIsNone(proc.poll(), "the program ended before it showed the scene")
            picture = Picture(session.shot(x, y, CLIENT_W, CLIENT_H), (x, y))
            return "the window shows no picture" if picture.is_black() else frame_problem(scenery, picture)

        wait_until(problem, 10, accept=lambda got: got is None, message=lambda got: got)
        session.key("Escape")
        assert_exit(proc, 0, 10)


class DebTest(PackageRun):
    @classmethod
    def setUpClass(cls):
        cls.root = os.path.join(work, "root")
        subprocess.run(["dpkg-deb", "-x", package, cls.root], check=True, timeout=60)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", package, name], check=True, capture_output=True,
                              text=True, timeout=30).stdout.strip()

    def launcher(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.root, "usr/share/applications/scene.desktop"))
        return entry["Desktop Entry"]

    def test_control_fields_and_dependencies(self):
        self.assertEqual(self.field("Package"), "scene")
        self.assertEqual(self.field("Version"), ARGS.version)
        self.assertEqual(self.field("Architecture"),
                         subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                        text=True, check=True).stdout.strip())
        names = {alternative.split()[0] for item in self.field("Depends").split(",")
                 for alternative in item.split("|")}
        self.assertLessEqual(DEB_NEEDS, names)

    def test_files_are_where_the_platform_expects_them(self):
        found = {os.path.relpath(os.path.join(folder, name), self.root)
                 for folder, _, names in os.walk(self.root) for name in names}
        self.assertEqual(found, DEB_FILES)
        for name in BITMAPS:
            self.assertEqual(read_file(os.path.join(self.root, "usr/share/scene", name)),
                             read_file(os.path.join(ARGS.assets, name)), name)
        for program in ("usr/libexec/scene/scene", "usr/bin/scene"):
            self.assertTrue(os.access(os.path.join(self.root, program), os.X_OK), program)

    def test_lintian_finds_no_error(self):
        argv = ["lintian", "--fail-on", "error", "--no-tag-display-limit"]
        if LINTIAN_SUPPRESSED:
            argv += ["--suppress-tags", ",".join(LINTIAN_SUPPRESSED)]
        result = subprocess.run(argv + [package], capture_output=True, text=True, timeout=120)
        print(f"\nlintian: {result.stdout.strip() or 'no tags'}", file=sys.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_launcher_is_valid_and_names_the_program_and_its_pictures(self):
        desktop = os.path.join(self.root, "usr/share/applications/scene.desktop")
        result = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True,
                                timeout=30)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        entry = self.launcher()
        self.assertEqual(entry["Exec"], "/usr/libexec/scene/scene")
        self.assertEqual(entry["Path"], "/usr/share/scene")

    def test_runs_from_the_launcher_and_from_the_wrapper(self):
        entry = self.launcher()
        elsewhere = os.path.join(work, "elsewhere")
        os.makedirs(elsewhere, exist_ok=True)
        cases = {
            "the launcher's Exec in its Path": ([self.root + entry["Exec"]], self.root + entry["Path"]),
            "the wrapper from a folder without pictures": ([os.path.join(self.root, "usr/bin/scene")],
                                                           elsewhere),
        }
        for name, (argv, cwd) in cases.items():
            with self.subTest(name):
                self.assert_shows_the_scene_and_ends_on_escape(argv, cwd)


class ZipTest(PackageRun):
    @classmethod
    def setUpClass(cls):
        cls.prefix = os.environ.get("WINEPREFIX") or os.path.join(ARGS.build_dir, "wineprefix")
        make_prefix(ARGS.wine, cls.prefix)
        cls.addClassCleanup(stop_wineserver, ARGS.wine, cls.prefix)
        cls.unpacked = os.path.join(work, "unpacked")
        with zipfile.ZipFile(package) as archive:
            cls.names = archive.namelist()
            archive.extractall(cls.unpacked)

    def folder(self):
        tops = {name.split("/")[0] for name in self.names}
        self.assertEqual(len(tops), 1, f"not one folder: {sorted(tops)}")
        return tops.pop()

    def test_one_folder_with_the_program_and_its_pictures(self):
        folder = self.folder()
        self.assertEqual(sorted(name for name in self.names if not name.endswith("/")),
                         sorted(f"{folder}/{name}" for name in ("scene.exe",) + BITMAPS))
        for name in BITMAPS:
            self.assertEqual(read_file(os.path.join(self.unpacked, folder, name)),
                             read_file(os.path.join(ARGS.assets, name)), name)

    def test_runs_under_wine_from_its_folder(self):
        folder = os.path.join(self.unpacked, self.folder())
        self.assert_shows_the_scene_and_ends_on_escape(
            [ARGS.wine, os.path.join(folder, "scene.exe")], folder,
            env=wine_env(session, self.prefix), window_timeout=20)


if __name__ == "__main__":
    unittest.main(defaultTest="DebTest" if ARGS.package == "deb" else "ZipTest", verbosity=2)
