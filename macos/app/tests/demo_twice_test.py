#!/usr/bin/env python3
"""scripts/demo run twice in a row, as a user meets it, with the real program on a private X
server (Xvfb) inside a private test network (run under testbed/netns/netns-run), with a private
home, configuration, keyring and temporary folder:

- each run prints the demo account; the second prints the same password as the first;
- the first run signs in with it (typed into the login window), and closing the main window
  with the window manager's close request ends the program and the demo with status 0;
- the second run starts at once after the first (the fake cloud gets its fixed port back),
  signs in with the same password, and Ctrl+Q in the main window ends it with status 0;
- a demo started while the second one runs says so and stops, without touching the running
  one's account;
- the demo's world is private: while it runs, nothing of it listens on the test's own loopback;
- the demo's program has a runtime folder of its own: its one-instance socket lies in the
  demo's state, and a program of the test's own session (a listener on that socket name in the
  session's runtime folder) is never reached;
- nothing the fake cloud prints is a traceback.

The program is the build's own ZQCameraDemo, run by the demo inside its world
(testbed/world), whose fake cloud listens on port 443 of the world's own private network.

    demo_twice_test.py SOURCE_DIR BUILD_DIR
"""

import os
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

SOURCE = pathlib.Path(sys.argv[1])
BUILD = pathlib.Path(sys.argv[2])
sys.path.insert(0, str(SOURCE / "testbed" / "x11"))
import xdrive  # noqa: E402

DOMAIN = "zqcloud.test"
HOSTS = [
    "uac",
    "uac-acc",
    "uac-portal",
    "sdc",
    "sdc-acc",
    "sdc-portal",
    "emc-portal",
    "store-portal",
    "docs",
    "faq",
    "apps",
]
EMAIL = "demo@example.com"


class Demo:
    """One scripts/demo run; its output is read as it comes, so it never blocks."""

    def __init__(self, env):
        self.lines = []
        self.password = threading.Event()
        self.process = subprocess.Popen(
            [str(SOURCE / "scripts" / "demo")],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
        )
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))
            if re.search(r"^\s*password:\s+\S+", line):
                self.password.set()

    def output(self):
        return "\n".join(self.lines)

    def wait_password(self):
        for _ in range(1200):
            if self.password.wait(0.1) or not self.reader.is_alive():
                break
        if not self.password.is_set():
            raise AssertionError("the demo printed no password:\n" + self.output())
        for line in self.lines:
            m = re.search(r"^\s*password:\s+(\S+)", line)
            if m:
                return m.group(1)
        raise AssertionError("unreachable")

    def wait(self, timeout=60):
        status = self.process.wait(timeout)
        self.reader.join(10)
        return status


def check(condition, message, demo=None):
    if not condition:
        raise AssertionError(message + ("\n--- demo output:\n" + demo.output() if demo else ""))


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        [
            "Xvfb",
            "-displayfd",
            str(write_end),
            "-nolock",
            "-screen",
            "0",
            "1280x1024x24",
            "-nolisten",
            "tcp",
        ],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def wait_login(display, demo):
    """The login window; when it does not come, the failure shows what the demo said."""
    try:
        return display.wait_window(lambda t: t == "Ostrevanlive")
    except TimeoutError as e:
        raise AssertionError("no login window: %s\n--- demo output:\n%s" % (e, demo.output()))


def sign_in(display, demo, password, account_typed):
    """Types into the login window and waits for the main window; returns it."""
    login = wait_login(display, demo)
    display.focus(login)
    if account_typed:
        display.type(EMAIL)
        display.key("Tab")
    display.key("a", "Control_L")  # whatever the password field holds is replaced
    display.type(password)
    display.key("Return")
    try:
        main = display.wait_window(lambda t: t.startswith("Home"), timeout=60)
    except TimeoutError as e:
        raise AssertionError(
            "no main window after signing in: %s\n--- demo output:\n%s" % (e, demo.output())
        )
    display.wait_gone(login)
    return main


def end_program(display, demo, main, how):
    """Ends the program from its main window: "close" (the window manager's close request) or
    "ctrl+q"; the demo must end with status 0."""
    if how == "close":
        display.request_close(main)
    else:
        display.focus(main)
        display.key("q", "Control_L")
    try:
        status = demo.wait(60)
    except subprocess.TimeoutExpired:
        demo.process.kill()
        raise AssertionError("%s did not end the program\n%s" % (how, demo.output()))
    check(status == 0, "the demo ended with status %d" % status, demo)


