"""The world's Python tests report alike: check() stops at the first failure with the count so
far, done() prints the closing "N passed, 0 failed" line that test runners read."""

import sys

_passed = 0


def check(condition, message):
    global _passed
    if not condition:
        print("FAILED: " + message, flush=True)
        print("%d passed, 1 failed" % _passed, flush=True)
        sys.exit(1)
    _passed += 1


def done():
    print("%d passed, 0 failed" % _passed, flush=True)
    return 0
