"""What the tests of the real program share: a failure that names the test, and a wait with a
generous bound (the machine is shared and loaded)."""

import sys
import time

LIMIT = 60.0


def checks(name):
    """fail(message) and wait_for(check, what) for the test called `name`."""

    def fail(message):
        print(name + ": " + message, file=sys.stderr)
        sys.exit(1)

    def wait_for(check, what):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            if check():
                return
            time.sleep(0.1)
        fail("timed out waiting until " + what)

    return fail, wait_for
