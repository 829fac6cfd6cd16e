#!/usr/bin/python3
"""A user's session with the real program, in a real X window.

Starts a private Xvfb server, starts the built program on Qt's X11 platform
and drives it only from outside, with the keyboard (xdotool), as a user
would: Tab and Shift+Tab move the focus, Space presses the focused button,
the arrow keys move between the two radio buttons, the file name is typed
into the open dialog and confirmed with Enter, and the main window is closed
with the close request a window manager sends. There is no window manager,
so windows have no frame: X reports the outer sizes of the layouts.

Which control has the focus is read from what Space (or typing) does there:
the open dialog appears, the memo's pixels change, the result viewer maps,
"1.txt" is replaced with the expected table. A wrong tab order therefore
shows as a missing or wrong effect. Every expected table comes from the
tests' reference model of the workbench and their printf oracle, run on the
picture's gray levels as a command of its own.

A second run of the program, on a 2048 x 2048 picture, joins a private
D-Bus with the AT-SPI accessibility buses and is read as a screen reader
reads it: the windows' roles and names, the page tab's focus, the memo's
name and selection, the viewers' images and scroll bars. It also checks the
pointer over the main window while the open dialog waits (XFixes), a
refused "photo.png", a viewer zoomed and scrolled from the keyboard and by
Ctrl+wheel (read back from its pixels), and Ctrl+A, Ctrl+C in the memo
against "1.txt", read from the clipboard as another program would.

Usage: session.py PROGRAM REFERENCE_TOOL [--screenshots DIR] [--keep]
The screenshots are written into the run's temporary folder, and also into
DIR when given (or when VANTOREL_SCREENSHOTS names a folder; a relative one
is taken from the top of the source tree), e.g. VANTOREL_SCREENSHOTS=docs.
"""

import argparse
import importlib.util
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_TREE = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
import atspi  # noqa: E402
import xwin  # noqa: E402

MAIN_TITLE, SOURCE_TITLE, RESULT_TITLE = "Vantorel", "處理前", "處理後"
# Left, top, width and height of the layouts (outer sizes; no frame without a window manager).
# Each window's layout and its status line of 20 pixels below it.
GEOMETRY = {MAIN_TITLE: (284, 78, 674, 639 + 20), SOURCE_TITLE: (-2, 135, 521, 540 + 20),
            RESULT_TITLE: (453, 119, 512, 540 + 20)}
# Every Chinese character the windows draw.
CJK_TEXT = "影像處理開啟圖檔儲存進制"
TIMEOUT = 30.0


class Failed(Exception):
    pass


def wait_for(what, probe, timeout=TIMEOUT):
    """Polls probe() until it returns something true, and returns that."""
    end = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > end:
            raise Failed(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.02)


def load_sample_maker():
    sample_loader = importlib.util.spec_from_file_location("make_sample", os.path.join(SOURCE_TREE, "tools", "make-sample.py"))
    module = importlib.util.module_from_spec(sample_loader)
    sample_loader.loader.exec_module(module)
    return module


# --- the expected tables ---------------------------------------------------

class Reference:
    """The tests' reference model of the workbench and their printf oracle,
    run as a command: the listing, or the byte plane, after a sequence of
    steps on the picture's gray levels."""

    def __init__(self, tool, gray, work):
        self.tool, self.height, self.width = tool, *gray.shape
        self.levels = os.path.join(work, "levels.raw")
        with open(self.levels, "wb") as f:
            f.write(np.ascontiguousarray(gray, np.uint8).tobytes())

    def _run(self, ops, *flags):
        done = subprocess.run([self.tool, str(self.width), str(self.height), self.levels, *flags, *ops],
                              capture_output=True)
        if done.returncode != 0:
            raise Failed(f"the reference model refused {ops}: {done.stderr.decode(errors='replace')}")
        return done.stdout

    def listing(self, ops, hexadecimal=False):
        return self._run(ops, *(["--hex"] if hexadecimal else []))

    def bytes(self, ops):
        return np.frombuffer(self._run(ops, "--bytes"), np.uint8).reshape(self.height, self.width)


# --- the session -------------------------------------------------------------

