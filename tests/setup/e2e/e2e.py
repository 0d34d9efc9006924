#!/usr/bin/python3
"""End-to-end cases of the setup window, run under Xvfb with a session bus.

Each case starts the real program (or a test build of it with another payload
or other page files) in folders of its own, reads the page through the
accessibility tree that the webview exposes (ids, texts, positions on the
screen), presses its buttons with the real pointer (xdotool) and waits on the
page's state or on the processes, never on fixed delays.

usage: e2e.py CASE --setup PROGRAM --work FOLDER [--shots FOLDER] [--payload FILE]
"""

import argparse
import errno
import os
import shutil
import signal
import stat
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Atspi, Gdk, GLib  # noqa: E402

WINDOW_TITLE = "Quibrel Setup"
PRODUCT_TITLE = "Quibrel"
INSTALLER_TITLE = "Quibrel Installer"
TIMEOUT = 60.0  # seconds; generous for a loaded 2-core machine

# The page's status texts by language, to read the state whatever the language.
STATES = {
    "welcome": {"Kuruluma hazır", "Ready to install", "Quraşdırmaya hazırdır"},
    "installing": {"Kuruluyor…", "Installing…", "Quraşdırılır…"},
    "done": {"Kurulum tamamlandı", "Installation complete", "Quraşdırma tamamlandı"},
    "failed": {"Kurulum tamamlanamadı", "Installation failed", "Quraşdırma tamamlanmadı"},
}


class CaseFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CaseFailure(message)


class Waiter:
    """Wakes on every accessibility event, so conditions are re-read when the
    page changes; a short timer covers changes that send no event (a process
    ending, a window appearing on the X server)."""

    def __init__(self):
        self.woken = False
        self.listener = Atspi.EventListener.new(self._wake)
        for kind in ("object:", "window:", "document:"):
            self.listener.register(kind)

    def _wake(self, _event):
        self.woken = True

    def until(self, condition, what, timeout=TIMEOUT, seen=None):
        """Returns the condition's first true value. At the time-out the
        failure says what `seen` (a function giving a text) saw then."""
        deadline = time.monotonic() + timeout
        context = GLib.MainContext.default()
        while True:
            try:
                result = condition()
            except GLib.Error:
                # A node went away while it was read (a page re-rendered, a
                # program ended): read again.
                result = None
            if result:
                return result
            if time.monotonic() > deadline:
                raise CaseFailure("timed out waiting for " + what + ("" if seen is None else "; saw " + _read(seen)))
            self.woken = False
            timer = GLib.timeout_add(100, self._tick)
            while not self.woken:
                context.iteration(True)
            if context.find_source_by_id(timer) is not None:  # woken by an event first
                GLib.source_remove(timer)

    def _tick(self):
        self.woken = True
        return False


def _read(seen):
    try:
        return seen()
    except GLib.Error as error:
        return "nothing readable (%s)" % error.message


def attributes(node):
    try:
        return node.get_attributes() or {}
    except GLib.Error:
        return {}


def walk(node):
    yield node
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            yield from walk(child)


def text_of(node):
    try:
        text = node.get_text_iface()
        if text is not None:
            return text.get_text(0, -1).replace("\ufffc", "")
    except GLib.Error:
        pass
    return node.get_name() or ""


