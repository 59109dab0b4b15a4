#!/usr/bin/env python3
"""Drives the launcher as a player does, through X input on its own Xvfb.

run_e2e.py --source DIR --bin DIR --screenshots DIR [--tls-dir DIR] [--wine DIR]

Starts the content server on the demo content, the launcher through the
starter in a scratch folder, chooses kestrel, a server, checks, downloads,
checks again and starts the stand-in game, opens the shop and the settings
and closes the launcher; the results are read from the files it writes.
Every wait is bounded; every process started here is ended here.

With --wine DIR the Windows launcher, starter and stand-in game of DIR (the
x86_64 build) run under wine64 in a wine prefix of their own; the content
server and the picture generator stay native. Screenshots are named
"wine-e2e-*.png" then.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROCS = []
WINE = "/usr/lib/wine/wine64"


def fail(message):
    print("e2e: FAIL: " + message, file=sys.stderr)
    raise SystemExit(1)


def wait_for(what, predicate, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def start(args, **kw):
    proc = subprocess.Popen(args, start_new_session=True, **kw)
    PROCS.append(proc)
    return proc


def stop_all():
    for proc in reversed(PROCS):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait(5)


def launcher_pids(launcher):
    # A program under wine runs in the wine loader: its command line, in
    # Windows form, names it.
    windows = windows_path(launcher).lower()
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == launcher:
                    pids.append(int(entry))
                    continue
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    first = f.read().split(b"\0")[0].decode("utf-8", "replace").lower()
                if first == windows:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def windows_path(path):
    """A Linux path as a program under wine names it (drive Z: is the root)."""
    return "Z:" + path.replace("/", "\\")


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Display:
    def __init__(self, env):
        self.env = env

    def xdo(self, *args, check=True):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True,
                                text=True, timeout=20)
        if check and result.returncode != 0:
            fail("xdotool %s: %s" % (" ".join(map(str, args)), result.stderr.strip()))
        return result.stdout.strip()

    def windows(self, pid):
        out = self.xdo("search", "--onlyvisible", "--pid", pid, check=False)
        return [w for w in out.split() if w]

    def origin(self, window):
        out = self.xdo("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, window, x, y, settle=0.8):
        ox, oy, _, _ = self.origin(window)
        self.xdo("mousemove", ox + x, oy + y)
        time.sleep(0.3)
        self.xdo("click", 1)
        time.sleep(settle)

    def hover(self, window, x, y):
        ox, oy, _, _ = self.origin(window)
        self.xdo("mousemove", ox + x, oy + y)
        time.sleep(0.5)

    def largest(self, pid):
        best, area = None, 0
        for window in self.windows(pid):
            try:
                _, _, w, h = self.origin(window)
            except SystemExit:
                continue
            if w * h > area:
                best, area = window, w * h
        return best

    def shot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, timeout=30, check=False)
        print("e2e: screenshot " + path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--tls-dir", required=True)
    parser.add_argument("--wine", help="folder of the Windows (x86_64) launcher, starter and stand-in")
    args = parser.parse_args()
    wine = args.wine is not None
    if wine and not os.access(WINE, os.X_OK):
        fail(WINE + " is not installed")
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            fail(tool + " is not installed")
    os.makedirs(args.screenshots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="kestrel-e2e.")
    app = os.path.join(work, "launcher")
    served = os.path.join(work, "served")
    os.makedirs(app)
    os.makedirs(served)
    settings = os.path.join(app, "kestrel-settings.ini")
    ports = os.path.join(work, "ports.json")
    requests = os.path.join(work, "requests.log")

    # The display: Xvfb picks a free number and tells it on a pipe.
    read_fd, write_fd = os.pipe()
    start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
          pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    end = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < end:
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    if not number.strip():
        fail("Xvfb did not start")
    env = dict(os.environ)
    env["DISPLAY"] = ":" + number.decode().strip()
    env.pop("QT_QPA_PLATFORM", None)
    env["KESTREL_SETTINGS"] = windows_path(settings) if wine else settings
    env["KESTREL_STANDIN_SECONDS"] = "0"
    # Mutexes are shared by the whole machine: another run of this test must not
    # hold the launcher's.
    env["KESTREL_MUTEX_NAMESPACE"] = "test_e2e_%d_" % os.getpid()
    env["KESTREL_REGISTRY_STORE"] = os.path.join(work, "registry")
    env["HOME"] = os.path.join(work, "home")
    os.makedirs(env["HOME"])
    if wine:
        env["WINEPREFIX"] = os.path.join(work, "wineprefix")
        env["WINEDEBUG"] = "-all"
        env["WINEARCH"] = "win64"
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
        # Wine runs every process elevated and has no shell window; its desktop
        # process stands in for the shell, elevated too, so the game starts
        # as on a machine without elevation.
        env["KESTREL_DESKTOP_SHELL"] = "explorer.exe"
        # The prefix first, so that its start-up does not count against the launcher's waits.
        subprocess.run([WINE, "wineboot", "--init"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=180, check=False)
        subprocess.run(["/usr/lib/wine/wineserver", "-w"], env=env, timeout=180, check=False)
    display = Display(env)

    python = sys.executable
    start([python, os.path.join(args.source, "tools/content-server/content_server.py"), "--root", served,
           "--tls-dir", args.tls_dir, "--settings-file", settings, "--ports-file", ports, "--log", requests,
           "--time-limit", "900"]
          + (["--client-ca-path", windows_path(os.path.join(args.tls_dir, "ca.pem"))] if wine else []),
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the content server", lambda: os.path.exists(ports), 60)
    subprocess.run([python, os.path.join(args.source, "tools/demo-content/build_demo.py"), "--out", served,
                    "--settings", settings,
                    "--standin", os.path.join(args.wine, "kestrel-demo-standin.exe") if wine
                    else os.path.join(args.bin, "kestrel-demo-standin"),
                    "--pictures", os.path.join(args.bin, "kestrel-demo-pictures")], check=True, env=env,
                   timeout=300)

    programs = args.wine if wine else args.bin
    launcher = os.path.join(app, "kestrel-launcher.exe")
    shutil.copy2(os.path.join(programs, "kestrel-launcher.exe"), launcher)
    shutil.copy2(os.path.join(programs, "kestrel-starter.exe"), app)
    prefix = "wine-e2e" if wine else "e2e"
    shots = lambda name: display.shot(os.path.join(args.screenshots, "%s-%s.png" % (prefix, name)))

    # The starter starts the launcher detached and returns.
    starter = [os.path.join(app, "kestrel-starter.exe")]
    subprocess.run([WINE] + starter if wine else starter, cwd=app, env=env, timeout=120, check=True,
                   stdout=subprocess.DEVNULL if wine else None, stderr=subprocess.DEVNULL if wine else None)
    pid = wait_for("the launcher process", lambda: launcher_pids(launcher), 60 if wine else 20)[0]
    try:
        run(display, pid, app, work, requests, shots, wine)
    except SystemExit:
        try:
            with open(os.path.join(app, "log", "debug.txt"), encoding="utf-8", errors="replace") as f:
                print("e2e: the launcher's log ends:\n" + "".join(f.readlines()[-30:]), file=sys.stderr)
        except OSError:
            pass
        raise
    finally:
        for other in launcher_pids(launcher):
            os.kill(other, signal.SIGKILL)
        if wine:
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, timeout=60, check=False)
        stop_all()
        if os.environ.get("KESTREL_E2E_KEEP"):
            print("e2e: scratch folder kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("e2e: PASS")


def run(display, pid, app, work, requests, shots, wine):
    window = wait_for("the launcher's first window", lambda: display.windows(pid), 60 if wine else 30)[0]
    shots("startup")
    # The start-up window gives way to the game selection.
    wait_for("the game selection",
             lambda: display.largest(pid) and display.origin(display.largest(pid))[2] >= 1100, 60)
    window = display.largest(pid)
    time.sleep(3)  # the online totals arrive
    shots("selection")
    display.hover(window, 100, 300)  # the kestrel card
    shots("selection-hover")
    def status_requests():
        try:
            with open(requests, encoding="utf-8") as f:
                return sum('"/desktop/ping/Kes/' in line for line in f)
        except OSError:
            return 0

    before = status_requests()
    display.click(window, 135, 636, settle=3)  # its play button
    window = display.largest(pid)
    # The main page asks for the server list again; give it time to show it.
    wait_for("the main page's server list", lambda: status_requests() > before, 60)
    time.sleep(2)
    shots("main")

    display.click(window, 690, 256)  # the first server of the list
    display.click(window, 462, 600)  # the nickname
    display.xdo("key", "ctrl+a")
    display.xdo("type", "Player_One")
    time.sleep(0.5)
    shots("main-ready")

    game = os.path.join(app, "bin", "Kestrel")
    launched = os.path.join(game, "launched.txt")

    def menu_first():
        display.click(window, 690, 588, settle=0.8)
        display.xdo("key", "Down")
        display.xdo("key", "Return")

    def log_text():
        try:
            with open(os.path.join(app, "log", "debug.txt"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    menu_first()  # check: the folder is missing, the download follows
    time.sleep(2)
    shots("download")
    served_game = os.path.join(work, "served", "content", "desktop", "game", "kestrel", "game")
    served_files = []
    for folder, _, names in os.walk(served_game):
        served_files += [os.path.relpath(os.path.join(folder, n), served_game) for n in names]

    def same(name):
        try:
            with open(os.path.join(served_game, name), "rb") as a, open(os.path.join(game, name), "rb") as b:
                return a.read() == b.read()
        except OSError:
            return False

    wait_for("the game folder download", lambda: all(same(name) for name in served_files), 180)
    time.sleep(2)
    shots("downloaded")
    # The launcher gives a downloaded program its execute bits (Windows has none).
    program = os.path.join(game, "gta_sa.exe")
    if not wine and not os.access(program, os.X_OK):
        fail("the downloaded game program is not executable")
    menu_first()  # check again: nothing is missing, the game starts
    wait_for("the stand-in game's record", lambda: os.path.exists(launched), 60)
    time.sleep(1)
    shots("started")
    with open(launched, encoding="utf-8", errors="replace") as f:
        record = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    command = record.get("command_line", "")
    # The first row is one of the demo's kestrel servers, all on loopback.
    if not re.search(r"(^| )-c -h 127\.0\.0\.1 -p 77(77|78|79|80) -mem \d+ -n Player_One( |$)", command):
        fail("unexpected game command line %r" % command)
    print("e2e: the game got: " + command)

    display.click(window, 550, 120, settle=3)  # the shop
    shots("shop")
    display.click(window, 240, 120, settle=2)  # back to the main page
    display.click(window, 705, 117, settle=3)  # settings
    shots("settings")
    display.click(window, 132, 126, settle=2)  # back
    shots("main-after")
    ini = os.path.join(app, "QQ6zIxDCb5E5hLZRXZ9N7.ini")
    display.click(window, 753, 117)  # the close title button
    wait_for("the launcher to exit", lambda: not alive(pid), 30)
    if not os.path.exists(ini):
        fail("closing left no settings file")
    with open(ini, encoding="utf-8", errors="replace") as f:
        if "Player_One" not in f.read():
            fail("the settings file lacks the nickname")
    with open(requests, encoding="utf-8") as f:
        paths = [json.loads(line).get("path") or "" for line in f if line.strip()]
    # The selection's totals come from every project's status document.
    for status in ("/desktop/ping/Kes/", "/desktop/ping/Brk/", "/desktop/ping/Tu/", "/desktop/ping/Kev-gta5/"):
        if not any(path.startswith(status) for path in paths):
            fail("the status document under %s was never requested" % status)
    if not any(path.endswith("/kestrel/game.json") for path in paths):
        fail("the kestrel manifest was never requested")
    if not any(path.endswith("/kestrel/game/gta_sa.exe") for path in paths):
        fail("the game program was never downloaded")


if __name__ == "__main__":
    try:
        main()
    finally:
        stop_all()
