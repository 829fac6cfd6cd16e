"""Times every click of the real program from outside, as a user meets it:
the program runs on a private Xvfb server, each click is a key press and
release sent through the XTEST extension, and a click ends when the program
answers again: when it has replaced "1.txt" (for the clicks that list) and
then answers _NET_WM_PING messages, which its event loop handles only once
the click's work, the memo and its painting included, is done. "Open image(O)" is timed from the
Enter that confirms the dialog.

Usage: /usr/bin/python3 bench/outside.py PROGRAM [SIZE...] [--repeat N] [--wm WM] [--bits 8|24]
                                         [--before OLD]... [--sessions N]

--wm starts a window manager (openbox, say) on the server before the
program, as on a desktop: windows framed, raised and activated by it.
--bits 24 times the clicks on 24-bit pictures instead of 8-bit ones.
--before OLD times another build (the one before a change, say) in
sessions that take turns with PROGRAM's, N sessions of each (--sessions,
1 unless given), each on a server of its own; a table per session.
Prints a markdown table of median wall-clock milliseconds (the program's
CPU milliseconds in brackets, user and system, on all its threads), the
worst of the repeats (the first click of a size meets fresh memory), and the
program's peak
resident memory (VmHWM) after each size's clicks. Needs Xvfb and xdotool.
"""

import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY = 1 << 17
SUBSTRUCTURE_NOTIFY = 1 << 19


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
        ("pad", ctypes.c_long * 24),
    ]