def shown(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


class Session:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        shutil.rmtree(self.work, ignore_errors=True)
        home = os.path.join(self.work, "home")
        self.env = dict(os.environ)
        self.env.update(
            HOME=home,
            XDG_DATA_HOME=os.path.join(home, "data"),
            XDG_CONFIG_HOME=os.path.join(home, "config"),
            XDG_CACHE_HOME=os.path.join(home, "cache"),
            TMPDIR=os.path.join(self.work, "tmp"),
        )
        for folder in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"):
            os.makedirs(self.env[folder], exist_ok=True)
        self.others = []  # pids of programs the setup started, ended at the end
        self.waiter = Waiter()
        self.shot_number = 0
        self.last_shot = None
        self.screen = None  # the last settled screen, a GdkPixbuf
        PREPARE.get(args.case, lambda session: None)(self)
        # Standard error goes to a file that the case can read; it is shown
        # when the case ends.
        self.stderr_path = os.path.join(self.work, "setup-stderr")
        with open(self.stderr_path, "wb") as stderr:
            launch = LAUNCH.get(args.case, lambda session: [])(self)
            self.process = subprocess.Popen(launch + [args.setup], env=self.env, cwd=self.work, stderr=stderr)

    # --- the processes -------------------------------------------------------

    def exit_code(self, timeout=TIMEOUT):
        self.waiter.until(lambda: self.process.poll() is not None, "the setup to exit", timeout)
        return self.process.returncode

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for pid in self.others:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        sys.stderr.write(self.setup_stderr())

    def setup_stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as text:
            return text.read()

    def page_process(self):
        """The pid of the setup's web process: its child WebKitWebProcess."""
        for pid in children(self.process.pid):
            try:
                if os.path.basename(os.readlink("/proc/%d/exe" % pid)) == "WebKitWebProcess":
                    return pid
            except OSError:  # ended meanwhile
                pass
        return None

    def kill_page_process(self):
        """Kills the page's process as the system would, and waits until the
        setup has reaped it. Gives its pid."""
        pid = self.waiter.until(self.page_process, "the page's process")
        os.kill(pid, signal.SIGKILL)
        self.waiter.until(lambda: pid not in children(self.process.pid), "the setup to reap its page's process")
        return pid

    def wait_page_back(self, killed):
        """Waits for a page shown by another process than the killed one, in
        its first state."""
        def new_page():
            page = self.running() and self.page()
            return page is not None and page.get_process_id() != killed

        self.waiter.until(new_page, "a page from a new process",
                          seen=lambda: "the page's process %s" % self.page_process())
        self.wait_state("welcome")

    # --- the accessibility tree ---------------------------------------------

    def application(self, pid=None, title=None):
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            if app is None:
                continue
            try:
                if pid is not None and app.get_process_id() != pid:
                    continue
                if title is not None and not any(
                    app.get_child_at_index(i).get_name() == title for i in range(app.get_child_count())
                ):
                    continue
            except GLib.Error:
                continue
            return app
        return None

    def page(self):
        app = self.application(pid=self.process.pid)
        if app is None:
            return None
        for node in walk(app):
            if node.get_role() == Atspi.Role.DOCUMENT_WEB:
                return node
        return None

    def element(self, element_id):
        document = self.page()
        if document is None:
            return None
        for node in walk(document):
            if attributes(node).get("id") == element_id:
                return node
        return None

    def shown_text(self, element_id):
        node = self.element(element_id)
        if node is None or not shown(node):
            return None
        return text_of(node)

    def state(self):
        status = self.shown_text("status")
        for name, texts in STATES.items():
            if status in texts:
                return name
        return None

    def seen_page(self):
        """What the page shows where its state is read: the status line, else
        every element with an id and its text."""
        status = self.element("status")
        if status is not None:
            return "the status %r%s" % (text_of(status), "" if shown(status) else " (not shown)")
        document = self.page()
        if document is None:
            return "no page in the accessibility tree"
        found = ["#%s %r" % (attributes(n)["id"], text_of(n)) for n in walk(document) if "id" in attributes(n)]
        return "no #status; the page held " + (", ".join(found) or "no element with an id")

    def running(self):
        """Fails the case at once when the setup has ended under a wait."""
        code = self.process.poll()
        if code is not None and code < 0:
            raise CaseFailure("the setup was ended by " + signal.Signals(-code).name)
        if code is not None:
            raise CaseFailure("the setup ended with %d" % code)
        return True

    def wait_state(self, name):
        self.waiter.until(lambda: self.running() and self.state() == name, "the page's state " + name,
                          seen=self.seen_page)
        self.screenshot(name)

    def wait_text(self, element_id, text, what):
        self.waiter.until(lambda: self.running() and self.shown_text(element_id) == text, what,
                          seen=lambda: "#%s %r" % (element_id, self.shown_text(element_id)))

    def wait_started(self, title):
        """Waits for a program with a window of this title and notes its pid."""
        app = self.waiter.until(lambda: self.application(title=title), "a window titled " + title)
        pid = app.get_process_id()
        self.others.append(pid)
        return pid

    # --- the pointer and the screen ------------------------------------------

    def press(self, element_id):
        node = self.waiter.until(
            lambda: (lambda n: n if n is not None and shown(n) else None)(self.element(element_id)),
            "the element #" + element_id,
            seen=self.seen_page,
        )
        box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        check(box.width > 0 and box.height > 0, "#%s has no area on the screen" % element_id)
        x, y = box.x + box.width // 2, box.y + box.height // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)

    def screenshot(self, name):
        """Waits for the screen to settle, keeps it as `self.screen` for the
        pixel checks and saves it when the run asks for pictures."""
        # The accessibility tree runs ahead of the paint, which comes in a few
        # frames: take the screen once it differs from the last one taken and
        # has held still for a while.
        if self.args.case in UNPAINTED:
            return
        root = Gdk.get_default_root_window()
        previous, still_since = None, time.monotonic()
        deadline = still_since + 10
        while time.monotonic() < deadline:
            shot = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
            pixels = shot.get_pixels()
            if pixels != previous:
                previous, still_since = pixels, time.monotonic()
            elif pixels != self.last_shot and len(set(pixels[::3])) > 16 and time.monotonic() - still_since > 0.4:
                break
        self.last_shot = pixels
        self.screen = shot
        if not self.args.shots:
            return
        os.makedirs(self.args.shots, exist_ok=True)
        self.shot_number += 1
        path = os.path.join(self.args.shots, "%s-%d-%s.png" % (self.args.case, self.shot_number, name))
        shot.savev(path, "png", [], [])

    def pixel(self, x, y):
        """The colour of the last screen taken at this point, as (r, g, b)."""
        shot = self.screen
        at = y * shot.get_rowstride() + x * shot.get_n_channels()
        return tuple(shot.get_pixels()[at:at + 3])

    def box(self, element_id):
        node = self.element(element_id)
        check(node is not None and shown(node), "#%s is not shown" % element_id)
        return node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)

    def is_shown(self, element_id):
        node = self.element(element_id)
        return node is not None and shown(node)


