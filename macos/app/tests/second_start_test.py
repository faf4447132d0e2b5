#!/usr/bin/env python3
"""A second start of the program, as a user meets it (the real program on the offscreen
platform, with a private home and temporary folder):

- the first copy listens in its session's runtime folder (XDG_RUNTIME_DIR), not in the
  machine-wide temporary folder;
- a second copy in the same session says why it stops, and stops with a status other than 0;
- a copy in another session (another runtime folder) of the same user starts as a first copy.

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
    return subprocess.Popen([PROGRAM], env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        session, other, temporary = root / "run-a", root / "run-b", root / "tmp"
        for folder in (session, other, temporary):
            folder.mkdir(mode=0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(session),
                   TMPDIR=str(temporary))
        running = []
        try:
            first_log = open(root / "first.log", "w+")
            running.append(start(env, first_log))
            wait_for(lambda: sockets(session) or running[0].poll() is not None,
                     "the first copy listens in its session's runtime folder")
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
            wait_for(lambda: sockets(other) or running[-1].poll() is not None,
                     "a copy in another session listens in its own runtime folder")
            if running[-1].poll() is not None:
                other_log.seek(0)
                fail("the copy in another session stopped (%d): %r"
                     % (running[-1].returncode, other_log.read()))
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
