#!/usr/bin/python3
"""The world leaves nothing behind: started with a COMMAND that never ends, then ended by a
signal (SIGTERM, then SIGINT as a terminal's Ctrl+C), it stops within seconds, and no process
of it (fake cloud, rendezvous servers, cameras, the command) is left; it ends with the command's
status when the command ends by itself.

    world_teardown_test.py CERTS_DIR

Prints "N passed, 0 failed" at the end; exits 1 on the first failure, 77 where no private
network can be made.
"""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from checks import check, done  # noqa: E402

WORLD = HERE.parent / "world.py"
CERTS = sys.argv[1]


def processes_naming(text):
    """Process ids whose command line holds `text`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if text.encode() in f.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


def start(state, command):
    world = subprocess.Popen(
        ["/usr/bin/python3", str(WORLD), "--certs", CERTS, "--state", state, "--"] + command,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        text=True,
    )
    line = world.stdout.readline()
    if world.poll() == 77 or (not line and world.wait(30) == 77):
        print("no private network here; skipped")
        sys.exit(77)
    check(line.startswith("WORLD "), "the world did not come up: %r" % line)
    return world


def main():
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="zq-world-teardown-"))
    try:
        for number in (signal.SIGTERM, signal.SIGINT):
            state = str(tmp / ("state-%d" % number))
            world = start(state, ["sleep", "600"])
            # The cameras and servers run: their command lines name the state folder.
            check(len(processes_naming(state)) >= 4, "the world's processes are not running")
            begun = time.monotonic()
            world.send_signal(number)
            try:
                world.wait(20)
            except subprocess.TimeoutExpired:
                world.kill()
                check(False, "signal %d did not end the world" % number)
            world.stdout.close()
            check(time.monotonic() - begun < 20, "slow to stop")
            deadline = time.monotonic() + 5
            while processes_naming(state) and time.monotonic() < deadline:
                time.sleep(0.1)
            check(
                processes_naming(state) == [],
                "left running after signal %d: %s" % (number, processes_naming(state)),
            )

        # A command that ends: its status is the world's, and nothing is left.
        state = str(tmp / "state-ends")
        world = start(state, ["sh", "-c", "exit 3"])
        check(world.wait(30) == 3, "the world did not end with the command's status")
        world.stdout.close()
        check(processes_naming(state) == [], "left running: %s" % processes_naming(state))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return done()


if __name__ == "__main__":
    sys.exit(main())