def children(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as listing:
                found += [int(child) for child in listing.read().split()]
    except OSError:  # the process or a thread ended meanwhile
        pass
    return found


def x_window(title):
    listing = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], capture_output=True, text=True)
    ids = listing.stdout.split()
    return ids[0] if ids else None


def window_info(window_id):
    which = ["-root"] if window_id == "root" else ["-id", window_id]
    output = subprocess.run(["xwininfo", *which], capture_output=True, text=True, check=True).stdout
    info = {}
    for line in output.splitlines():
        key, _, value = line.strip().partition(":")
        info[key] = value.strip()
    return info


def near(colour, reference, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, reference))


def check_language_select(s):
    """The language select has no box of its own: it is filled with the title
    bar's background and keeps a mark that it opens a list."""
    box = s.box("lang")
    centre, middle = box.x + box.width // 2, box.y + box.height // 2
    # The bar's background is a soft gradient: take it just above and just
    # below the select, and allow a small tolerance.
    above, below = s.pixel(centre, box.y - 4), s.pixel(centre, box.y + box.height + 3)
    background = tuple((a + b) // 2 for a, b in zip(above, below))
    # The row through the select's middle crosses a few glyph strokes and the
    # mark; its median colour is the select's fill.
    row = [s.pixel(x, middle) for x in range(box.x + 2, box.x + box.width - 2)]
    fill = tuple(sorted(colour[channel] for colour in row)[len(row) // 2] for channel in range(3))
    check(near(fill, background, 8),
          "the language select is filled with rgb%s, the title bar around it is rgb%s (its middle pixel is rgb%s)"
          % (fill, background, s.pixel(centre, middle)))
    # The mark stands at the select's end, past the longest shown text.
    end = [s.pixel(x, y) for x in range(box.x + box.width - 20, box.x + box.width) for y in range(box.y, box.y + box.height)]
    check(any(not near(colour, background, 48) for colour in end), "the language select shows no mark at its end")


# --- the cases ------------------------------------------------------------------


def close_with_0(s):
    """Presses the page's close button: the setup ends with exit code 0."""
    s.press("close")
    code = s.exit_code()
    check(code == 0, "setup exited with %d after the close button" % code)


def case_window(s):
    """The window: 660 by 440, centred, without a frame, showing the version,
    with the language select drawn on the title bar."""
    s.wait_text("ver", "v0.1.44", "the version line")
    s.wait_state("welcome")
    check_language_select(s)
    window_id = x_window(WINDOW_TITLE)
    check(window_id is not None, "no X window titled " + WINDOW_TITLE)
    info = window_info(window_id)
    root = window_info("root")
    width, height = int(info["Width"]), int(info["Height"])
    check((width, height) == (660, 440), "window is %dx%d" % (width, height))
    x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
    expected = ((int(root["Width"]) - 660) // 2, (int(root["Height"]) - 440) // 2)
    check(abs(x - expected[0]) <= 1 and abs(y - expected[1]) <= 1, "window at %d,%d, centre is %s" % (x, y, expected))
    hints = subprocess.run(["xprop", "-id", window_id, "_MOTIF_WM_HINTS"], capture_output=True, text=True).stdout
    fields = [int(v, 16) for v in hints.split("=", 1)[1].split(",")] if "=" in hints else []
    check(len(fields) >= 3 and fields[0] & 2 and fields[2] == 0, "window asks for decorations: " + hints.strip())
    data_folder = os.path.join(s.env["TMPDIR"], "quibrel-setup-webview")
    check(os.path.isdir(data_folder), "no webview data folder at " + data_folder)
    check_private_folder(data_folder)
    close_with_0(s)


OTHER_USER = 65534


def check_private_folder(path):
    info = os.lstat(path)
    check(stat.S_ISDIR(info.st_mode), "%s is not a folder itself" % path)
    check(stat.S_IMODE(info.st_mode) == 0o700, "%s has mode %o" % (path, stat.S_IMODE(info.st_mode)))
    check(info.st_uid == os.geteuid(), "%s belongs to uid %d" % (path, info.st_uid))


def plant_data_folder(s):
    """Another user made the data folder first, open to all, in a temporary
    folder shared as /tmp is."""
    os.chmod(s.env["TMPDIR"], 0o1777)
    planted = os.path.join(s.env["TMPDIR"], "quibrel-setup-webview")
    os.mkdir(planted)
    os.chown(planted, OTHER_USER, OTHER_USER)
    os.chmod(planted, 0o777)


def case_planted_data_folder(s):
    """The planted data folder is left alone: the webview keeps its data in a
    fresh folder of the user's own beside it."""
    s.wait_text("ver", "v0.1.44", "the version line")
    s.wait_state("welcome")
    planted = os.path.join(s.env["TMPDIR"], "quibrel-setup-webview")
    info = os.lstat(planted)
    check((info.st_uid, stat.S_IMODE(info.st_mode)) == (OTHER_USER, 0o777), "the planted folder was changed")
    check(os.listdir(planted) == [], "written into the planted folder: %s" % os.listdir(planted))
    fresh = [n for n in os.listdir(s.env["TMPDIR"]) if n.startswith("quibrel-setup-webview-")]
    check(len(fresh) == 1, "fresh data folders: %s" % fresh)
    check_private_folder(os.path.join(s.env["TMPDIR"], fresh[0]))
    close_with_0(s)


# Temporary folders that the user's files would not stay put in: the setup
# makes nothing there, and the webview keeps its data in memory.
UNSAFE_TEMP_FOLDERS = {
    "temp-folder-of-another-user": (OTHER_USER, 0o755),
    "temp-folder-open-to-all": (None, 0o777),  # without the sticky bit
}


def make_unsafe_temp_folder(s):
    owner, mode = UNSAFE_TEMP_FOLDERS[s.args.case]
    if owner is not None:
        os.chown(s.env["TMPDIR"], owner, owner)
    os.chmod(s.env["TMPDIR"], mode)


def case_unsafe_temp_folder(s):
    """Nothing is made in the temporary folder, and the page shows."""
    s.wait_text("ver", "v0.1.44", "the version line")
    s.wait_state("welcome")
    made = os.listdir(s.env["TMPDIR"])
    check(made == [], "made in the temporary folder: %s" % made)
    close_with_0(s)


def case_install(s):
    """Install, done, finish: the product starts and the setup ends with 0."""
    s.wait_state("welcome")
    check(not s.is_shown("launchRow"), "the launch box is shown in welcome")
    s.press("primary")
    s.wait_state("done")
    record = os.path.join(s.env["XDG_CONFIG_HOME"], "registry", "HKEY_CURRENT_USER", "Software", "Microsoft",
                          "Windows", "CurrentVersion", "Uninstall", "Quibrel", "DisplayVersion.sz")
    check(os.path.exists(record), "no uninstall record after the install")
    leftovers = [n for n in os.listdir(s.env["TMPDIR"]) if n.startswith("quibrel-setup-") and n != "quibrel-setup-webview"]
    check(not leftovers, "temporary installer left behind: %s" % leftovers)
    s.waiter.until(lambda: s.is_shown("launchRow") and s.is_shown("launch"), "the launch box in done")
    ticked = s.element("launch").get_state_set().contains(Atspi.StateType.CHECKED)
    check(ticked, "the launch box is not ticked in done")
    s.press("primary")
    s.wait_started(PRODUCT_TITLE)
    code = s.exit_code()
    check(code == 0, "setup exited with %d after finish" % code)
    s.screenshot("product")


def check_empty_caches(s):
    """The caches start empty, so that the GL library writes its shader cache
    (an index of 1,310,728 bytes) under the limit rather than reading one."""
    for name in ("MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR"):
        s.env.pop(name, None)
    check(os.listdir(s.env["XDG_CACHE_HOME"]) == [], "the cache folder is not empty")


PAINT_BUFFER = 660 * 440 * 4  # bytes, in a memory file of the web process


def file_size_limit(s):
    """Above the payload, rounded up to 100,000 bytes (600,000 for the
    stand-in, 800,000 for its sanitized build), and below the paint buffers."""
    check(s.args.payload is not None, "the case needs --payload")
    limit = (os.path.getsize(s.args.payload) // 100000 + 1) * 100000
    check(limit < PAINT_BUFFER, "a payload of %d bytes leaves no limit below the paint buffers"
          % os.path.getsize(s.args.payload))
    return ["prlimit", "--fsize=%d" % limit, "--"]


def case_file_size_limit(s):
    """Under a file-size limit above the payload the install goes through:
    writes past it fail instead of ending the setup or its web process. The
    engine's paint buffers are past it too, so the window stays blank while
    the page runs: read through the tree only."""
    s.wait_state("welcome")
    s.press("primary")
    s.wait_state("done")
    close_with_0(s)


def case_failing_payload(s):
    """A payload whose silent run exits 2: the exact message, then the classic installer."""
    s.wait_state("welcome")
    s.press("primary")
    s.wait_state("failed")
    check(not s.is_shown("launchRow"), "the launch box is shown in failed")
    message = s.shown_text("error")
    check(message == "kurulum hata koduyla bitti (exit code: 2)", "error line reads %r" % message)
    s.press("classic")
    s.wait_started(INSTALLER_TITLE)
    code = s.exit_code()
    check(code == 0, "setup exited with %d after the classic installer started" % code)
    s.screenshot("classic-installer")


def case_probe_page(s):
    """Served page files under the page's policy: an inline script does not run,
    and a shell command outside the window's grants is refused with its text."""
    s.wait_text("ready", "probe script ran", "the probe page's own script")
    inline = s.shown_text("inline")
    check(inline == "inline script blocked", "inline script: %r" % inline)
    s.waiter.until(lambda: s.shown_text("maximize") not in (None, "waiting"), "the answer to maximize")
    answer = s.shown_text("maximize")
    check(answer == "rejected: Command plugin:window|maximize not allowed by ACL", "maximize: %r" % answer)
    s.screenshot("probe")
    s.process.terminate()


def hold_install(s):
    os.mkfifo(os.path.join(s.env["HOME"], "hold"))


def open_hold(s):
    """The writing end of the hold, once an install waits on it; else None."""
    try:
        return os.open(os.path.join(s.env["HOME"], "hold"), os.O_WRONLY | os.O_NONBLOCK)
    except OSError as error:  # ENXIO: nobody reads it (yet); ENOENT: let go already
        if error.errno not in (errno.ENXIO, errno.ENOENT):
            raise
        return None


def release_install(s):
    """Lets the held install go on, once it waits."""
    end = s.waiter.until(lambda: open_hold(s), "the install to wait on its hold")
    os.write(end, b"go\n")
    os.close(end)


def case_page_process_ends(s):
    """The page's process is killed while an install runs: the page comes back
    in its first state and answers again, its own install waits for the first,
    the first one's answer to the page that is gone is dropped, and the close
    button ends the setup."""
    s.wait_state("welcome")
    s.press("primary")
    s.wait_state("installing")
    try:
        s.wait_page_back(s.kill_page_process())
        s.wait_text("ver", "v0.1.44", "the version line")
        s.press("primary")
        s.wait_state("installing")
        release_install(s)
    finally:
        # An install still held would outlive a failed case, and keep its output open.
        end = open_hold(s)
        if end is not None:
            os.close(end)
    s.wait_state("done")
    with open(os.path.join(s.env["HOME"], "installs")) as log:
        runs = log.read().split()
    check(runs == ["start", "end", "start", "end"], "installs ran as %s" % runs)
    close_with_0(s)


def case_page_process_ends_twice(s):
    """A page whose process ends again is a fault: exit code 101, and the
    message says why, rather than a window that answers nothing."""
    s.wait_state("welcome")
    s.wait_page_back(s.kill_page_process())
    s.kill_page_process()
    code = s.exit_code()
    check(code == 101, "setup exited with %d after its page's process ended twice" % code)
    message = "the page's process ended again: it crashed"
    check(message in s.setup_stderr(), "standard error lacks %r" % message)


CASES = {
    "window": case_window,
    "install": case_install,
    "failing-payload": case_failing_payload,
    "probe-page": case_probe_page,
    "planted-data-folder": case_planted_data_folder,
    "page-process-ends": case_page_process_ends,
    "page-process-ends-twice": case_page_process_ends_twice,
    "file-size-limit": case_file_size_limit,
}
CASES.update({name: case_unsafe_temp_folder for name in UNSAFE_TEMP_FOLDERS})

# What a case sets up before the setup starts.
PREPARE = {
    "planted-data-folder": plant_data_folder,
    "page-process-ends": hold_install,
    "file-size-limit": check_empty_caches,
}
PREPARE.update({name: make_unsafe_temp_folder for name in UNSAFE_TEMP_FOLDERS})

# What a case starts the setup under.
LAUNCH = {
    "file-size-limit": file_size_limit,
}

# Cases whose window shows no frame: no screenshot is waited for.
UNPAINTED = {"file-size-limit"}

# A case that needs what this user cannot do (another user's folder needs root).
SKIPPED = 77
NEEDS_ROOT = {"planted-data-folder", "temp-folder-of-another-user"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--setup", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--shots")
    parser.add_argument("--payload", help="the installer that the program carries, for the file-size case")
    args = parser.parse_args()
    if args.case in NEEDS_ROOT and os.geteuid() != 0:
        print("skipped: %s needs root" % args.case)
        return SKIPPED
    session = Session(args)
    try:
        CASES[args.case](session)
    except CaseFailure as failure:
        session.screenshot("failure")
        print("FAILED: %s: %s" % (args.case, failure), file=sys.stderr)
        return 1
    finally:
        session.close()
    print("passed: " + args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
