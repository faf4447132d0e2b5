#!/usr/bin/python3
"""scripts/sanitizer-reports against real sanitizer reports and what ctest itself prints.

A small CTest project builds one C program with AddressSanitizer and UndefinedBehaviorSanitizer
and one with ThreadSanitizer; each case makes a real finding on its first try only (a flag file
in the build folder) and passes on its second, as a one-off report does under
`--repeat until-pass:2`. The project runs twice: once with the sanitizers printing to the test's
output (the checker reads ctest's log) and once with their reports written to a folder
(`log_path`, as scripts/test sets it; GCC's UndefinedBehaviorSanitizer beside AddressSanitizer
keeps printing to the output, which is still read). A failure without a report, LeakSanitizer's
tracer crash at exit and its table of the suppressions it used are not findings; a report of a
child process whose status the test ignores is one, seen only in the folder.

Usage: sanitizer_reports_test.py <source dir> [C compiler]
"""

import os
import subprocess
import sys
import tempfile

PROGRAM = r"""
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* 1 on the first run with this flag file, 0 afterwards. */
static int first(const char *flag) {
  FILE *f = fopen(flag, "r");
  if (f) {
    fclose(f);
    return 0;
  }
  f = fopen(flag, "w");
  fclose(f);
  return 1;
}

static int shared;
static void *bump(void *arg) {
  shared++;
  return arg;
}

int main(int argc, char **argv) {
  if (argc < 3 || !first(argv[2]))
    return 0;
  if (!strcmp(argv[1], "use-after-free")) {
    char *p = malloc(8);
    free(p);
    return p[0];
  }
  if (!strcmp(argv[1], "overflow")) {
    volatile int big = INT_MAX;
    return big + argc;
  }
  if (!strcmp(argv[1], "leak")) {
    char *volatile p = malloc(64);
    p = 0;
    return 0;
  }
  if (!strcmp(argv[1], "race")) {
    pthread_t t;
    pthread_create(&t, 0, bump, 0);
    shared++;
    pthread_join(t, 0);
    return 0;
  }
  return 1; /* "fail": a failure without any report */
}
"""

TRACER_CRASH = (
    "Tracer caught signal 11: addr=0x0 pc=0x7f3a5c0b1d2e sp=0x7f3a4bffec10\n"
    "==4242==LeakSanitizer has encountered a fatal error.\n"
    "==4242==HINT: For debugging, try setting environment variable "
    "LSAN_OPTIONS=verbosity=1:log_threads=1\n"
)

# LeakSanitizer's table of the suppressions it used, printed at exit whenever one matched.
SUPPRESSIONS_USED = (
    "-----------------------------------------------------\n"
    "Suppressions used:\n"
    "  count      bytes template\n"
    "      2        288 libfontconfig.so\n"
    "-----------------------------------------------------\n\n"
)

# name: (program, its arguments); each case's flag file is named after it.
CASES = {
    "UseAfterFreeOnce": ("asan_prog", "use-after-free"),
    "OverflowOnce": ("asan_prog", "overflow"),
    "LeakOnce": ("asan_prog", "leak"),
    "RaceOnce": ("tsan_prog", "race"),
    "FailsOnceWithoutReport": ("asan_prog", "fail"),
}
# What each real report says, in the checker's output.
SAYS = {
    "UseAfterFreeOnce": "ERROR: AddressSanitizer: heap-use-after-free",
    "OverflowOnce": "runtime error: signed integer overflow",
    "LeakOnce": "ERROR: LeakSanitizer: detected memory leaks",
    "RaceOnce": "WARNING: ThreadSanitizer: data race",
}


def project(top, compiler):
    with open(os.path.join(top, "prog.c"), "w") as f:
        f.write(PROGRAM)
    with open(os.path.join(top, "CMakeLists.txt"), "w") as f:
        f.write(
            "cmake_minimum_required(VERSION 3.25)\nproject(reports C)\nenable_testing()\n"
            "find_package(Threads REQUIRED)\n"
            "add_executable(asan_prog prog.c)\n"
            "target_compile_options(asan_prog PRIVATE -O0 -g -fsanitize=address,undefined "
            "-fno-sanitize-recover=undefined)\n"
            "target_link_options(asan_prog PRIVATE -fsanitize=address,undefined)\n"
            "add_executable(tsan_prog prog.c)\n"
            "target_compile_options(tsan_prog PRIVATE -O1 -g -fsanitize=thread)\n"
            "target_link_options(tsan_prog PRIVATE -fsanitize=thread)\n"
            "target_link_libraries(tsan_prog PRIVATE Threads::Threads)\n"
        )
        for name, (program, what) in CASES.items():
            f.write("add_test(NAME %s COMMAND %s %s %s.flag)\n" % (name, program, what, name))
        # A child's report whose status the test ignores: the test passes on its first try.
        f.write(
            "add_test(NAME IgnoresItsChild COMMAND sh -c "
            "[[./asan_prog use-after-free child.flag || true]])\n"
        )
        # LeakSanitizer's own crash at exit, once.
        f.write(
            "add_test(NAME TracerCrashOnce COMMAND sh -c [[if [ -e tracer.flag ]; then exit 0; "
            "fi; touch tracer.flag; printf '%s' >&2; exit 1]])\n" % TRACER_CRASH
        )
    build = os.path.join(top, "build")
    args = ["cmake", "-S", top, "-B", build]
    if compiler:
        args.append("-DCMAKE_C_COMPILER=" + compiler)
    subprocess.run(args, check=True, capture_output=True)
    subprocess.run(["cmake", "--build", build], check=True, capture_output=True)
    return build