class Session:
    def __init__(self, program, work, shot_dirs):
        self.program, self.work, self.shot_dirs = program, work, shot_dirs
        self.xvfb = self.app = self.x = None
        self.xvfb_log = self.app_log = None
        self.display = None
        self.cleanups = []  # run after the program is stopped
        self.step = "setting up"
        self.started = time.monotonic()

    def log(self, text):
        print(f"[{time.monotonic() - self.started:6.2f} s] {text}", flush=True)

    def begin(self, step):
        self.step = step
        self.log(step)

    # The X server and the program.

    def start_server(self):
        if not shutil.which("Xvfb") or not shutil.which("xdotool"):
            raise Failed("Xvfb and xdotool are needed (Debian packages xvfb and xdotool; ./test installs them)")
        self.xvfb_log = open(os.path.join(self.work, "xvfb.log"), "wb")
        rd, wr = os.pipe()
        # -displayfd: the server takes the first free display number and tells it when it is ready.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wr), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(wr,), stdout=subprocess.DEVNULL, stderr=self.xvfb_log)
        os.close(wr)
        number = b""
        end = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([rd], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(rd, 16) if ready else b""
            if not chunk:
                raise Failed("Xvfb did not start (see xvfb.log)")
            number += chunk
        os.close(rd)
        self.display = ":" + number.decode().strip()
        self.x = xwin.Display(self.display)
        self.log(f"Xvfb on display {self.display}")

    def start_program(self, start_dir, extra_env=None):
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                     "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                     "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER"):
            env.pop(name, None)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",  # ctest sets offscreen for the other tests
            "LC_ALL": "C.UTF-8",
            # The file dialog keeps its history in the user's settings: not in the user's home.
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
            "XDG_RUNTIME_DIR": runtime,
            # No session bus: nothing to start, nothing left running.
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
        })
        env.update(extra_env or {})
        if self.app_log:
            self.app_log.close()
        # Both runs of the program write into the one log.
        self.app_log = open(os.path.join(self.work, "program.log"), "ab")
        self.app = subprocess.Popen([self.program], cwd=start_dir, env=env, stdin=subprocess.DEVNULL,
                                    stdout=self.app_log, stderr=subprocess.STDOUT)

    def stop(self):
        if self.x:
            self.x.close()
        for proc in (self.app, self.xvfb):
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
        for cleanup in self.cleanups:
            cleanup()
        for log in (self.app_log, self.xvfb_log):
            if log:
                log.close()

    # What a user does.

    def keys(self, *names):
        self.check_alive()
        self.xdotool("key", "--delay", "30", *names)

    def type_text(self, text):
        self.xdotool("type", "--delay", "10", text)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display}, check=True)

    def move_pointer(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y))

    def raise_window(self, window):
        self.xdotool("windowraise", str(window.id))

    def click_into(self, window):
        """Brings a window to the front and gives it the keyboard focus, as a
        window manager does when the user clicks on it. The window gives the
        focus back to the control that had it."""
        self.raise_window(window)
        self.xdotool("windowfocus", "--sync", str(window.id))
        on_top = [w.id for w in self.x.windows() if w.mapped][-1]
        if on_top != window.id:
            raise Failed(f'"{window.name}" did not come to the front')
        wait_for(f'the keyboard focus on "{window.name}"', lambda: self.x.focus() == window.id)

    # What the test watches.

    def check_alive(self):
        if self.app.poll() is not None:
            raise Failed(f"the program ended with exit code {self.app.returncode} (see program.log)")

    def window(self, title):
        def probe():
            self.check_alive()
            found = self.x.mapped(title)
            return found[0] if len(found) == 1 else None
        return wait_for(f'the window "{title}" to map', probe)

    def check_geometry(self, title):
        w = self.window(title)
        want = GEOMETRY[title]
        got = (w.x, w.y, w.width, w.height)
        if got != want:
            raise Failed(f'"{title}" is {got[2]}x{got[3]} at ({got[0]}, {got[1]}); '
                         f"the layout says {want[2]}x{want[3]} at ({want[0]}, {want[1]})")
        return w

    def listing_after(self, action, expected, what):
        """Runs action() and waits until "1.txt" beside the picture is replaced;
        its bytes must then be the expected table."""
        before = os.stat(self.listing).st_ino if os.path.exists(self.listing) else None

        def replaced():
            self.check_alive()
            try:
                return os.stat(self.listing).st_ino != before
            except FileNotFoundError:
                return False

        action()
        wait_for(f'"1.txt" to be written ({what})', replaced)
        got = open(self.listing, "rb").read()
        if got != expected:
            name = "expected-" + what.replace(" ", "-").replace(",", "") + ".txt"
            open(os.path.join(self.work, name), "wb").write(expected)
            shutil.copy(self.listing, os.path.join(self.work, "got-" + name[len("expected-"):]))
            got_lines, want_lines = got.split(b"\r\n"), expected.split(b"\r\n")
            for line, (g, w) in enumerate(zip(got_lines, want_lines)):
                if g != w:
                    raise Failed(f'"1.txt" is not the {what}: first difference in line {line + 1}:\n'
                                 f"  got      {g[:80]!r}\n  expected {w[:80]!r}")
            raise Failed(f'"1.txt" is not the {what}: {len(got_lines)} lines, expected {len(want_lines)}')
        self.log(f'  "1.txt" is the {what} ({len(got)} bytes)')

    def settled(self, window, what):
        """The window's pixels once two grabs a moment apart agree."""
        last = None

        def probe():
            nonlocal last
            self.check_alive()
            pixels, rect = self.x.grab_window(window)
            same = last is not None and np.array_equal(pixels, last)
            last = pixels
            if not same:
                time.sleep(0.15)
            return (pixels, rect) if same else None
        return wait_for(f"{what} to settle", probe)

    def screenshot(self, window, name):
        pixels, rect = self.settled(window, f'"{window.name}"')
        data = xwin.png_bytes(pixels)
        for folder in [os.path.join(self.work, "screenshots")] + self.shot_dirs:
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        self.log(f"  screenshot {name} ({rect[2]}x{rect[3]})")
        return pixels, rect


