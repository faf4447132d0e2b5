#!/usr/bin/python3
"""scripts/retried-tests against what ctest itself prints: a small CTest project with a test that
fails once and then passes, one that fails both tries, one that times out once, one that is
skipped and one that passes, run with --repeat until-pass:2. Only the two that needed their
second try are listed, with how their first try ended.

Usage: retried_tests_test.py <source dir>
"""

import os
import subprocess
import sys
import tempfile

# name: shell command; a flag file in the build folder makes the second try differ.
CASES = {
    "FailsOnce": "if [ -e once ]; then exit 0; fi; touch once; exit 1",
    "TimesOutOnce": "if [ -e slow ]; then exit 0; fi; touch slow; sleep 30",
    "FailsTwice": "exit 1",
    "Skipped": "exit 77",
    "Passes": "exit 0",
}
EXPECTED = {("tests", "FailsOnce", "Failed"), ("tests", "TimesOutOnce", "Timeout")}


def main():
    source = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as top:
        with open(os.path.join(top, "CMakeLists.txt"), "w") as f:
            f.write(
                "cmake_minimum_required(VERSION 3.25)\nproject(retried NONE)\nenable_testing()\n"
            )
            for name, command in CASES.items():
                f.write("add_test(NAME %s COMMAND sh -c [[%s]])\n" % (name, command))
            f.write("set_tests_properties(Skipped PROPERTIES SKIP_RETURN_CODE 77)\n")
            f.write("set_tests_properties(TimesOutOnce PROPERTIES TIMEOUT 3)\n")
        build = os.path.join(top, "build")
        subprocess.run(["cmake", "-S", top, "-B", build], check=True, capture_output=True)
        run = subprocess.run(
            [
                "ctest",
                "--test-dir",
                build,
                "-j",
                "4",
                "--repeat",
                "until-pass:2",
                "--output-on-failure",
            ],
            capture_output=True,
            text=True,
            timeout=120,
        )
        log = os.path.join(top, "tests.log")
        with open(log, "w") as f:
            f.write(run.stdout)
        listed = subprocess.run(
            [os.path.join(source, "scripts", "retried-tests"), log],
            capture_output=True,
            text=True,
            check=True,
        ).stdout
        seen = {tuple(line.split("\t")) for line in listed.splitlines()}
        if seen != EXPECTED:
            failures.append(
                "listed %r instead of %r; ctest printed:\n%s"
                % (sorted(seen), sorted(EXPECTED), run.stdout)
            )
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
