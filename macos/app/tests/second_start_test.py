#!/usr/bin/env python3
"""A second start of the program, as a user meets it (the real program on the offscreen
platform, with a private home and temporary folder):

- the first copy listens in its session's runtime folder (XDG_RUNTIME_DIR), not in the
  machine-wide temporary folder;
- a second copy in the same session says why it stops, and stops with a status other than 0;
- a copy in another session (another runtime folder) of the same user starts as a first copy;
- without XDG_RUNTIME_DIR, a copy listens in a folder of its session alone (named after the user
  and the display, in the temporary folder, mode 0700, this user's): a second copy on the same
  display stops, a copy on another display starts as a first copy, and a folder of that name
  that others may enter is not used (the copy runs, listening nowhere).

    second_start_test.py PROGRAM
"""

import os
import pathlib
import subprocess
import sys
import tempfile

from program_checks import LIMIT, checks

PROGRAM = sys.argv[1]


fail, wait_for = checks("second_start_test")


def sockets(folder):
    return [p for p in pathlib.Path(folder).iterdir() if p.is_socket()]


def start(env, log):
    # Output goes to a file: nothing reads a pipe here, and a full one would block the program.
    return subprocess.Popen(
        [PROGRAM], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT
    )


def main():
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        session, other, temporary = root / "run-a", root / "run-b", root / "tmp"
        for folder in (session, other, temporary):
            folder.mkdir(mode=0o700)
        env = dict(
            os.environ,
            QT_QPA_PLATFORM="offscreen",
            XDG_RUNTIME_DIR=str(session),
            TMPDIR=str(temporary),
        )
        running = []
        try:
            first_log = open(root / "first.log", "w+")
            running.append(start(env, first_log))
            wait_for(
                lambda: sockets(session) or running[0].poll() is not None,
                "the first copy listens in its session's runtime folder",
            )
            if running[0].poll() is not None:
                fail("the first copy ended with %d" % running[0].returncode)
            if sockets(temporary):
                fail("a socket in the temporary folder: %s" % sockets(temporary))

            second_log = open(root / "second.log", "w+")
            second = start(env, second_log)
            try:
                status = second.wait(LIMIT)
            except subprocess.TimeoutExpired:
                running.append(second)
                fail("the second copy in the same session did not stop")
            second_log.seek(0)
            said = second_log.read()
            if status == 0:
                fail("the second copy stopped with status 0; it said: %r" % said)
            if "already runs" not in said:
                fail("the second copy did not say why it stops; it said: %r" % said)
            if running[0].poll() is not None:
                fail("the first copy ended when the second started")

            other_log = open(root / "other.log", "w+")
            running.append(start(dict(env, XDG_RUNTIME_DIR=str(other)), other_log))
            wait_for(
                lambda: sockets(other) or running[-1].poll() is not None,
                "a copy in another session listens in its own runtime folder",
            )
            if running[-1].poll() is not None:
                other_log.seek(0)
                fail(
                    "the copy in another session stopped (%d): %r"
                    % (running[-1].returncode, other_log.read())
                )

            # No runtime folder: a folder of this session alone.
            bare = {k: v for k, v in env.items() if k not in ("XDG_RUNTIME_DIR", "WAYLAND_DISPLAY")}
            own = temporary / ("zqcamera-%d-_91" % os.getuid())
            alone_log = open(root / "alone.log", "w+")
            running.append(start(dict(bare, DISPLAY=":91"), alone_log))
            wait_for(
                lambda: (own.is_dir() and sockets(own)) or running[-1].poll() is not None,
                "a copy without a runtime folder listens in its session's own folder",
            )
            if running[-1].poll() is not None:
                fail("the copy without a runtime folder ended with %d" % running[-1].returncode)
            mode = own.stat().st_mode & 0o777
            if mode != 0o700 or own.stat().st_uid != os.getuid():
                fail("the session's own folder has mode %o, owner %d" % (mode, own.stat().st_uid))
            again = start(dict(bare, DISPLAY=":91"), open(root / "again.log", "w+"))
            try:
                if again.wait(LIMIT) == 0:
                    fail("a second copy on the same display stopped with status 0")
            except subprocess.TimeoutExpired:
                running.append(again)
                fail("a second copy on the same display did not stop")
            elsewhere_log = open(root / "elsewhere.log", "w+")
            running.append(start(dict(bare, DISPLAY=":92"), elsewhere_log))
            beside = temporary / ("zqcamera-%d-_92" % os.getuid())
            wait_for(
                lambda: (beside.is_dir() and sockets(beside)) or running[-1].poll() is not None,
                "a copy on another display listens in its own folder",
            )
            if running[-1].poll() is not None:
                fail("the copy on another display stopped (%d)" % running[-1].returncode)

            # A folder of that name that others may enter is no session's own.
            shared = temporary / ("zqcamera-%d-_93" % os.getuid())
            shared.mkdir(mode=0o755)
            shared.chmod(0o755)
            shared_log = open(root / "shared.log", "w+")
            running.append(start(dict(bare, DISPLAY=":93"), shared_log))
            wait_for(
                lambda: "not a private folder" in open(root / "shared.log").read()
                or running[-1].poll() is not None,
                "a copy refuses a folder others may enter",
            )
            if running[-1].poll() is not None:
                fail("the copy beside a shared folder ended with %d" % running[-1].returncode)
            if sockets(shared):
                fail("a socket in a folder others may enter: %s" % sockets(shared))
            if sockets(temporary):
                fail("a socket in the temporary folder: %s" % sockets(temporary))
        finally:
            for process in running:
                if process.poll() is None:
                    process.terminate()
                    try:
                        process.wait(30)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()
    print("second_start_test: ok")


main()