def find_memo(pixels):
    """The memo's white page in a picture of the main window: (left, top, right, bottom)."""
    white = np.all(pixels == 255, axis=2)
    rows = np.flatnonzero(white.sum(axis=1) > 400)
    cols = np.flatnonzero(white.sum(axis=0) > 300)
    if len(rows) == 0 or len(cols) == 0:
        raise Failed("no memo found in the main window")
    return cols[0], rows[0], cols[-1] + 1, rows[-1] + 1


def check_captions_have_glyphs(pixels, memo):
    """ "開啟圖檔:" and "儲存圖檔:" stand above the memo, 160 pixels apart and
    aligned with its left edge. Their first two characters differ; drawn as
    missing-glyph boxes they would look alike."""
    left, top = memo[0] - 1, memo[1] - 1  # the memo's frame
    band = pixels[top - 22:top - 2]
    first, second = band[:, left:left + 26], band[:, left + 160:left + 186]
    background = pixels[top - 22, left + 100]
    for crop, caption in ((first, "開啟圖檔:"), (second, "儲存圖檔:")):
        if not np.any(np.any(crop != background, axis=2)):
            raise Failed(f'the caption "{caption}" is not drawn above the memo')
    if np.array_equal(first, second):
        raise Failed('"開啟" and "儲存" are drawn alike: the Chinese captions show boxes, not glyphs')


def check_columns_line_up(pixels, memo):
    """In a decimal gray table every field is six characters wide and holds
    at most three digits, so in a fixed-pitch font a blank strip at least two
    characters wide runs down the memo between every two columns."""
    left, top, right, bottom = memo
    ink = np.any(pixels[top + 2:bottom - 2, left + 2:right - 2] < 128, axis=2).any(axis=0)
    strips, run = 0, 0
    for has_ink in ink:
        if has_ink:
            strips += run >= 12
            run = 0
        else:
            run += 1
    if strips < 6:
        raise Failed(f"the memo's columns do not line up: only {strips} blank strips run down the table")


def close_main_window(session):
    session.x.request_close(session.window(MAIN_TITLE))
    try:
        code = session.app.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failed("the program is still running after its main window was closed")
    if code != 0:
        raise Failed(f"the program ended with exit code {code}")


# --- a second run: a large picture, what is seen and copied of it -----------

def other_windows(session):
    return [w for w in session.x.windows() if w.mapped and w.name not in GEOMETRY]


def accessible(what, probe):
    try:
        return atspi.wait(what, probe, TIMEOUT)
    except TimeoutError as e:
        raise Failed(str(e))


def frame(app, title):
    return accessible(f'the window "{title}" on the accessibility bus',
                      lambda: next(iter(n for n in app.children() if n.role == "frame" and n.name == title), None))