def main():
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed")
        return 77
    if "ZQ_NETNS_NODES" not in os.environ:
        print("run it under testbed/netns/netns-run: it mounts over /etc/hosts and /tmp/.X11-unix")
        return 1
    # A socket folder of the test's own. The demo's program sits in a network namespace of its
    # own, where the X server's abstract socket is out of reach: it reaches the display through
    # the socket file /tmp/.X11-unix/X<n>. Xvfb takes its number by lock files in /tmp whose
    # owners a test in a PID namespace of its own cannot see (they look stale and are taken
    # over): on the machine's folders a display number another X server already serves
    # (another run of this test, a user's session) would be taken and its socket file
    # replaced, and that server's program would draw on ours, ours on the other. So the socket
    # folder is a tmpfs of the test's mount namespace (the demo's world inherits it) and Xvfb
    # takes no lock in the machine's /tmp.
    if not os.path.isdir("/tmp/.X11-unix"):
        # the folder every X server shares: made as an X server makes it (the umask would
        # leave it closed to other users)
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
    subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "mode=1777", "zq-demo-x11", "/tmp/.X11-unix"], check=True
    )
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="zq-demo-test-"))
    hosts = tmp / "hosts"
    hosts.write_text(
        "127.0.0.1 localhost\n::1 localhost\n127.0.0.1 %s\n"
        % " ".join("%s.%s" % (h, DOMAIN) for h in HOSTS)
    )
    subprocess.run(["mount", "--bind", str(hosts), "/etc/hosts"], check=True)

    home = tmp / "home"
    runtime = tmp / "run"
    for folder in (home, runtime, tmp / "tmp"):
        folder.mkdir(mode=0o700)
    xvfb, display_name = start_xvfb()
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "LANG": "C.UTF-8",
        "HOME": str(home),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "XDG_CACHE_HOME": str(home / ".cache"),
        "XDG_STATE_HOME": str(home / ".local/state"),
        "XDG_RUNTIME_DIR": str(runtime),
        "TMPDIR": str(tmp / "tmp"),  # the one-instance socket lives here
        "DISPLAY": display_name,
        "QT_QPA_PLATFORM": "xcb",
        "ZQ_DEMO_PROGRAM": os.environ.get(
            "ZQ_TEST_PROGRAM", str(BUILD / "macos" / "app" / "ZQCameraDemo")
        ),
        "ZQ_DEMO_CERTS": str(BUILD / "testbed" / "cloud" / "certs"),
        "ZQ_DEMO_PORT": "443",
        "ZQ_DEMO_STATE": str(tmp / "state"),
    }
    # A program of the test's own session, as the demo's program would name its socket.
    session_program = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    session_program.bind(str(runtime / ("ZQCameraDemo-%d" % os.getuid())))
    session_program.listen(4)
    session_program.setblocking(False)
    display = xdrive.Display(display_name)
    try:
        first = Demo(env)
        password = first.wait_password()
        main_window = sign_in(display, first, password, account_typed=True)
        end_program(display, first, main_window, "close")
        print("first run: signed in with %s, closed the main window, status 0" % password)

        second = Demo(env)
        check(second.wait_password() == password, "the second run has another password", second)
        wait_login(display, second)
        own = tmp / "state" / "runtime" / ("ZQCameraDemo-%d" % os.getuid())
        check(
            own.is_socket(),
            "the demo's program does not listen in the demo's own runtime " "folder",
            second,
        )
        try:
            session_program.accept()
            check(False, "the demo reached a program of the test's own session", second)
        except BlockingIOError:
            pass
        with socket.socket() as probe:
            check(
                probe.connect_ex(("127.0.0.1", 443)) != 0,
                "the demo's fake cloud is reachable outside its private network",
                second,
            )

        # A third demo while the second runs: it says so and stops.
        third = subprocess.run(
            [str(SOURCE / "scripts" / "demo")],
            env=env,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=60,
        )
        check(third.returncode != 0, "a second demo at once did not stop:\n" + third.stdout)
        check("already running" in third.stderr, "it did not say why:\n" + third.stderr)

        # The account is filled in from the first run; the same password signs in.
        main_window = sign_in(display, second, password, account_typed=False)
        end_program(display, second, main_window, "ctrl+q")
        print("second run: signed in with the same password, Ctrl+Q, status 0")

        for run in (first, second):
            check("Traceback" not in run.output(), "the fake cloud failed", run)
    finally:
        session_program.close()
        display.close()
        xvfb.terminate()
        xvfb.wait(10)
        subprocess.run(["umount", "/etc/hosts"], check=False)
        shutil.rmtree(tmp, ignore_errors=True)
        subprocess.run(["umount", "/tmp/.X11-unix"], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
