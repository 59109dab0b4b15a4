#!/usr/bin/env python3
"""Drives the launcher as a player does, through X input on its own Xvfb.

run_e2e.py --source DIR --bin DIR --screenshots DIR [--tls-dir DIR] [--wine DIR [--update]]

Starts the content server on the demo content, the launcher through the
starter in a scratch folder, chooses kestrel, a server, checks, downloads,
checks again and starts the stand-in game, opens the shop and the settings,
visits the main page of every other project and closes the launcher; the
results are read from the files it writes. On every main page the server
list, the play menu (opened with the mouse, closed with Escape) and the play
button are checked against the numbers every platform and widget style must
give.
Every wait is bounded; every process started here is ended here.

The widgets are found by their object names: the launcher of a test build
reports what it shows when asked (KESTREL_TEST_PROBE, launcher/windows/
TestProbe.h), and every step is checked by what it causes (the page shown,
the window's size, the documents asked for at the content server), and every
screen by the text checks (every text fits and is drawn).

With --wine DIR the Windows launcher, starter and stand-in game of DIR run
under wine (the 32-bit loader for an i686 build, wine64 for an x86_64 one) in
a wine prefix of their own; the content server and the picture generator stay
native. Screenshots are named "wine-e2e-*.png" then.

With --update (Windows only) the server offers a self-update instead: the
launcher downloads the signed stand-in updater and a signed launcher copy,
checks the updater's signature and hands over; the stand-in puts the copy in
the launcher's place and starts the starter, and the new launcher reaches
the game selection. The new launcher is known by its start-up window's log
line when it is first drawn; the run prints the steps of the hand-over and
the time from the old window's end to the new one. Screenshots
"wine-update-*.png".
"""
import argparse
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

PROCS = []
BEGUN = time.monotonic()
WINE32 = "/usr/lib/wine/wine"
WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"

# Widgets that show the server's or the player's texts, which are theirs to
# size: the news headline, the file being checked, the shop's server, player
# and package names, the game folder.
SERVER_TEXTS = {"newsurl", "namefile", "server", "nick", "path_box"} | {"name_%d" % k for k in range(6)}


def patience():
    """Seconds left for what must happen: until shortly before CTest ends the run for its time limit
    (KESTREL_TEST_TIMEOUT), a fifth of it (at least 20 s) kept for the report and the clean-up."""
    try:
        limit = int(os.environ.get("KESTREL_TEST_TIMEOUT", "600"))
    except ValueError:
        limit = 600
    return max(1.0, BEGUN + limit - max(limit / 5, 20) - time.monotonic())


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


def wine_loader(program):
    """The wine loader for a Windows program: by the machine field of its PE header."""
    with open(program, "rb") as f:
        header = f.read(4096)
    offset = struct.unpack_from("<I", header, 0x3C)[0]
    machine = struct.unpack_from("<H", header, offset + 4)[0]
    return WINE32 if machine == 0x14C else WINE64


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
                if command_line(entry)[0].decode("utf-8", "replace").lower() == windows:
                    pids.append(int(entry))
            except (OSError, IndexError):
                pass
    # A copy that a launcher forks to start another program (wine does so for
    # the self-update program) has its parent's command line until it runs
    # the other program; on a busy machine for a while.
    return [pid for pid in pids if alive(pid) and not forked_copy(pid)]


def command_line(pid):
    with open("/proc/%s/cmdline" % pid, "rb") as f:
        return f.read().split(b"\0")