def scroll_bars(window):
    """The scroll bars that show in a window: {"horizontal": node, "vertical": node}."""
    bars = {}
    for bar in window.find("scroll bar", where=lambda n: "showing" in n.states):
        _, _, width, height = bar.extents
        bars["horizontal" if width > height else "vertical"] = bar
    return bars


def check_roles_and_names(session, app):
    """The three windows are frames named by their captions, the memo is
    named, and the page tab has the focus only when it has it."""
    main = frame(app, MAIN_TITLE)
    memo = main.find("text")
    if len(memo) != 1 or memo[0].name != "Listing":
        raise Failed(f"the memo is told as {memo}, not as a text named \"Listing\"")
    tabs = main.find("page tab")
    if len(tabs) != 1 or tabs[0].name != "影像處理":
        raise Failed(f"the page tab is told as {tabs}")
    tab = tabs[0]
    if "focused" in tab.states or "selected" not in tab.states:
        raise Failed(f"with the focus on \"Open image(O)\" the page tab tells {sorted(tab.states)}")
    session.keys("shift+Tab")
    accessible("the page tab to tell it has the focus", lambda: "focused" in tab.states)
    session.keys("Tab")
    accessible("the page tab to tell it lost the focus", lambda: "focused" not in tab.states)
    session.log("  windows are frames named by their captions; the memo is \"Listing\"; the tab's focus is right")
    return memo[0]


def check_pointer_while_dialog_waits(session, main):
    """Opens the dialog with Space and looks at the pointer over the main
    window while it waits: the same as before, not the busy one."""
    inset = 8
    corners = [(main.x + inset, main.y + inset), (main.x + main.width - inset, main.y + inset),
               (main.x + inset, main.y + main.height - inset),
               (main.x + main.width - inset, main.y + main.height - inset)]
    idle = {}
    for point in corners:
        session.move_pointer(*point)
        time.sleep(0.1)
        idle[point] = session.x.cursor()
    session.keys("space")
    dialog = wait_for("the open dialog", lambda: other_windows(session))[0]
    wait_for("the open dialog to take the keyboard focus", lambda: session.x.focus() == dialog.id)
    outside = [p for p in corners if not (dialog.x <= p[0] < dialog.x + dialog.width
                                          and dialog.y <= p[1] < dialog.y + dialog.height)]
    if not outside:
        raise Failed("the open dialog covers every corner of the main window")
    point = outside[0]
    session.move_pointer(*point)
    time.sleep(0.5)
    name, width, height, hot, _ = now = session.x.cursor()
    if now != idle[point]:
        raise Failed(f"while the dialog waits, the pointer over the main window is {name or 'unnamed'} "
                     f"{width}x{height}, not the pointer it shows when idle")
    session.log(f"  the pointer over the main window while the dialog waits is the idle one ({width}x{height})")
    return dialog


def wait_listing(session, action, what):
    before = os.stat(session.listing).st_ino if os.path.exists(session.listing) else None

    def replaced():
        session.check_alive()
        try:
            return os.stat(session.listing).st_ino != before
        except FileNotFoundError:
            return False
    action()
    wait_for(f'"1.txt" to be written ({what})', replaced)


def check_viewer(app, title, description, picture_side):
    window = frame(app, title)
    images = window.find("image")
    if len(images) != 1 or images[0].description != description:
        raise Failed(f'"{title}" tells its image as {[(i.role, i.description) for i in images]}, '
                     f'expected one image described "{description}"')
    bars = accessible(f'both scroll bars of "{title}"', lambda: (lambda b: b if len(b) == 2 else None)(
        scroll_bars(window)))
    for way, bar in bars.items():
        if not 0 < bar.maximum < picture_side:
            raise Failed(f'the {way} scroll bar of "{title}" runs to {bar.maximum}')
    return window, bars


def check_refusal_said_aloud(session, app, photo):
    session.keys("space")
    dialog = wait_for("the open dialog", lambda: other_windows(session))[0]
    wait_for("the open dialog to take the keyboard focus", lambda: session.x.focus() == dialog.id)

    def choose():
        session.type_text(photo)
        session.keys("Return")
    # The plane is listed again, then the box says that nothing was opened.
    wait_listing(session, choose, "the plane listed again")
    box = wait_for("the information box", lambda: [w for w in session.x.windows()
                                                    if w.mapped and w.name == MAIN_TITLE and w.id != session.main_id])[0]
    text = '"photo.png" was not opened: only BMP pictures (.bmp) can be opened.'
    accessible("the box's text on the accessibility bus", lambda: app.find(name=text))
    session.keys("Return")
    wait_for("the information box to close", lambda: not any(w.id == box.id for w in session.x.windows() if w.mapped))
    session.log(f"  the box says: {text}")


