#!/usr/bin/env python3
"""The README check on a small made-up tree: what it lets through and what it reports."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check-readmes")

TABLE = """\
platform/json:
macos/net: platform/json
macos/extra: platform/json
macos/app: macos/net platform/json test:macos/extra
macos/home: macos/app
macos/app/main.cpp: macos/app macos/home
"""

README = "# {folder}\n\nWhat lives here.\n\nSits on: {sits}\n\nStart reading: {start}\n"

FILES = {
    "platform/json/Json.h": "",
    "platform/json/README.md": README.format(
        folder="platform/json", sits="nothing of the tree.", start="`Json.h`."
    ),
    "macos/net/Road.h": "",
    "macos/net/README.md": README.format(
        folder="macos/net", sits="`platform/json`. Beside " "`macos/extra`.", start="`Road.h`."
    ),
    "macos/app/Shell.h": "",
    "macos/app/main.cpp": "",
    "macos/app/README.md": README.format(
        folder="macos/app",
        sits="`platform/json`, `macos/net`; `main.cpp` also on `macos/home`.",
        start="`main.cpp`, then `Shell.h`.",
    ),
    "macos/home/Home.h": "",
    "macos/home/README.md": README.format(
        folder="macos/home", sits="`macos/app`.", start="`Home.h`."
    ),
    "macos/extra/Extra.h": "",
    "macos/extra/README.md": README.format(
        folder="macos/extra", sits="`platform/json`.", start="`Extra.h`."
    ),
    "macos/net/tools/README.md": "# tools\n\nStart reading: `make.sh`.\n",
    "macos/net/tools/make.sh": "",
}


class CheckReadmesTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "layers.txt"), "w") as f:
                f.write(TABLE)
            for path, text in files.items():
                if text is None:
                    continue
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            done = subprocess.run(
                [sys.executable, CHECK, "--root", root], capture_output=True, text=True, timeout=60
            )
            return done.returncode, done.stdout

    def test_readmes_that_say_what_the_table_and_the_files_hold_pass(self):
        code, out = self.run_check(FILES)
        self.assertEqual(code, 0, out)

    def test_wrong_lines_are_reported(self):
        def readme(folder, sits, start):
            return {f"{folder}/README.md": README.format(folder=folder, sits=sits, start=start)}

        cases = [
            # (changed files, words the report must hold)
            (
                readme("macos/app", "`macos/net`; `main.cpp` also on `macos/home`.", "`main.cpp`."),
                ["macos/app/README.md: 'Sits on:' leaves out platform/json"],
            ),
            (
                readme("macos/home", "`macos/app` and `macos/net`.", "`Home.h`."),
                ["macos/home/README.md: 'Sits on:' names macos/net, which the line of macos/home"],
            ),
            # the main.cpp line is told with its folder's
            (
                readme("macos/app", "`platform/json`, `macos/net`.", "`main.cpp`."),
                ["'Sits on:' leaves out macos/home"],
            ),
            (
                readme("platform/json", "the standard library.", "`Json.h`."),
                ["platform/json/README.md: 'Sits on:' names no folder; its line is empty"],
            ),
            (
                readme("macos/net", "`platform/json`.", "`Gone.h`, then `Road.h`."),
                [
                    "macos/net/README.md: 'Start reading:' names Gone.h, which is no file of macos/net/"
                ],
            ),
            (
                {"macos/net/tools/README.md": "# tools\n\nStart reading: `build.sh`.\n"},
                ["macos/net/tools/README.md: 'Start reading:' names build.sh"],
            ),
            (
                {"macos/extra/README.md": "# extra\n\nWhat lives here.\n"},
                [
                    "macos/extra/README.md: no 'Sits on:' paragraph",
                    "macos/extra/README.md: no 'Start reading:' paragraph",
                ],
            ),
            ({"macos/home/README.md": None}, ["macos/home: no README.md"]),
        ]
        for changed, words in cases:
            with self.subTest(changed):
                files = {**FILES, **changed}
                code, out = self.run_check(files)
                self.assertEqual(code, 1, out)
                for word in words:
                    self.assertIn(word, out)
                self.assertEqual(len(out.splitlines()), len(words), out)

    def test_a_test_only_pair_may_be_named(self):
        files = {
            **FILES,
            "macos/app/README.md": README.format(
                folder="macos/app",
                sits="`platform/json`, `macos/net`; `main.cpp` also on "
                "`macos/home`; its tests also on `macos/extra`.",
                start="`Shell.h`.",
            ),
        }
        code, out = self.run_check(files)
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
