#!/usr/bin/env python3
"""scripts/demo-desk while another desk demo holds its state folder: it says so and stops at
once, before it builds, starts or resets anything. The running demo is stood in for by a process
holding the state folder's lock, as a running demo does.

    demo_desk_lock_test.py SOURCE_DIR
"""

import fcntl
import os
import pathlib
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(sys.argv[1])


def main():
    with tempfile.TemporaryDirectory(prefix="nimbrel-demo-lock-") as tmp:
        state = pathlib.Path(tmp) / "state"
        state.mkdir()
        env = dict(os.environ, ZQ_DEMO_STATE=str(state), QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        with open(state / "demo.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            second = subprocess.run(
                [str(SOURCE / "scripts" / "demo-desk")],
                env=env,
                stdin=subprocess.DEVNULL,
                capture_output=True,
                text=True,
                timeout=120,
            )
        problems = []
        if second.returncode == 0:
            problems.append("a second desk demo did not stop")
        if "already running" not in second.stderr:
            problems.append("it did not say why")
        if "== building" in second.stdout:
            problems.append("it built before it stopped")
        left = sorted(p.name for p in state.iterdir())
        if left != ["demo.lock"]:
            problems.append("it touched the running demo's state: %s" % left)
        if problems:
            print("; ".join(problems))
            print("--- stdout:\n" + second.stdout + "\n--- stderr:\n" + second.stderr)
            return 1
        print("the second desk demo stopped: " + second.stderr.strip())
        return 0


if __name__ == "__main__":
    sys.exit(main())