def check_zoomed_viewer(session, source, bars, big):
    """Zooms the source viewer to 4:1 with Ctrl++, scrolls it with the keys,
    and compares what it shows with the picture; then Ctrl+wheel up over it
    keeps the point under the pointer."""
    session.click_into(source)
    session.keys("ctrl+plus", "ctrl+plus", "Next", "Next", "Right", "Right", "Right", "Down")
    accessible("the source viewer to scroll", lambda: bars["vertical"].value > 0 and bars["horizontal"].value > 0)
    pixels, rect = session.screenshot(source, "source-viewer-zoomed.png")
    sx, sy = int(bars["horizontal"].value), int(bars["vertical"].value)
    cut = rect[0] - source.x  # the viewer stands two pixels left of the screen
    rows, cols = np.mgrid[0:400, 0:400]
    expected = big[(rows + sy) // 4, (cols + cut + sx) // 4]
    shown = pixels[:400, :400, 0]
    if not np.array_equal(shown, expected):
        y, x = np.argwhere(shown != expected)[0]
        raise Failed(f"the source viewer at 4:1 scrolled to ({sx}, {sy}) shows {shown[y, x]} at ({x + cut}, {y}), "
                     f"expected {expected[y, x]}")
    session.log(f"  at 4:1, scrolled to ({sx}, {sy}), the source viewer shows the picture pixel for pixel")
    # Ctrl+wheel: the picture point under the pointer stays under it.
    px, py = 200, 150
    session.move_pointer(source.x + px, source.y + py)
    before = ((px + sx) // 4, (py + sy) // 4)
    session.xdotool("keydown", "ctrl", "click", "4", "keyup", "ctrl")
    accessible("the source viewer to zoom to 8:1", lambda: bars["horizontal"].maximum > 2048 * 6)
    after = ((px + int(bars["horizontal"].value)) // 8, (py + int(bars["vertical"].value)) // 8)
    if after != before:
        raise Failed(f"Ctrl+wheel moved the point under the pointer from picture pixel {before} to {after}")
    session.log(f"  Ctrl+wheel up: 8:1, picture pixel {after} still under the pointer")
    session.keys("ctrl+0")
    accessible("the source viewer back at 1:1", lambda: bars["horizontal"].maximum < 2048)


def check_memo_selection_and_copy(session, main, memo):
    """Selects with Shift and the arrows, then Ctrl+A, Ctrl+C: another
    program pasting gets "1.txt" with LF line ends."""
    session.click_into(main)
    session.keys("shift+Tab", "ctrl+Home", "Down", "Down", *["Right"] * 12, *["shift+Down"] * 5,
                 *["shift+Right"] * 21)
    selection = accessible("the selection on the accessibility bus", lambda: memo.selections())
    session.screenshot(main, "main-window-selection.png")
    session.log(f"  selected with Shift and the arrows: characters {selection[0][0]} to {selection[0][1]}")
    session.keys("ctrl+a", "ctrl+c")
    count = memo.character_count
    accessible("everything to be selected", lambda: memo.selections() == [(0, count)])
    expected = open(session.listing, "rb").read().replace(b"\r\n", b"\n")
    started = time.monotonic()
    got = session.x.clipboard()
    if got != expected:
        raise Failed(f"the clipboard holds {len(got) if got is not None else 'nothing'} bytes, not \"1.txt\" "
                     f"({len(expected)} bytes with LF line ends)")
    session.log(f"  Ctrl+A, Ctrl+C: the clipboard holds \"1.txt\" with LF line ends ({len(got)} bytes, "
                f"read in {time.monotonic() - started:.1f} s)")
    # The context menu, from the Menu key, in the memo (its items are the
    # window tests' business; a popup is not in the accessible tree).
    before = {w.id for w in session.x.windows() if w.mapped}
    session.keys("Menu")
    menu = wait_for("the context menu", lambda: [w for w in session.x.windows() if w.mapped and w.id not in before])[0]
    left, top, right, bottom = main.x, main.y, main.x + main.width, main.y + main.height
    if not (left <= menu.x < right and top <= menu.y < bottom):
        raise Failed(f"the context menu opened at ({menu.x}, {menu.y}), outside the main window")
    session.keys("Escape")
    wait_for("the context menu to close", lambda: not any(w.id == menu.id for w in session.x.windows() if w.mapped))
    session.log(f"  the Menu key opens the context menu ({menu.width}x{menu.height}) over the memo")
    # And the right button, at the pointer.
    point = (main.x + 300, main.y + 300)
    session.move_pointer(*point)
    session.xdotool("click", "3")
    menu = wait_for("the context menu from the right button",
                    lambda: [w for w in session.x.windows() if w.mapped and w.id not in before])[0]
    if abs(menu.x - point[0]) > 2 or abs(menu.y - point[1]) > 2:
        raise Failed(f"the right button's context menu opened at ({menu.x}, {menu.y}), not at the pointer {point}")
    session.keys("Escape")
    wait_for("the context menu to close", lambda: not any(w.id == menu.id for w in session.x.windows() if w.mapped))
    if memo.selections() != [(0, count)]:
        raise Failed("the right button changed the selection")
    session.log("  the right button opens it at the pointer, the selection kept")


def viewing_and_copying(session, maker, start_dir):
    """A second run, on a 2048 x 2048 picture, with an accessibility bus
    listening: roles and names, the pointer while the dialog waits, the
    viewers' scroll bars, a zoomed and scrolled viewer, a refusal said aloud,
    the memo's selection, the clipboard and the context menu."""
    session.begin("a second run with assistive technology listening: roles, names and the page tab's focus")
    missing = atspi.missing_tools()
    if missing:
        raise Failed(f"the accessibility checks need {', '.join(missing)} (./test installs them)")
    folder = os.path.join(session.work, "large")
    os.makedirs(folder)
    big = maker.zone_plate(2048)
    picture = os.path.join(folder, "zoneplate-2048.bmp")
    with open(picture, "wb") as f:
        f.write(maker.gray_bmp(big))
    photo = os.path.join(folder, "photo.png")
    with open(photo, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
    session.listing = os.path.join(folder, "1.txt")
    buses = atspi.Buses(session.work)
    session.cleanups.append(buses.stop)
    session.start_program(start_dir, buses.env())
    main = session.check_geometry(MAIN_TITLE)
    session.main_id = main.id
    wait_for("the main window to take the keyboard focus", lambda: session.x.focus() == main.id)
    tree = accessible("the accessibility bus", lambda: buses.connect())
    app = session.app_node = accessible("the program on the accessibility bus", lambda: tree.application("Vantorel"))
    memo = check_roles_and_names(session, app)

    session.begin("the pointer over the main window while the open dialog waits")
    check_pointer_while_dialog_waits(session, main)

    session.begin("a 2048 x 2048 picture: the source viewer scrolls")

    def open_picture():
        session.type_text(picture)
        session.keys("Return")
    wait_listing(session, open_picture, "gray table")
    source = session.check_geometry(SOURCE_TITLE)
    _, source_bars = check_viewer(app, SOURCE_TITLE, "Source picture, 2048 × 2048", 2048)
    session.log("  the source viewer: an image \"Source picture, 2048 × 2048\" and two scroll bars")

    session.begin('"photo.png": the plane listed again and an information box')
    session.click_into(main)
    check_refusal_said_aloud(session, app, photo)

    session.begin('Tab twice to "show", Space: the result viewer scrolls')
    session.keys("Tab", "Tab", "space")
    result = session.check_geometry(RESULT_TITLE)
    wait_for("the result viewer to take the keyboard focus", lambda: session.x.focus() == result.id)
    check_viewer(app, RESULT_TITLE, "Result picture, 2048 × 2048", 2048)
    session.log("  the result viewer: an image \"Result picture, 2048 × 2048\" and two scroll bars")

    session.begin("the source viewer zoomed with Ctrl++ and scrolled with the keys; Ctrl+wheel")
    check_zoomed_viewer(session, source, source_bars, big)

    session.begin("the memo: a selection, Ctrl+A, Ctrl+C, the context menu")
    check_memo_selection_and_copy(session, main, memo)

    session.begin("closing the main window ends the second run with exit code 0")
    close_main_window(session)


def run(program, tool, shot_dirs, keep):
    work = tempfile.mkdtemp(prefix="vantorel-session-")
    session = Session(program, work, shot_dirs)
    passed = False
    try:
        session.begin("checking the tools, the font and the sample picture")
        fonts = subprocess.run(["fc-list", ":charset=" + " ".join("%x" % ord(c) for c in sorted(set(CJK_TEXT))),
                                "family"], capture_output=True, text=True).stdout.strip()
        if not fonts:
            raise Failed(f'no installed font has all of "{CJK_TEXT}" (install fonts-arphic-uming)')
        session.log(f"  fonts with the captions' characters: {', '.join(sorted(set(fonts.splitlines())))}")
        maker = load_sample_maker()
        gray = maker.zone_plate()
        bmp = maker.gray_bmp(gray)
        with open(os.path.join(SOURCE_TREE, "samples", "zoneplate.bmp"), "rb") as f:
            if f.read() != bmp:
                raise Failed("samples/zoneplate.bmp is not what tools/make-sample.py makes: run the tool again")
        start_dir = os.path.join(work, "start")
        pictures = os.path.join(work, "pictures")
        os.makedirs(start_dir)
        os.makedirs(pictures)
        picture = os.path.join(pictures, "zoneplate.bmp")
        with open(picture, "wb") as f:
            f.write(bmp)
        session.listing = os.path.join(pictures, "1.txt")

        height, width = gray.shape
        model = Reference(tool, gray, work)

        session.begin("start-up: only the main window, where the layout puts it")
        session.start_server()
        session.start_program(start_dir)
        main = session.check_geometry(MAIN_TITLE)
        if session.x.mapped(SOURCE_TITLE) or session.x.mapped(RESULT_TITLE):
            raise Failed("a viewer is visible at start")
        wait_for("the main window to take the keyboard focus", lambda: session.x.focus() == main.id)

        session.begin('The focus starts on "Open image(O)"; Space: the open dialog; type the name, Enter')
        session.keys("space")
        dialog = wait_for("the open dialog", lambda: [w for w in session.x.windows()
                                                       if w.mapped and w.name not in GEOMETRY])[0]
        wait_for("the open dialog to take the keyboard focus", lambda: session.x.focus() == dialog.id)

        def open_picture():
            session.type_text(picture)
            session.keys("Return")
        session.listing_after(open_picture, model.listing([]), "gray table in decimal")
        source = session.check_geometry(SOURCE_TITLE)
        # The source viewer is shown, raised and activated.
        wait_for("the source viewer to take the keyboard focus", lambda: session.x.focus() == source.id)
        if session.x.mapped(RESULT_TITLE):
            raise Failed("the result viewer is visible before \"show\"")
        if os.path.exists(os.path.join(start_dir, "1.txt")):
            raise Failed('"1.txt" was written into the start folder, not beside the picture')
        session.click_into(main)
        shot, _ = session.screenshot(main, "main-window.png")
        memo = find_memo(shot)
        check_captions_have_glyphs(shot, memo)
        check_columns_line_up(shot, memo)

        session.begin("Tab to the memo and type: the memo takes the text")
        session.keys("Tab")
        session.type_text("typed")

        def memo_changed():
            now, _ = session.x.grab_window(main)
            left, top, right, bottom = memo
            diff = np.any(now[top:bottom, left:right] != shot[top:bottom, left:right], axis=2)
            xs = np.flatnonzero(diff.any(axis=0))
            # The caret alone is a line one or two pixels wide; typed text is wider.
            return len(xs) > 0 and xs.max() - xs.min() > 15
        wait_for("the typed text to show in the memo", memo_changed)

        session.begin('Tab leaves the memo for "show"; Space: both viewers')
        session.keys("Tab", "space")
        result = session.check_geometry(RESULT_TITLE)
        session.check_geometry(SOURCE_TITLE)
        wait_for("the result viewer to take the keyboard focus", lambda: session.x.focus() == result.id)
        session.click_into(main)

        session.begin('Tab to "reset", Space')
        session.listing_after(lambda: session.keys("Tab", "space"), model.listing(["reset"]), "gray table in decimal")

        session.begin('Tab to "HAAR", Space')
        session.listing_after(lambda: session.keys("Tab", "space"), model.listing(["haar"]),
                              "first level in decimal")

        session.begin('Tab to the selected radio button "10進制", Right selects "16進制"; Tab to "-HAAR", Space')
        session.keys("Tab", "Right")
        session.listing_after(lambda: session.keys("Tab", "space"), model.listing(["haar", "unhaar"], True),
                              "picture in hexadecimal")

        session.begin('Shift+Tab twice: the selected radio button, then "HAAR"; Space twice')
        session.keys("shift+Tab", "shift+Tab")
        session.listing_after(lambda: session.keys("space"), model.listing(["haar", "unhaar", "haar"], True),
                              "first level in hexadecimal")
        session.listing_after(lambda: session.keys("space"), model.listing(["haar", "unhaar", "haar", "haar"], True),
                              "second level in hexadecimal")
        session.screenshot(main, "main-window-haar.png")

        session.begin('Shift+Tab twice to "show", Space: the viewers show the picture and the second level')
        session.keys("shift+Tab", "shift+Tab", "space")
        source = session.window(SOURCE_TITLE)
        # "show" raises the result viewer last and gives it the focus.
        wait_for("the result viewer to take the keyboard focus", lambda: session.x.focus() == result.id)
        pixels, rect = session.screenshot(result, "result-viewer.png")
        shown = pixels[:height, :width, 0]
        expected = model.bytes(["haar", "unhaar", "haar", "haar"])
        # Pixel for pixel what "show" painted, white included.
        wrong = shown != expected
        if wrong.any():
            y, x = np.argwhere(wrong)[0]
            raise Failed(f"the result viewer shows {shown[y, x]} at ({x}, {y}), expected {expected[y, x]} "
                         f"({int(wrong.sum())} pixels differ)")
        session.raise_window(source)
        pixels, rect = session.screenshot(source, "source-viewer.png")
        # The viewer stands two pixels left of the screen; compare what is on it.
        cut = rect[0] - source.x
        if not np.array_equal(pixels[:height, :width - cut, 0], gray[:, cut:]):
            raise Failed("the source viewer does not show the picture")
        session.click_into(main)

        session.begin('Tab four times to "-HAAR", Space')
        session.listing_after(lambda: session.keys("Tab", "Tab", "Tab", "Tab", "space"),
                              model.listing(["haar", "unhaar", "haar", "haar", "unhaar"], True),
                              "first level in hexadecimal")

        session.begin('Shift+Tab to "16進制", Left selects "10進制"; Shift+Tab twice to "reset", Space')
        session.keys("shift+Tab", "Left", "shift+Tab", "shift+Tab")
        session.listing_after(lambda: session.keys("space"), model.listing(["reset"]), "gray table in decimal")

        session.begin("closing the main window ends the program with exit code 0")
        close_main_window(session)

        viewing_and_copying(session, maker, start_dir)
        session.log("passed")
        passed = True
    except Failed as e:
        print(f"FAILED while {session.step}: {e}", file=sys.stderr)
        if session.x and session.xvfb and session.xvfb.poll() is None:
            try:
                print("windows: " + "; ".join(map(repr, (w for w in session.x.windows() if w.mapped))),
                      file=sys.stderr)
            except Exception:  # noqa: BLE001 - only a diagnostic
                pass
    finally:
        session.stop()
    if passed and not keep:
        shutil.rmtree(work, ignore_errors=True)
    if passed:
        if keep:
            print(f"the run's files are kept in {work}")
        return 0
    log = os.path.join(work, "program.log")
    if os.path.exists(log) and os.path.getsize(log):
        print("program output:\n" + open(log, errors="replace").read(), file=sys.stderr)
    print(f"the run's files (log, screenshots, tables) are kept in {work}", file=sys.stderr)
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("reference", help="the reference model's command (vantorel_reference_tool)")
    parser.add_argument("--screenshots", help="also write the screenshots into this folder")
    parser.add_argument("--keep", action="store_true", help="keep the run's temporary folder after a pass")
    args = parser.parse_args()
    folder = args.screenshots or os.environ.get("VANTOREL_SCREENSHOTS")
    shot_dirs = []
    if folder:
        shot_dirs.append(folder if os.path.isabs(folder) else os.path.join(SOURCE_TREE, folder))
    return run(os.path.abspath(args.program), os.path.abspath(args.reference), shot_dirs, args.keep)


if __name__ == "__main__":
    sys.exit(main())