class X:
    def __init__(self, name):
        self.x = x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xt = xt = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_ClientMessage)]
        x.XFlush.argtypes = x.XConnectionNumber.argtypes = x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ClientMessage)]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char * 32]
        xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.d = x.XOpenDisplay(name.encode())
        if not self.d:
            raise RuntimeError("cannot open display " + name)
        self.root = x.XDefaultRootWindow(self.d)
        self.protocols = x.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        self.ping = x.XInternAtom(self.d, b"_NET_WM_PING", 0)
        # The answer to a ping goes to the root window, to whoever listens
        # there for structure or substructure notifications.
        x.XSelectInput(self.d, self.root, STRUCTURE_NOTIFY | SUBSTRUCTURE_NOTIFY)
        x.XFlush(self.d)
        self.serial = 1000

    def _down(self, code):
        keys = (ctypes.c_char * 32)()
        self.x.XQueryKeymap(self.d, keys)
        return bool(keys[code // 8][0] & (1 << (code % 8)))

    def key(self, name):
        """Presses and releases one key; returns the time at which the server
        has handled the release. The server handles generated input on a
        thread of its own, so a message sent before then could reach the
        program ahead of the key."""
        code = self.x.XKeysymToKeycode(self.d, self.x.XStringToKeysym(name.encode()))
        self.xt.XTestFakeKeyEvent(self.d, code, 1, 0)
        self.x.XFlush(self.d)
        while not self._down(code):
            pass
        self.xt.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.x.XFlush(self.d)
        while self._down(code):
            pass
        return time.monotonic()

    def answers(self, window, timeout=120):
        """The time at which the program's event loop is free again. Qt answers
        a ping as soon as it reads it, before it hands the input read with it
        to the windows; a second ping, sent when the first is answered, is
        read in a later turn of the loop, after that input and the paints it
        caused."""
        self.pong(window, timeout)
        return self.pong(window, timeout)

    def pong(self, window, timeout):
        """Sends a ping to the window and waits for its answer; returns when it came."""
        self.serial += 1
        ev = _ClientMessage()
        ev.type = CLIENT_MESSAGE
        ev.window = window
        ev.message_type = self.protocols
        ev.format = 32
        ev.data[0] = self.ping
        ev.data[1] = self.serial  # the timestamp field, used here to match the answer
        ev.data[2] = window
        self.x.XSendEvent(self.d, window, 0, 0, ctypes.byref(ev))
        self.x.XFlush(self.d)
        fd = self.x.XConnectionNumber(self.d)
        end = time.monotonic() + timeout
        while True:
            while self.x.XPending(self.d):
                got = _ClientMessage()
                self.x.XNextEvent(self.d, ctypes.byref(got))
                if got.type == CLIENT_MESSAGE and got.message_type == self.protocols \
                        and got.data[0] == self.ping and got.data[1] == self.serial:
                    return time.monotonic()
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("the program did not answer")
            select.select([fd], [], [], left)


def bmp8(path, levels):
    h, w = levels.shape
    row = (w + 3) & ~3
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    pixels = np.zeros((h, row), np.uint8)
    pixels[:, :w] = levels[::-1]
    offset = 14 + 40 + 1024
    header = b"BM" + struct.pack("<IHHI", offset + pixels.size, 0, 0, offset) + struct.pack(
        "<IiiHHIIiiII", 40, w, h, 1, 8, 0, pixels.size, 0, 0, 256, 0)
    with open(path, "wb") as f:
        f.write(header + palette + pixels.tobytes())


def bmp24(path, levels):
    h, w = levels.shape
    row = (3 * w + 3) & ~3
    pixels = np.zeros((h, row), np.uint8)
    pixels[:, :3 * w] = np.repeat(levels[::-1], 3, axis=1)
    offset = 14 + 40
    header = b"BM" + struct.pack("<IHHI", offset + pixels.size, 0, 0, offset) + struct.pack(
        "<IiiHHIIiiII", 40, w, h, 1, 24, 0, pixels.size, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + pixels.tobytes())


def session(program, args):
    """One session of the program: its table's rows, size by size."""
    work = tempfile.mkdtemp(prefix="vantorel-outside-")
    rd, wr = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wr), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(wr,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(wr)
    number = b""
    while not number.endswith(b"\n"):
        number += os.read(rd, 16)
    display = ":" + number.decode().strip()
    env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    env.update({"DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "LC_ALL": "C.UTF-8",
                "XDG_CONFIG_HOME": os.path.join(work, "config"), "DBUS_SESSION_BUS_ADDRESS": "disabled:"})
    def xdo(*a, check=True):
        return subprocess.run(["xdotool", *a], env=env, check=check, capture_output=True).stdout

    wm = None
    if args.wm:
        wm = subprocess.Popen([args.wm], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The window manager is ready once it names itself on the root window.
        for _ in range(100):
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True)
            if b"window id" in probe.stdout:
                break
            time.sleep(0.1)
        else:
            sys.exit(f"{args.wm} did not start")
    app = subprocess.Popen([program], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x = X(display)
    rows = {}
    try:
        # The main window is the top-level "Vantorel" that answers pings (Qt
        # also names a hidden leader window after it).
        main_window = None
        for _ in range(100):
            if app.poll() is not None:
                sys.exit("the program ended")
            for found in xdo("search", "--onlyvisible", "--name", "^Vantorel$", check=False).split():
                try:
                    x.pong(int(found), timeout=0.5)
                    main_window = int(found)
                except RuntimeError:
                    pass
            if main_window:
                break
            time.sleep(0.1)
        if not main_window:
            sys.exit("the main window did not appear")
        rng = np.random.default_rng(1)
        cpu_times = [[]]

        def focus_main():
            # A window manager gives the focus to the window it activates.
            xdo("windowactivate" if args.wm else "windowfocus", "--sync", str(main_window))
            x.answers(main_window)

        tick = os.sysconf("SC_CLK_TCK")

        def cpu():
            with open(f"/proc/{app.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / tick * 1000

        def timed(key, lists):
            c0 = cpu()
            wall = timed_wall(key, lists)
            cpu_times[-1].append(cpu() - c0)
            return wall

        def timed_wall(key, lists):
            listing = os.path.join(folder, "1.txt")
            before = os.stat(listing).st_ino if os.path.exists(listing) else None
            t0 = x.key(key)
            if lists:
                while (os.stat(listing).st_ino if os.path.exists(listing) else None) == before:
                    if app.poll() is not None:
                        sys.exit("the program ended")
                    if time.monotonic() - t0 > 120:
                        shot = os.path.join(tempfile.gettempdir(), "vantorel-outside-stuck.png")
                        sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
                        import xwin
                        d = xwin.Display(display)
                        with open(shot, "wb") as f:
                            f.write(xwin.png_bytes(d.grab(0, 0, d.screen_width, d.screen_height)[0]))
                        sys.exit(f"no listing after {key}; the screen is in {shot}")
                    time.sleep(0.001)
            return (x.answers(main_window) - t0) * 1000

        for n in args.sizes:
            folder = os.path.join(work, str(n))
            os.makedirs(folder)
            picture = os.path.join(folder, "pic.bmp")
            (bmp24 if args.bits == 24 else bmp8)(picture, rng.integers(0, 256, (n, n), dtype=np.uint8))
            times = {k: [] for k in ("open", "HAAR", "-HAAR", "reset", "show")}
            cpus = {k: [] for k in times}
            for _ in range(args.repeat):
                # "Open image(O)" has the focus: Space opens the dialog, the path is
                # typed, and Enter is the timed key.
                focus_main()
                # The dialog has the keyboard once a window of its own has the focus.
                others = set(xdo("search", "--name", ".*", check=False).split())
                xdo("key", "--clearmodifiers", "space")
                for _ in range(400):
                    focus = xdo("getwindowfocus", "-f", check=False).strip()
                    if focus and focus not in others:
                        break
                    time.sleep(0.025)
                else:
                    sys.exit("the open dialog did not take the keyboard")
                time.sleep(0.2)
                xdo("type", "--delay", "5", picture)
                time.sleep(0.2)
                cpu_times[:] = [cpus["open"]]
                times["open"].append(timed("Return", True))
                focus_main()
                xdo("key", "--delay", "20", "Tab", "Tab", "Tab", "Tab")  # memo, show, reset, HAAR
                x.answers(main_window)
                cpu_times[:] = [cpus["HAAR"]]
                times["HAAR"].append(timed("space", True))
                xdo("key", "--delay", "20", "Tab", "Tab")  # the radio button, -HAAR
                x.answers(main_window)
                cpu_times[:] = [cpus["-HAAR"]]
                times["-HAAR"].append(timed("space", True))
                xdo("key", "--delay", "20", "shift+Tab", "shift+Tab", "shift+Tab")  # radio, HAAR, reset
                x.answers(main_window)
                cpu_times[:] = [cpus["reset"]]
                times["reset"].append(timed("space", True))
                xdo("key", "shift+Tab")  # show
                x.answers(main_window)
                cpu_times[:] = [cpus["show"]]
                times["show"].append(timed("space", False))
                if os.environ.get("OUTSIDE_SHOT"):
                    time.sleep(1)
                    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
                    import xwin
                    d = xwin.Display(display)
                    with open(os.environ["OUTSIDE_SHOT"], "wb") as f:
                        f.write(xwin.png_bytes(d.grab(0, 0, d.screen_width, d.screen_height)[0]))
                focus_main()
                xdo("key", "--delay", "20", "shift+Tab", "shift+Tab")  # memo, "Open image(O)"
                x.answers(main_window)
            with open(f"/proc/{app.pid}/status") as f:
                peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM")) / 1024
            print(n, {k: [round(t) for t in v] for k, v in times.items()}, file=sys.stderr)
            rows[n] = ({k: (statistics.median(v), statistics.median(cpus[k]), max(v)) for k, v in times.items()}, peak)
    finally:
        app.terminate()
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            app.kill()
        if wm:
            wm.terminate()
            wm.wait(10)
        xvfb.kill()
        shutil.rmtree(work, ignore_errors=True)
    return rows


def table(rows):
    print("| click | " + " | ".join(f"{n} × {n}" for n in rows) + " |")
    print("|---|" + "---:|" * len(rows))
    for k in ("open", "HAAR", "-HAAR", "reset", "show"):
        print(f"| {k} | " + " | ".join(f"{rows[n][0][k][0]:.0f} ({rows[n][0][k][1]:.0f}), worst {rows[n][0][k][2]:.0f}"
                                       for n in rows) + " |")
    print("| peak resident MiB | " + " | ".join(f"{rows[n][1]:.0f}" for n in rows) + " |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("sizes", nargs="*", type=int, default=[512, 4096])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--wm", help="a window manager to run on the server")
    parser.add_argument("--bits", type=int, choices=(8, 24), default=8)
    parser.add_argument("--before", action="append", default=[], help="another build to time in turn with it")
    parser.add_argument("--sessions", type=int, default=1, help="sessions of each program")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed (Debian packages xvfb and xdotool)")
    programs = [os.path.abspath(args.program)] + [os.path.abspath(p) for p in args.before]
    # Sessions of each program in turn, so that a busy spell of the machine
    # falls on all of them alike.
    results = {p: [] for p in programs}
    for _ in range(args.sessions):
        for p in programs:
            results[p].append(session(p, args))
    for p in programs:
        for i, rows in enumerate(results[p]):
            if len(programs) > 1 or args.sessions > 1:
                print(f"\n{p}, session {i + 1}:\n")
            table(rows)


if __name__ == "__main__":
    main()