def forked_copy(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            parent = int(f.read().rsplit(")", 1)[1].split()[1])
        return parent > 1 and command_line(parent) == command_line(pid)
    except (OSError, ValueError, IndexError):
        return False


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

    def move(self, x, y):
        self.xdo("mousemove", x, y)
        time.sleep(0.4)

    def click(self, x, y):
        self.move(x, y)
        self.xdo("click", 1)

    def pixels(self, box):
        """The screen's pixels in the box (x, y, width, height), as raw RGB bytes."""
        geometry = "%dx%d+%d+%d" % (box["width"], box["height"], box["x"], box["y"])
        result = subprocess.run(["import", "-window", "root", "-crop", geometry, "rgb:-"], env=self.env,
                                capture_output=True, timeout=30)
        if result.returncode != 0:
            fail("import of %s: %s" % (geometry, result.stderr.decode(errors="replace").strip()))
        return result.stdout

    def shot(self, path, wait=True):
        """The whole screen as a PNG; wait=False takes it beside what goes on and returns the process."""
        proc = subprocess.Popen(["import", "-window", "root", path], env=self.env)
        print("e2e: screenshot " + path)
        if not wait:
            return proc
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        return proc


class Probe:
    """Asks the launcher what it shows (launcher/windows/TestProbe.h)."""

    def __init__(self, folder, pid):
        self.folder = folder
        self.number = 0
        self.pid = pid  # the launcher asked; a launcher that has ended shows nothing

    def windows(self, timeout=None):
        self.number += 1
        ask = os.path.join(self.folder, "ask")
        with open(ask + ".part", "w") as f:
            f.write(str(self.number))
        os.replace(ask + ".part", ask)
        report = os.path.join(self.folder, "report-%d.json" % self.number)
        wait_for("the launcher's report %d" % self.number, lambda: os.path.exists(report) or not alive(self.pid),
                 timeout or patience())
        if not os.path.exists(report):
            return []
        with open(report, encoding="utf-8") as f:
            windows = json.load(f)["windows"]
        os.unlink(report)
        return windows

    def window(self, cls, timeout=None):
        """The shown top-level window of that class, or None."""
        found = [w for w in self.windows(timeout) if w["class"] == cls]
        return found[0] if found else None


def widget(window, name):
    found = [w for w in window["widgets"] if w["name"] == name]
    if len(found) != 1:
        fail("%d shown widgets named %r in %s (%s)" % (len(found), name, window["class"],
                                                         ", ".join(sorted({w["name"] for w in window["widgets"]}))))
    return found[0]


def centre(box, fx=0.5, fy=0.5):
    return box["x"] + int(box["width"] * fx), box["y"] + int(box["height"] * fy)


def inside(point, box):
    return box["x"] <= point[0] < box["x"] + box["width"] and box["y"] <= point[1] < box["y"] + box["height"]


def size(window):
    return window["width"], window["height"]


# The look of the main page whatever the widget style: rows of 40 pixels with
# the server numbers drawn 24 pixels across at 96 dpi (in proportion at
# another); the play menu's two entries 25 pixels high, one below the other
# from the menu's corner, in the launcher's font at 14 pixels (not the
# system's menu font).
ROW_HEIGHT = 40
ICON_SIZE = 24
ENTRY_HEIGHT = 25
MENU_FONT_PIXELS = 14


def check_look(s, where):
    """The server list, the play menu and the play button's picture with and without the focus."""
    display, probe = s.display, s.probe
    window = s.main_window()
    servers = widget(window, "serverlist")
    icon = ICON_SIZE * window["dpi"] // 96
    if (servers["icon"]["width"], servers["icon"]["height"]) != (icon, icon):
        fail("the server icons of %s are drawn %d x %d, not %d x %d at %d dpi" % (
            where, servers["icon"]["width"], servers["icon"]["height"], icon, icon, window["dpi"]))
    for i, row in enumerate(servers["rows"]):
        if row["height"] != ROW_HEIGHT or row["y"] != servers["y"] + ROW_HEIGHT * i:
            fail("row %d of the server list of %s is %d high at %d (the list at %d)" % (
                i, where, row["height"], row["y"], servers["y"]))
        # Both lines within the row's margins of 2 pixels.
        if row["textHeight"] > ROW_HEIGHT - 4:
            fail("the text of row %d of the server list of %s needs %d pixels" % (i, where, row["textHeight"]))

    # The button without the focus: the nickname box has it.
    s.click("currentwindow", "name_box", "mainw")
    play, plain = play_at_rest(s, where)
    if play.get("focus"):
        fail("the play button of %s kept the focus" % where)

    # Held until the menu shows: the release reaches the open menu, as on a
    # busy machine, and under wine the main window is told the pointer left it.
    display.move(*centre(play))
    display.xdo("mousedown", 1)
    menu = wait_for("the play menu of " + where, lambda: probe.window("PopupMenu"), 20)
    display.xdo("mouseup", 1)
    entries = menu["entries"]
    if len(entries) != 2:
        fail("the play menu of %s has %d entries" % (where, len(entries)))
    for i, entry in enumerate(entries):
        if (entry["x"], entry["y"], entry["width"], entry["height"]) != (
                menu["x"], menu["y"] + ENTRY_HEIGHT * i, menu["width"], ENTRY_HEIGHT):
            fail("entry %d of the play menu of %s is at %s, the menu at %s" % (
                i, where, [entry[k] for k in ("x", "y", "width", "height")],
                [menu[k] for k in ("x", "y", "width", "height")]))
    if menu["height"] != ENTRY_HEIGHT * len(entries):
        fail("the play menu of %s is %d high" % (where, menu["height"]))
    if (menu["font"], menu["fontPixels"]) != (menu["launcherFont"], MENU_FONT_PIXELS):
        fail("the play menu of %s is drawn in %s at %d px, not in %s at %d px" % (
            where, menu["font"], menu["fontPixels"], menu["launcherFont"], MENU_FONT_PIXELS))
    s.shots("menu-" + where)
    # Closed by the keyboard with the pointer still on the button, which keeps
    # its look under the pointer and takes its own size once the pointer
    # leaves it (below).
    display.xdo("key", "Escape")
    wait_for("the play menu of %s to close" % where, lambda: not probe.window("PopupMenu"), 20)
    wait_for("the play button of %s in its look under the pointer" % where,
             lambda: at_size(widget(s.main_window(), "play"), PLAY_HOVER_SIZE), patience())

    # The button with the focus the click gave it: the same picture.
    play, focused = play_at_rest(s, where)
    if not play.get("focus"):
        fail("the play button of %s did not take the focus" % where)
    if focused != plain:
        fail("the play button of %s looks different with the focus" % where)


PLAY_SIZE = (228, 97)  # not under the pointer
PLAY_HOVER_SIZE = (205, 87)


def play_at_rest(s, where):
    """The play button in its own size once the pointer has moved elsewhere, and its picture once drawn."""
    display = s.display
    # Over the news picture: a pointer over a see-through corner of the window is outside it under wine.
    display.move(*centre(widget(s.main_window(), "newsimage")))
    play = wait_for("the play button of %s in its own size with the pointer elsewhere" % where,
                    lambda: at_size(widget(s.main_window(), "play"), PLAY_SIZE), patience())
    # Drawn: two equal pictures in a row.
    picture = display.pixels(play)
    for _ in range(20):
        time.sleep(0.25)
        again = display.pixels(play)
        if again == picture:
            return play, picture
        picture = again
    fail("the play button of %s keeps changing" % where)


def at_size(box, size):
    return box if (box["width"], box["height"]) == size else None


def check_texts(window, where):
    """Every text of the window fits its room and is drawn (the server's and the player's need only be drawn)."""
    cut = [entry for entry in window["cut"] if entry.split(":", 1)[0] not in SERVER_TEXTS]
    problems = cut + window["undrawn"]
    if problems:
        fail("texts of %s not shown whole:\n  %s" % (where, "\n  ".join(problems)))


class Session:
    """One launcher's folder, display, content server and probe."""

    def __init__(self, display, probe, app, work, requests, shots, wine):
        self.display = display
        self.probe = probe
        self.app = app
        self.work = work
        self.requests = requests
        self.shots = shots
        self.wine = wine

    def requested(self, fragment):
        try:
            with open(self.requests, encoding="utf-8") as f:
                return sum(fragment in line for line in f)
        except OSError:
            return 0

    def main_window(self, timeout=None):
        window = self.probe.window("currentwindow", timeout)
        if window is None:
            fail("the main window is not shown")
        return window

    def wait_page(self, page, timeout=60):
        def shown():
            window = self.probe.window("currentwindow")
            return window if window and page in window["pages"] else None

        return wait_for("the page " + page, shown, timeout)

    def click(self, cls, name, page=None):
        """Clicks the middle of the widget of that name in the window of that class."""
        window = self.probe.window(cls)
        if window is None:
            fail("no %s shown to click %s in" % (cls, name))
        if page and page not in window["pages"]:
            fail("%s is on %s, not on %s" % (name, window["pages"], page))
        self.display.click(*centre(widget(window, name)))

    def settled(self):
        """One more report of the launcher: what it did before has been painted by the time it answers."""
        self.probe.windows()

    def text_of(self, name):
        """The text of the shown widget of that name in the main window, or None."""
        window = self.probe.window("currentwindow")
        found = [w for w in window["widgets"] if w["name"] == name] if window else []
        return found[0].get("text") if len(found) == 1 else None

    def log_text(self):
        try:
            with open(os.path.join(self.app, "log", "debug.txt"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""


def report_state(s, launcher):
    """What a failed run leaves to look at: the launcher's processes, what it shows, its log folder."""
    pids = launcher_pids(launcher)
    print("e2e: launcher processes: %s (the one asked: %d, %s)" % (
        pids, s.probe.pid, "running" if alive(s.probe.pid) else "gone"), file=sys.stderr)
    if pids:
        s.probe.pid = pids[0]
        for window in s.probe.windows(30):
            texts = {w["name"]: w.get("text") for w in window["widgets"] if w["name"] in ("game_status", "text")}
            print("e2e: shown: %s %s %s" % (window["class"], window["pages"], texts), file=sys.stderr)
    folder = os.path.join(s.app, "log")
    print("e2e: %s holds %s" % (folder, sorted(os.listdir(folder)) if os.path.isdir(folder) else "nothing"),
          file=sys.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--tls-dir", required=True)
    parser.add_argument("--wine", help="bin folder of the Windows build: launcher, starter, stand-ins")
    parser.add_argument("--update", action="store_true", help="the self-update run (with --wine)")
    args = parser.parse_args()
    wine = args.wine is not None
    if args.update and not wine:
        fail("--update needs --wine")
    for tool in ("Xvfb", "xdotool", "import") + (("osslsigncode", "openssl") if args.update else ()):
        if not shutil.which(tool):
            fail(tool + " is not installed")
    programs = args.wine if wine else args.bin
    loader = wine_loader(os.path.join(programs, "kestrel-launcher.exe")) if wine else None
    if wine and not os.access(loader, os.X_OK):
        fail(loader + " is not installed")
    os.makedirs(args.screenshots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="kestrel-e2e.")
    app = os.path.join(work, "launcher")
    served = os.path.join(work, "served")
    probe_folder = os.path.join(work, "probe")
    for folder in (app, served, probe_folder):
        os.makedirs(folder)
    settings = os.path.join(app, "kestrel-settings.ini")
    ports = os.path.join(work, "ports.json")
    requests = os.path.join(work, "requests.log")

    # The display: Xvfb picks a free number and tells it on a pipe.
    read_fd, write_fd = os.pipe()
    start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
          pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    end = time.monotonic() + patience()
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
    env["KESTREL_TEST_PROBE"] = windows_path(probe_folder) if wine else probe_folder
    env["KESTREL_STANDIN_SECONDS"] = "0"
    # Mutexes and processes are seen machine-wide: another run, of this test or
    # of a suite, must not hold the launcher's mutexes, and the launcher's
    # leftover step must not end another run's stand-in game, nor it ours.
    env["KESTREL_MUTEX_NAMESPACE"] = "test_e2e_%d_" % os.getpid()
    env["KESTREL_PROCESS_SCOPE"] = "test_e2e_%d" % os.getpid()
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
        subprocess.run([WINE64, "wineboot", "--init"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=patience(), check=False)
        subprocess.run([WINESERVER, "-w"], env=env, timeout=patience(), check=False)
    display = Display(env)

    python = sys.executable
    start([python, os.path.join(args.source, "tools/content-server/content_server.py"), "--root", served,
           "--tls-dir", args.tls_dir, "--settings-file", settings, "--ports-file", ports, "--log", requests,
           "--time-limit", "900"]
          + (["--client-ca-path", windows_path(os.path.join(args.tls_dir, "ca.pem"))] if wine else []),
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the content server", lambda: os.path.exists(ports), patience())
    subprocess.run([python, os.path.join(args.source, "tools/demo-content/build_demo.py"), "--out", served,
                    "--settings", settings,
                    "--standin", os.path.join(args.wine, "kestrel-demo-standin.exe") if wine
                    else os.path.join(args.bin, "kestrel-demo-standin"),
                    "--pictures", os.path.join(args.bin, "kestrel-demo-pictures")], check=True, env=env,
                   timeout=patience())

    launcher = os.path.join(app, "kestrel-launcher.exe")
    shutil.copy2(os.path.join(programs, "kestrel-launcher.exe"), launcher)
    shutil.copy2(os.path.join(programs, "kestrel-starter.exe"), app)
    if args.update:
        offer_update(work, served, programs, launcher)
    prefix = ("wine-update" if args.update else "wine-e2e") if wine else "e2e"
    shots = lambda name, wait=True: display.shot(os.path.join(args.screenshots, "%s-%s.png" % (prefix, name)), wait)

    # The starter starts the launcher detached and returns.
    starter = [os.path.join(app, "kestrel-starter.exe")]
    begun = time.monotonic()
    subprocess.run([loader] + starter if wine else starter, cwd=app, env=env, timeout=patience(), check=True,
                   stdout=subprocess.DEVNULL if wine else None, stderr=subprocess.DEVNULL if wine else None)
    pid = wait_for("the launcher process", lambda: launcher_pids(launcher), patience())[0]
    session = Session(display, Probe(probe_folder, pid), app, work, requests, shots, wine)
    try:
        if args.update:
            run_update(session, pid, launcher, served)
        else:
            run(session, pid)
    except SystemExit:
        report_state(session, launcher)
        print("e2e: the launcher's log ends:\n" + "".join(session.log_text().splitlines(True)[-30:]),
              file=sys.stderr)
        raise
    finally:
        for other in launcher_pids(launcher):
            os.kill(other, signal.SIGKILL)
        if wine:
            subprocess.run([WINESERVER, "-k"], env=env, timeout=60, check=False)
        stop_all()
        if os.environ.get("KESTREL_E2E_KEEP"):
            print("e2e: scratch folder kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("e2e: PASS (%.0f s from the start)" % (time.monotonic() - begun))


def run(s, pid):
    display, probe = s.display, s.probe
    wait_for("the launcher's first window", lambda: probe.window("ProgramUpdater"), patience())
    s.shots("startup")
    check_texts(probe.window("ProgramUpdater"), "the start-up window")

    # The start-up window gives way to the game selection, 1200 x 709.
    window = s.wait_page("gselect", patience())
    if size(window) != (1200, 709):
        fail("the game selection is %d x %d, not 1200 x 709" % size(window))
    # The online totals are asked for every project's status document.
    wait_for("the status documents", lambda: s.requested('"/desktop/ping/Kev-gta5/'), patience())
    s.shots("selection")
    check_texts(s.main_window(), "the game selection")

    # Over the kestrel card its play button shows; pressing it opens kestrel's main page.
    display.move(*centre(widget(window, "background.kestrel"), 0.25))
    # The counter shows kestrel's totals once they have arrived.
    with open(os.path.join(s.work, "served", "content", "desktop", "ping", "Kes", "ping.json"), encoding="utf-8") as f:
        servers = json.load(f)["query"]
    totals = "%d/%d" % (sum(e["online"] for e in servers), sum(e["maxplayers"] for e in servers))
    wait_for("kestrel's online totals " + totals, lambda: s.text_of("value_online") == totals, patience())
    s.shots("selection-hover")
    before = s.requested('"/desktop/ping/Kes/')
    s.click("currentwindow", "play_button", "gselect")
    window = s.wait_page("mainw", patience())
    main_size = size(window)
    if main_size == (1200, 709):
        fail("the main page kept the game selection's size")
    # The main page asks for the server list again; give it time to show it.
    wait_for("the main page's server list", lambda: s.requested('"/desktop/ping/Kes/') > before, patience())

    def rows():
        window = s.main_window()
        return widget(window, "serverlist")["rows"] or None

    first = wait_for("the server list's rows", rows, patience())[0]
    wait_for("the news", lambda: s.text_of("newsurl"), patience())
    s.settled()
    s.shots("main")
    check_texts(s.main_window(), "the main page")
    check_look(s, "kestrel")

    display.click(*centre(first))  # the first server of the list
    if widget(s.main_window(), "serverlist")["current"] != 0:
        fail("clicking the first server did not choose it")
    s.click("currentwindow", "name_box", "mainw")
    display.xdo("key", "ctrl+a")
    display.xdo("type", "Player_One")
    wait_for("the typed nickname", lambda: s.text_of("name_box") == "Player_One", patience())
    s.shots("main-ready")

    game = os.path.join(s.app, "bin", "Kestrel")
    launched = os.path.join(game, "launched.txt")

    def menu_first():
        s.click("currentwindow", "play", "mainw")
        wait_for("the play menu", lambda: probe.window("PopupMenu"), patience())
        display.xdo("key", "Down")
        display.xdo("key", "Return")

    menu_first()  # check: the folder is missing, the download follows
    served_game = os.path.join(s.work, "served", "content", "desktop", "game", "kestrel", "game")
    served_files = []
    for folder, _, names in os.walk(served_game):
        served_files += [os.path.relpath(os.path.join(folder, n), served_game) for n in names]

    def same(name):
        try:
            with open(os.path.join(served_game, name), "rb") as a, open(os.path.join(game, name), "rb") as b:
                return a.read() == b.read()
        except OSError:
            return False

    # The picture while it downloads, unless it was quicker than a look.
    wait_for("the download", lambda: (s.text_of("game_status") or "").startswith("Загрузка") or
             all(same(name) for name in served_files), patience())
    s.shots("download")
    wait_for("the game folder download", lambda: all(same(name) for name in served_files), patience())
    wait_for("the game marked ready", lambda: s.text_of("game_status") == "Игра готова!", patience())
    s.shots("downloaded")
    check_texts(s.main_window(), "the main page after the download")
    # The launcher gives a downloaded program its execute bits (Windows has none).
    program = os.path.join(game, "gta_sa.exe")
    if not s.wine and not os.access(program, os.X_OK):
        fail("the downloaded game program is not executable")
    menu_first()  # check again: nothing is missing, the game starts
    wait_for("the stand-in game's record", lambda: os.path.exists(launched), patience())
    s.settled()
    s.shots("started")
    with open(launched, encoding="utf-8", errors="replace") as f:
        record = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    command = record.get("command_line", "")
    # The first row is one of the demo's kestrel servers, all on loopback.
    if not re.search(r"(^| )-c -h 127\.0\.0\.1 -p 77(77|78|79|80) -mem \d+ -n Player_One( |$)", command):
        fail("unexpected game command line %r" % command)
    print("e2e: the game got: " + command)

    # The shop: its page, asked for kestrel's packages, in the main page's size.
    shop = '"/desktop/shop/kestrel/info.json'
    before = s.requested(shop)
    s.click("currentwindow", "navigation_3", "mainw")
    window = s.wait_page("donate", patience())
    wait_for("the shop document", lambda: s.requested(shop) > before, patience())
    if size(window) != main_size:
        fail("the shop is %d x %d, the main page was %d x %d" % (size(window) + main_size))
    wait_for("the packages", lambda: s.text_of("name_0"), patience())
    s.settled()
    s.shots("shop")
    check_texts(s.main_window(), "the shop")
    s.click("currentwindow", "navigation_0", "donate")  # back to the main page
    if size(s.wait_page("mainw", patience())) != main_size:
        fail("the main page changed its size on the way back from the shop")

    s.click("currentwindow", "context_0", "mainw")  # settings
    window = s.wait_page("setting", patience())
    if size(window) != main_size:
        fail("the settings page is %d x %d, the main page was %d x %d" % (size(window) + main_size))
    s.settled()
    s.shots("settings")
    check_texts(s.main_window(), "the settings page")
    s.click("currentwindow", "back", "setting")
    if size(s.wait_page("mainw", patience())) != main_size:
        fail("the main page changed its size on the way back from the settings")
    s.settled()
    s.shots("main-after")

    # The other projects' main pages, each through the game selection.
    for project, card, fx, status in (("brook", "background.brook", 0.5, "Brk"),
                                      ("tundra", "background.tundra", 0.65, "Tu"),
                                      ("kestrelv", "background.kzv", 0.5, "Kev-gta5")):
        with open(os.path.join(s.work, "served", "content", "desktop", "ping", status, "ping.json"),
                  encoding="utf-8") as f:
            names = [server["name"] for server in json.load(f)["query"]]
        s.click("currentwindow", "logo", "mainw")
        window = s.wait_page("gselect", 30)
        box = widget(window, card)
        display.move(*centre(box, fx))

        def on_card():
            button = [w for w in s.main_window()["widgets"] if w["name"] == "play_button"]
            return button and inside(centre(button[0]), box)

        # The play button comes to the card the pointer is over.
        wait_for("the play button on the card of " + project, on_card, 20)
        s.click("currentwindow", "play_button", "gselect")
        s.wait_page("mainw", 30)
        # The list keeps the last project's rows until this one's arrive.
        wait_for("the server list of " + project,
                 lambda: [row["text"].split("\n")[0] for row in (rows() or [])] == names, 60)
        time.sleep(2)
        s.shots("main-" + project)
        check_texts(s.main_window(), "the main page of " + project)
        check_look(s, project)

    ini = os.path.join(s.app, "QQ6zIxDCb5E5hLZRXZ9N7.ini")
    s.click("currentwindow", "context_2", "mainw")  # the close title button
    wait_for("the launcher to exit", lambda: not alive(pid), patience())
    if not os.path.exists(ini):
        fail("closing left no settings file")
    with open(ini, encoding="utf-8", errors="replace") as f:
        if "Player_One" not in f.read():
            fail("the settings file lacks the nickname")
    with open(s.requests, encoding="utf-8") as f:
        paths = [json.loads(line).get("path") or "" for line in f if line.strip()]
    # The selection's totals come from every project's status document.
    for status in ("/desktop/ping/Kes/", "/desktop/ping/Brk/", "/desktop/ping/Tu/", "/desktop/ping/Kev-gta5/"):
        if not any(path.startswith(status) for path in paths):
            fail("the status document under %s was never requested" % status)
    if not any(path.endswith("/kestrel/game.json") for path in paths):
        fail("the kestrel manifest was never requested")
    if not any(path.endswith("/kestrel/game/gta_sa.exe") for path in paths):
        fail("the game program was never downloaded")


# ---- the self-update -------------------------------------------------------------

PROGRAM_FOLDER = ("content", "desktop", "program")


def sign(folder, program, out, description):
    """Authenticode-signs program into out with the run's throw-away signer."""
    key, certificate = os.path.join(folder, "signer.key"), os.path.join(folder, "signer.pem")
    if not os.path.exists(certificate):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30",
                        "-keyout", key, "-out", certificate, "-subj", "/CN=Kestrel end-to-end signer",
                        "-addext", "keyUsage=critical,digitalSignature", "-addext", "extendedKeyUsage=codeSigning"],
                       check=True, capture_output=True, timeout=60)
    scratch = out + ".signing"
    subprocess.run(["osslsigncode", "sign", "-certs", certificate, "-key", key, "-h", "sha256", "-n", description,
                    "-in", program, "-out", scratch], check=True, capture_output=True, timeout=120)
    os.replace(scratch, out)


def version_document(served, document):
    with open(os.path.join(served, *PROGRAM_FOLDER, "version.json"), "w", encoding="utf-8") as f:
        json.dump(document, f)


def offer_update(work, served, programs, launcher):
    """The launcher in the folder, the updater and the new launcher on the server, all by one signer; the
    version document offers both. The signer's certificate is trusted by no root."""
    keys = os.path.join(work, "key")
    os.makedirs(keys, mode=0o700)
    program_folder = os.path.join(served, *PROGRAM_FOLDER)
    sign(keys, launcher, launcher, "Kestrel launcher 137")
    updater = os.path.join(program_folder, "kestrel-launcher-updater.exe")
    sign(keys, os.path.join(programs, "standin_selfupdate.exe"), updater, "Kestrel updater")
    new_launcher = os.path.join(program_folder, "kestrel-launcher.exe")
    sign(keys, os.path.join(programs, "kestrel-launcher.exe"), new_launcher, "Kestrel launcher 138")
    entries = [{"name": os.path.basename(path), "size": os.path.getsize(path),
                "url": "/desktop/program/" + os.path.basename(path)} for path in (updater, new_launcher)]
    version_document(served, {"version": 138, "path_program": "/desktop/program/kestrel-launcher.exe",
                              "path_updater": entries})


# The start-up window's log line when it is first drawn.
WINDOW_SHOWN = "the start-up window is shown"


def print_handover(times):
    """The steps of the hand-over seen so far, from the old window's end."""
    origin = times.get("old_window_gone", min(times.values(), default=0))
    print("e2e: the hand-over, from the old window's end:")
    for name, when in sorted(times.items(), key=lambda item: item[1]):
        print("e2e:   %+6.2f s  %s" % (when - origin, name))


def read_record(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return dict(line.rstrip("\r\n").split("=", 1) for line in f if "=" in line)


def run_update(s, pid, launcher, served):
    display, probe = s.display, s.probe

    def updater_window():
        return probe.window("ProgramUpdater")

    def status_text():
        window = updater_window()
        return widget(window, "text")["text"] if window else None

    wait_for("the launcher's first window", updater_window, 60)
    s.shots("startup")
    # The version document names another version: the update button shows.
    wait_for("the update button", lambda: any(w["name"] == "key_update" for w in (updater_window() or {
        "widgets": []})["widgets"]), 60)
    if status_text() != "ТРЕБУЕТСЯ ОБНОВЛЕНИЕ":
        fail("the start-up window offers the update with %r" % status_text())
    s.shots("offered")
    check_texts(updater_window(), "the start-up window offering the update")

    record_path = os.path.join(s.app, "updater-record.txt")
    s.click("ProgramUpdater", "key_update")
    s.shots("downloading")
    # The last text shows for the second before the hand-over.
    finished = wait_for("the download's end", lambda: "shown" if status_text() == "ИНИЦИАЛИЗАЦИЯ СЕРВИСА" else
                        "missed" if os.path.exists(record_path) else None, 120)
    if finished == "shown":
        s.shots("downloaded")
        window = updater_window()
        if window:
            check_texts(window, "the start-up window after the download")
    # From now on the server names the version that the new launcher has.
    version_document(served, {"version": 137, "path_program": "/desktop/program/kestrel-launcher.exe",
                              "path_updater": []})

    # The hand-over, watched from outside every 50 ms (wall-clock times, to
    # line up with the stand-in's). Each launcher's start-up window says in
    # the log when it is first drawn; the old one has said so already.
    said = s.log_text().count(WINDOW_SHOWN)
    times = {}
    end = time.monotonic() + 120
    pictures = []
    while time.monotonic() < end and "new_window_drawn" not in times:
        now = time.time()
        if "old_window_gone" not in times and not display.windows(pid):
            times["old_window_gone"] = now
            pictures.append(s.shots("handover", False))
        if "old_process_gone" not in times and not alive(pid):
            times["old_process_gone"] = now
        if "new_process" not in times and any(p != pid for p in launcher_pids(launcher)):
            times["new_process"] = now
        if s.log_text().count(WINDOW_SHOWN) > said:
            times["new_window_drawn"] = now
        time.sleep(0.05)
    for picture in pictures:
        picture.wait(30)
    if "new_window_drawn" not in times:
        print_handover(times)
        fail("the new launcher's start-up window was not drawn; seen: %s" % sorted(times))
    new = [p for p in launcher_pids(launcher) if p != pid]
    if len(new) != 1:
        fail("after the hand-over these launchers run: %s" % new)
    probe.pid = new[0]
    wait_for("the new launcher's window on the screen", lambda: display.windows(probe.pid), 30)
    times["new_window_shown"] = time.time()
    wait_for("the new launcher's start-up window", updater_window, 60)
    s.shots("new-startup")
    wait_for("the updater's record", lambda: os.path.exists(record_path), 30)
    handover = os.path.join(s.app, "updater-handover.txt")
    wait_for("the updater's hand-over record", lambda: os.path.exists(handover), 30)
    record = read_record(record_path)
    steps = read_record(handover)
    for step in ("started_ms",):
        times["updater_started"] = int(record.get(step, 0)) / 1000
    for step in ("launcher_gone_ms", "replaced_ms", "starter_ms"):
        times["updater_" + step[:-3]] = int(steps.get(step, 0)) / 1000
    print_handover(times)
    print("e2e: from the hand-over to the new launcher's window: %.1f s" % (
        times["new_window_shown"] - times["old_window_gone"]))

    window = s.wait_page("gselect", 60)
    if size(window) != (1200, 709):
        fail("the new launcher's game selection is %d x %d, not 1200 x 709" % size(window))
    time.sleep(2)
    s.shots("new-selection")
    print("e2e: the updater was started with %r and reported %s" % (record.get("command_line"), steps))
    if (steps.get("mutex"), steps.get("launcher_gone"), steps.get("replaced"), steps.get("starter")) != (
            "held", "yes", "yes", "started"):
        fail("the stand-in updater's hand-over: %s" % steps)
    with open(launcher, "rb") as a, open(os.path.join(served, *PROGRAM_FOLDER, "kestrel-launcher.exe"), "rb") as b:
        if a.read() != b.read():
            fail("the launcher in the folder is not the downloaded copy")
    # The new launcher removes what the update left.
    wait_for("the updater's removal", lambda: not os.path.exists(os.path.join(s.app, "kestrel-launcher-updater.exe")),
             30)
    log = s.log_text()
    for line in ("successfully downloaded. start the starter", "attempt to start the main program"):
        if line not in log:
            fail("the log lacks %r" % line)
    if record.get("folder", "").lower() != windows_path(s.app).lower():
        fail("the updater ran in %r, not in the launcher's folder" % record.get("folder"))
    # The self-update program gets the one argument "start".
    if record.get("arguments") != "1" or record.get("argument_1") != "start":
        fail("the updater's arguments: %s (command line %r)" % (
            [record.get("argument_%d" % i) for i in range(1, int(record.get("arguments", 0)) + 1)],
            record.get("command_line")))


if __name__ == "__main__":
    try:
        main()
    finally:
        stop_all()