def run(build, folder):
    """Runs every case from a clean start; returns the checker's (status, output)."""
    for name in os.listdir(build):
        if name.endswith(".flag"):
            os.remove(os.path.join(build, name))
    to = ""
    if folder:
        to = ":log_path=%s/report:log_exe_name=1" % folder
        with open(os.path.join(folder, "report.tracer.4242"), "w") as f:
            f.write(TRACER_CRASH)
        with open(os.path.join(folder, "report.suppressed.4243"), "w") as f:
            f.write(SUPPRESSIONS_USED)
    env = dict(
        os.environ,
        ASAN_OPTIONS="detect_leaks=1" + to,
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1",
        TSAN_OPTIONS="halt_on_error=1" + to.replace(":", " "),
    )
    ctest = subprocess.run(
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
        env=env,
    )
    log = os.path.join(build, "tests.log")
    with open(log, "w") as f:
        f.write(ctest.stdout)
    args = [log]
    if folder:
        args = ["--folder", folder] + args
    checker = subprocess.run(
        [os.path.join(SOURCE, "scripts", "sanitizer-reports")] + args,
        capture_output=True,
        text=True,
        timeout=60,
    )
    return ctest.stdout, checker.returncode, checker.stdout


def check(mode, ctest, status, output, expected_reports, failures):
    def fail(what):
        failures.append(
            "%s: %s\nchecker printed:\n%s\nctest printed:\n%s" % (mode, what, output, ctest)
        )

    if status != 1:
        fail("exit status %d, not 1" % status)
    for name, says in SAYS.items():
        if says not in output:
            fail("%s's report is not printed" % name)
    reports = output.count("== sanitizer report ") + output.count("with a sanitizer report")
    if reports != expected_reports:
        fail("%d reports counted instead of %d" % (reports, expected_reports))
    for name in ("FailsOnceWithoutReport", "TracerCrashOnce"):
        if name + " failed once with a sanitizer report" in output:
            fail("%s is counted as a report" % name)


SOURCE = None
# Where a failure's whole story goes (the test's working folder, in the build tree).
OUTPUTS = os.path.join(os.getcwd(), "sanitizer_reports_test.out")


def main():
    global SOURCE
    SOURCE = sys.argv[1]
    compiler = sys.argv[2] if len(sys.argv) > 2 else None
    failures = []
    with tempfile.TemporaryDirectory() as top:
        build = project(top, compiler)

        # The reports in the test's output: the four cases that failed once with one.
        ctest, status, output = run(build, None)
        check("log", ctest, status, output, 4, failures)

        # The reports in a folder (the overflow's still in the log): those four and the ignored
        # child's; the tracer crash is named but not counted, the table of suppressions neither.
        folder = os.path.join(top, "reports")
        os.mkdir(folder)
        ctest, status, output = run(build, folder)
        check("folder", ctest, status, output, 5, failures)
        if "LeakSanitizer's tracer crashed at exit (not a finding)" not in output:
            failures.append("folder: the tracer crash is not named:\n" + output)
        if "report.suppressed" in output:
            failures.append("folder: the table of suppressions is taken for a report:\n" + output)

        # Nothing to find: a clean log and an empty folder.
        empty = os.path.join(top, "empty")
        os.mkdir(empty)
        with open(os.path.join(top, "clean.log"), "w") as f:
            f.write(
                "    Start 1: A\n1/1 Test #1: A ....   Passed    0.01 sec\n\n"
                "100% tests passed, 0 tests failed out of 1\n"
            )
        clean = subprocess.run(
            [
                os.path.join(SOURCE, "scripts", "sanitizer-reports"),
                "--folder",
                empty,
                os.path.join(top, "clean.log"),
            ],
            capture_output=True,
            text=True,
        )
        if clean.returncode != 0 or clean.stdout:
            failures.append(
                "nothing to find: status %d, printed %r" % (clean.returncode, clean.stdout)
            )
    if failures:
        # The outputs go to a file, not to this test's own output: scripts/test reads the output
        # of a test that failed once for sanitizer reports, and these are real ones.
        with open(OUTPUTS, "w") as f:
            f.write("\n\n".join(failures) + "\n")
        print(
            "FAIL: %d check(s) failed; what the checker and ctest printed is in %s"
            % (len(failures), OUTPUTS)
        )
        for failure in failures:
            print("FAIL:", failure.splitlines()[0])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
