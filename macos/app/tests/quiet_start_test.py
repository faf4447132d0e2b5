#!/usr/bin/env python3
"""A start of the real program as over ssh, without a session bus (under xvfb-run, with a
private home, runtime and state folder):

- it starts no bus of its own: no dbus-launch, dbus-daemon or gnome-keyring-daemon of its
  environment runs while it runs or after it ended;
- it says once, on standard error, that no keyring can be reached, and goes on;
- its diagnostic traces go to its log file ($XDG_STATE_HOME/ZQCameraDemo/ZQCameraDemo.log),
  not to the terminal; with --trace they stay on the terminal.

    quiet_start_test.py PROGRAM
"""

import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile

from program_checks import LIMIT, checks

PROGRAM = sys.argv[1]
DAEMONS = ("dbus-launch", "dbus-daemon", "gnome-keyring-daemon")
# The first line of a trace record: "File.method(...)[line]:".
TRACE = re.compile(r"^\S+\(.*\)\[\d+\]:$", re.M)


fail, wait_for = checks("quiet_start_test")


def daemons_of(home):
    """Processes named as the bus and keyring daemons whose environment holds this home."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            name = (entry / "comm").read_text().strip()
            if name not in DAEMONS:
                continue
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if ("HOME=" + str(home)).encode() in environ:
            found.append((int(entry.name), name))
    return found


def window_names():
    """The names of the X server's top-level windows (xprop of the root window's list)."""
    listed = subprocess.run(
        ["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True, text=True
    ).stdout
    names = []
    for window in re.findall(r"0x[0-9a-f]+", listed):
        names.append(
            subprocess.run(
                ["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True
            ).stdout
        )
    # Without a window manager there is no client list: the tree of the root window.
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return " ".join(names) + tree


def read(path):
    try:
        return pathlib.Path(path).read_text(errors="replace")
    except OSError:
        return ""


def run(root, extra_args):
    home, runtime, state = root / "home", root / "run", root / "state"
    for folder in (home, runtime, state):
        folder.mkdir(mode=0o700, exist_ok=True)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(home),
        "XDG_RUNTIME_DIR": str(runtime),
        "XDG_STATE_HOME": str(state),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "QT_QPA_PLATFORM": "xcb",
        "DISPLAY": os.environ.get("DISPLAY", ""),
    }
    if os.environ.get("XAUTHORITY"):  # xvfb-run's key to its display
        env["XAUTHORITY"] = os.environ["XAUTHORITY"]
    out_path, err_path = root / "stdout.txt", root / "stderr.txt"
    log = state / "ZQCameraDemo" / "ZQCameraDemo.log"
    with open(out_path, "w") as out, open(err_path, "w") as err:
        program = subprocess.Popen(
            [PROGRAM] + extra_args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err
        )
        try:
            # The device SDK's start traces a record or two at once.
            where = out_path if extra_args else log
            wait_for(
                lambda: TRACE.search(read(where)) or program.poll() is not None,
                "a trace record reached " + str(where),
            )
            if program.poll() is not None:
                fail("the program ended with %d: %s" % (program.returncode, read(err_path)))
            # The keychain is asked at the start (the held session) and by the login window:
            # the window shown is the sign the program has gone that far.
            wait_for(
                lambda: "ZQCameraDemo" in window_names() or program.poll() is not None,
                "the login window shows",
            )
        finally:
            if program.poll() is None:
                program.send_signal(signal.SIGTERM)
                try:
                    program.wait(LIMIT)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.wait()
    left = daemons_of(home)
    for pid, _ in left:  # started by the program under test: they go with the test
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    if left:
        fail("the program started %s, still running after it ended" % left)
    return read(out_path), read(err_path), read(log)


def main():
    if not os.environ.get("DISPLAY"):
        print("quiet_start_test: no X display (run under xvfb-run)")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as tmp:
        quiet = pathlib.Path(tmp) / "quiet"
        quiet.mkdir()
        out, err, log = run(quiet, [])
        if TRACE.search(out) or TRACE.search(err):
            fail("traces on the terminal:\n" + (out + err)[:2000])
        if not TRACE.search(log):
            fail("no trace in the log:\n" + log[:2000])
        said = [line for line in err.splitlines() if "keyring" in line]
        if len(said) != 1:
            fail("the missing keyring was said %d times:\n%s" % (len(said), err))

        traced = pathlib.Path(tmp) / "traced"
        traced.mkdir()
        out, err, _ = run(traced, ["--trace"])
        if not TRACE.search(out):
            fail("--trace kept no trace on the terminal:\n" + out[:2000])
    print("quiet_start_test: ok")


if __name__ == "__main__":
    main()
