"""The real program on a desktop: Xvfb with the tray host trayer, driven by
xdotool. The tray icon appears, a double click opens the options window, a
second start of the same data folder brings the window back, and Exit from
the tray menu ends the program with the settings, accounts and block list
saved.

Exit code 77 (a skip for CTest) only when Xvfb is missing; every other tool
is required. Every wait is bounded.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

BINARY = os.environ.get("CORVANE_BINARY", "")
SETTINGS_SIZE = 1652


class Failure(Exception):
    pass


def wait_for(what, check, timeout=20.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


def run(args, env, timeout=10):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)


class Desktop:
    """An X server, with a tray host unless told otherwise, for one test run."""

    def __init__(self, home, tray=True):
        self.home = home
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not report its display")
        self.display = ":" + number
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(name, None)
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env.update({
            "DISPLAY": self.display,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "share"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        # On a loaded machine the server may report its display a moment
        # before it takes clients.
        wait_for("the X server", lambda: run(["xdotool", "getdisplaygeometry"], self.env).returncode == 0)
        self.trayer = None
        if tray:
            self.start_tray_host()

    def start_tray_host(self):
        # trayer sometimes ends at once on a loaded machine: start it again.
        for attempt in range(3):
            self.trayer = subprocess.Popen(
                ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                 "--height", "24"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for("the tray host", lambda: self.trayer.poll() is not None or self.windows("--class", "trayer"))
            except Failure:
                if attempt == 2:
                    raise
            if self.trayer.poll() is None and self.windows("--class", "trayer"):
                return
            self.trayer.kill()
            self.trayer.wait(timeout=10)
        raise Failure("the tray host did not start")

    def windows(self, *conditions):
        result = run(["xdotool", "search", *conditions], self.env)
        return [line for line in result.stdout.split() if line]

    def xdotool(self, *args):
        result = run(["xdotool", *args], self.env)
        if result.returncode != 0:
            raise Failure("xdotool " + " ".join(args) + ": " + result.stderr)
        return result.stdout

    def geometry(self, window):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).split():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values

    def close(self):
        for proc in (self.trayer, self.xvfb):
            if proc is None:
                continue
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=10)


class Program:
    def __init__(self, desktop, data):
        self.desktop = desktop
        self.data = data
        self.proc = subprocess.Popen([BINARY, "--data-dir", data, "--port", "0"], env=desktop.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if "listening on port" not in line:
            raise Failure("no listening line: " + line + self.proc.stderr.read())

    def visible_titled_windows(self):
        return self.desktop.windows("--all", "--onlyvisible", "--pid", str(self.proc.pid), "--name", ".+")

    def tray_icon(self):
        # The icon is the program's small visible window inside the tray.
        for window in self.desktop.windows("--onlyvisible", "--pid", str(self.proc.pid)):
            g = self.desktop.geometry(window)
            if g["WIDTH"] <= 64 and g["HEIGHT"] <= 64:
                return window
        return None

    def titled_window(self, title):
        for window in self.visible_titled_windows():
            if title in self.desktop.xdotool("getwindowname", window):
                return window
        return None

    def other_window(self, known):
        """A visible titled window of the program other than `known`."""
        return next((w for w in self.visible_titled_windows() if w != known), None)

    def options_window(self):
        return self.titled_window("Configuration Corvane FTP Server")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=10)


def headless_leaves_autostart_alone(desktop):
    """A first headless start gets default settings but writes no autostart entry."""
    data = os.path.join(desktop.home, "headless-data")
    os.makedirs(data)
    proc = subprocess.Popen([BINARY, "--headless", "--data-dir", data, "--port", "0"], env=desktop.env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        wait_for("the headless listening line", lambda: "listening on port" in proc.stdout.readline())
    finally:
        proc.terminate()
        proc.wait(timeout=20)
    if not os.path.exists(os.path.join(data, "corvane-ftpserver.cfg")):
        raise Failure("the headless run saved no settings")
    if os.path.exists(os.path.join(desktop.home, "config", "autostart")):
        raise Failure("a headless run touched the autostart folder")


def scenario(home):
    desktop = Desktop(home)
    program = None
    try:
        headless_leaves_autostart_alone(desktop)
        data = os.path.join(home, "data")
        os.makedirs(data)
        program = Program(desktop, data)
        icon = wait_for("the tray icon", program.tray_icon)
        if program.options_window():
            raise Failure("the options window is shown at start although a tray exists")

        desktop.xdotool("mousemove", "--window", icon, "8", "8")
        desktop.xdotool("click", "--repeat", "2", "--delay", "100", "1")
        window = wait_for("the options window after a double click", program.options_window)
        desktop.xdotool("windowfocus", "--sync", window)
        desktop.xdotool("key", "Escape")
        wait_for("the options window to hide", lambda: program.options_window() is None)

        # A second start of the same data folder hands over and ends; the
        # running program shows its options window again.
        second = run([BINARY, "--data-dir", data], desktop.env, timeout=30)
        if second.returncode != 0:
            raise Failure("second start ended with %d: %s" % (second.returncode, second.stderr))
        window = wait_for("the options window after a second start", program.options_window)
        desktop.xdotool("windowfocus", "--sync", window)
        desktop.xdotool("key", "Escape")
        wait_for("the options window to hide", lambda: program.options_window() is None)

        # Right click opens the menu; its last item is Exit.
        desktop.xdotool("mousemove", "--window", icon, "8", "8")
        desktop.xdotool("click", "3")
        wait_for("the tray menu", lambda: [w for w in desktop.windows("--onlyvisible", "--pid", str(program.proc.pid))
                                          if desktop.geometry(w)["HEIGHT"] > 64])
        desktop.xdotool("key", "Up", "Return")
        code = wait_for("the program to end", lambda: program.proc.poll() is not None, timeout=30) and program.proc.returncode
        if code != 0:
            raise Failure("the program ended with %d: %s" % (code, program.proc.stderr.read()))

        check_saved(data)
        entry = os.path.join(home, "config", "autostart", "corvane-ftpserver.desktop")
        with open(entry, encoding="utf-8") as f:
            if '"--data-dir" "%s"' % data not in f.read():
                raise Failure("the autostart entry does not start the program on its data folder")
    finally:
        if program:
            program.stop()
        desktop.close()


def check_saved(data):
    settings = os.path.join(data, "corvane-ftpserver.cfg")
    if not os.path.exists(settings) or os.path.getsize(settings) != SETTINGS_SIZE:
        raise Failure("the settings were not saved")
    for name in ("anonymous.shr", "corvane-ftpserver.blk"):
        if not os.path.exists(os.path.join(data, name)):
            raise Failure(name + " was not saved")


def scenario_without_tray(home):
    """No tray host: the window shows at start, balloons go to standard
    output, and closing the window ends the program only after a yes."""
    desktop = Desktop(home, tray=False)
    program = None
    try:
        data = os.path.join(home, "data-without-tray")
        os.makedirs(data)
        program = Program(desktop, data)
        balloon = wait_for("the start-up balloon", program.proc.stdout.readline)
        if balloon.strip() != "Corvane FTP Server Pro 2.16":
            raise Failure("unexpected start-up balloon line: " + balloon)
        window = wait_for("the options window at start", program.options_window)

        # Esc closes the window, which asks first; the question's default is
        # to stay.
        desktop.xdotool("windowfocus", "--sync", window)
        desktop.xdotool("key", "Escape")
        question = wait_for("the exit question", lambda: program.other_window(window))
        desktop.xdotool("windowfocus", "--sync", question)
        desktop.xdotool("key", "Return")
        wait_for("the question to close", lambda: program.other_window(window) is None)
        if program.proc.poll() is not None or not program.options_window():
            raise Failure("staying ended the program or hid its window")

        desktop.xdotool("windowfocus", "--sync", window)
        desktop.xdotool("key", "Escape")
        question = wait_for("the exit question again", lambda: program.other_window(window))
        desktop.xdotool("windowfocus", "--sync", question)
        desktop.xdotool("key", "shift+Tab", "space")
        wait_for("the program to end", lambda: program.proc.poll() is not None, timeout=30)
        if program.proc.returncode != 0:
            raise Failure("the program ended with %d" % program.proc.returncode)
        check_saved(data)
    finally:
        if program:
            program.stop()
        desktop.close()


def signal_ends_program_without_tray(home):
    """SIGTERM ends the program in order even while its window is open."""
    desktop = Desktop(home, tray=False)
    program = None
    try:
        data = os.path.join(home, "data-signal")
        os.makedirs(data)
        program = Program(desktop, data)
        wait_for("the options window at start", program.options_window)
        program.proc.terminate()
        wait_for("the program to end", lambda: program.proc.poll() is not None, timeout=30)
        if program.proc.returncode != 0:
            raise Failure("SIGTERM ended the program with %d" % program.proc.returncode)
        check_saved(data)
    finally:
        if program:
            program.stop()
        desktop.close()


def add_switch_with_display(home):
    """/ADD with a display opens the share editor with the folder filled in:
    Cancel ends the program without sharing; OK shares the folder, shows the
    address dialog and goes on to serve."""
    desktop = Desktop(home)
    proc = None
    try:
        data = os.path.join(home, "data-add")
        folder = os.path.join(home, "Shared music")
        os.makedirs(data)
        os.makedirs(folder)
        account = os.path.join(data, "anonymous.shr")

        def start():
            return subprocess.Popen([BINARY, "--data-dir", data, "--port", "0", "/ADD", folder], env=desktop.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def window_titled(title):
            found = desktop.windows("--all", "--onlyvisible", "--pid", str(proc.pid), "--name", title)
            return found[0] if found else None

        def press_until_closed(title, key):
            # A key sent while the dialog is still being mapped can be lost.
            def press():
                window = window_titled(title)
                if window is None:
                    return True
                desktop.xdotool("windowfocus", "--sync", window)
                desktop.xdotool("key", key)
                time.sleep(0.3)
                return window_titled(title) is None
            wait_for(title + " to close", press)

        proc = start()
        wait_for("the share editor", lambda: window_titled("Add share folder"))
        press_until_closed("Add share folder", "Escape")
        wait_for("the program to end after Cancel", lambda: proc.poll() is not None, timeout=30)
        if proc.returncode != 0 or "listening on port" in proc.stdout.read():
            raise Failure("Cancel in the share editor did not end the program in order")
        with open(account, "rb") as f:
            if folder.encode() in f.read():
                raise Failure("Cancel shared the folder")

        proc = start()
        wait_for("the share editor", lambda: window_titled("Add share folder"))
        press_until_closed("Add share folder", "Return")
        wait_for("the address dialog", lambda: window_titled("Information"))
        press_until_closed("Information", "Return")
        line = proc.stdout.readline()
        if "listening on port" not in line:
            raise Failure("no listening line after OK: " + line + proc.stderr.read())
        with open(account, "rb") as f:
            if folder.encode() not in f.read():
                raise Failure("OK did not share the folder")
        proc.terminate()
        wait_for("the program to end", lambda: proc.poll() is not None, timeout=30)
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait(timeout=10)
        desktop.close()


def main():
    if not shutil.which("Xvfb"):
        print("Xvfb is missing: skipped")
        return 77
    for tool in ("trayer", "xdotool"):
        if not shutil.which(tool):
            print(tool + " is missing (scripts/install-deps.sh installs it)")
            return 1
    with tempfile.TemporaryDirectory(prefix="corvane-desktop-") as home:
        try:
            scenario(home)
            scenario_without_tray(home)
            signal_ends_program_without_tray(home)
            add_switch_with_display(home)
        except Failure as failure:
            print("FAILED: " + str(failure))
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
