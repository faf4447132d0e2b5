#!/usr/bin/env python3
"""The layer check on small made-up trees: what it lets through and what it reports."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check-layers")
# The folder of the CMake module that writes the target graph.
CMAKE_MODULES = os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "cmake"
)

TABLE = """\
platform/json:
platform/ui: platform/json
sdk/p2p: public=sdk/p2p/include
sdk/channel: sdk/p2p
macos/net: platform/json
macos/account: macos/net
macos/alerts: macos/account
macos/app: macos/alerts platform/ui
macos/alerts/ui: macos/app macos/alerts
testbed: macos/account macos/app
"""

# A tree where everything points down.
CLEAN = {
    "platform/json/Json.h": "#pragma once\n#include <string>\n",
    "platform/ui/View.h": '#include "platform/json/Json.h"\n',
    "sdk/p2p/include/sdk_p2p.h": "#pragma once\n",
    "sdk/p2p/Session.h": '#include "sdk_p2p.h"\n',
    "sdk/p2p/Session.cpp": '#include "Session.h"\n#include "sdk_p2p_config.h"\n',
    "sdk/channel/Channel.cpp": '#include "sdk_p2p.h"\n',
    "sdk/channel/tests/ChannelTest.cpp": '#include "Session.h"\n',
    "macos/net/Road.h": '#include "platform/json/Json.h"\n',
    "macos/account/Login.cpp": '#include "macos/net/Road.h"\n#include <vector>\n',
    "macos/alerts/Events.h": '#include "macos/account/Login.h"\n',
    "macos/alerts/ui/Pane.cpp": '#include "macos/app/Shell.h"\n#include "macos/alerts/Events.h"\n',
    "macos/app/Shell.h": '#include "../alerts/Events.h"\n#include "platform/ui/View.h"\n',
    "macos/net/tests/RoadTest.cpp": '#include "testbed/cloud/Cloud.h"\n',
    "testbed/cloud/Cloud.h": '#include "macos/app/Shell.h"\n#include "macos/account/Login.h"\n',
}

LIBS = {
    "json": {
        "folder": "platform/json",
        "type": "STATIC_LIBRARY",
        "automoc": False,
        "links": [],
        "qt": [],
    },
    "ui": {
        "folder": "platform/ui",
        "type": "STATIC_LIBRARY",
        "automoc": True,
        "links": ["json"],
        "qt": ["Qt6::Widgets"],
    },
    "p2p": {"folder": "sdk/p2p", "type": "STATIC_LIBRARY", "automoc": False, "links": [], "qt": []},
    "net": {
        "folder": "macos/net",
        "type": "STATIC_LIBRARY",
        "automoc": False,
        "links": ["json"],
        "qt": [],
    },
    "account": {
        "folder": "macos/account",
        "type": "STATIC_LIBRARY",
        "automoc": False,
        "links": ["net"],
        "qt": [],
    },
    "net_tests": {
        "folder": "macos/net/tests",
        "type": "EXECUTABLE",
        "automoc": False,
        "links": ["net", "cloud"],
        "qt": [],
    },
    "cloud": {
        "folder": "testbed/cloud",
        "type": "STATIC_LIBRARY",
        "automoc": False,
        "links": ["account"],
        "qt": [],
    },
}


class CheckLayersTest(unittest.TestCase):
    def run_check(self, files, table=TABLE, targets=None):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "layers.txt"), "w") as f:
                f.write(table)
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            args = [sys.executable, CHECK, "--root", root]
            if targets is not None:
                with open(os.path.join(root, "targets.json"), "w") as f:
                    json.dump(targets, f)
                args += ["--targets", os.path.join(root, "targets.json")]
            done = subprocess.run(args, capture_output=True, text=True, timeout=60)
            return done.returncode, done.stdout

    def test_a_tree_that_points_down_passes(self):
        code, out = self.run_check(CLEAN, targets=LIBS)
        self.assertEqual(code, 0, out)

    def test_includes_against_the_table_name_file_include_and_direction(self):
        cases = [
            # (file, text, words the report must hold)
            (
                "macos/net/Gate.cpp",
                '#include "macos/account/Login.h"\n',
                [
                    "macos/net/Gate.cpp:1",
                    '"macos/account/Login.h"',
                    "macos/net may not include macos/account",
                ],
            ),
            # side by side is not below
            (
                "macos/net/Side.cpp",
                "#include <sdk/p2p/include/sdk_p2p.h>\n",
                ["macos/net may not include sdk/p2p"],
            ),
            # a relative path that climbs into a higher folder
            (
                "macos/account/Up.cpp",
                '\n#include "../app/Shell.h"\n',
                ["macos/account/Up.cpp:2", "macos/account may not include macos/app"],
            ),
            # the longest folder counts: alerts clients sit below the shell, alerts widgets above
            (
                "macos/alerts/Client.cpp",
                '#include "macos/app/Shell.h"\n',
                ["macos/alerts may not include macos/app"],
            ),
            # a line names every folder its code uses: what a named folder sits on in turn is
            # not allowed with it (alerts names account, account names net)
            (
                "macos/alerts/Deep.cpp",
                '#include "macos/net/Road.h"\n',
                [
                    "macos/alerts/Deep.cpp:1",
                    "macos/alerts may not include macos/net",
                    "the line of macos/alerts",
                ],
            ),
            (
                "macos/app/Deep.h",
                '#include "platform/json/Json.h"\n',
                ["macos/app may not include platform/json"],
            ),
            # a bare name found through another library's include folder
            (
                "sdk/channel/Peek.cpp",
                '#include "Session.h"\n',
                ["sdk/p2p/Session.h is internal to sdk/p2p", "sdk/p2p/include/"],
            ),
            # only test code may include the test bed
            (
                "macos/net/Road.cpp",
                '#include "testbed/cloud/Cloud.h"\n',
                ["macos/net may not include testbed"],
            ),
            # a header named through a macro cannot be checked at all
            (
                "macos/account/Hidden.cpp",
                '#define SHELL "macos/app/Shell.h"\n#include SHELL\n',
                ["macos/account/Hidden.cpp:2", "#include SHELL", "through a macro"],
            ),
            # Qt glue is not below the request road
            (
                "macos/net/Show.cpp",
                '#include "platform/ui/View.h"\n',
                ["macos/net may not include platform/ui"],
            ),
            (
                "desktop/core/Api.cpp",
                '#include "macos/net/Road.h"\n',
                ["desktop/core/Api.cpp", "not in"],
            ),
        ]
        for path, text, words in cases:
            with self.subTest(path=path):
                code, out = self.run_check({**CLEAN, path: text})
                self.assertEqual(code, 1, out)
                for word in words:
                    self.assertIn(word, out)
                self.assertEqual(len(out.splitlines()), 1, out)

    def test_every_pair_of_the_table_is_one_some_code_uses(self):
        cases = [
            # (table change, words the report must hold)
            # a pair nothing includes would let the next include through unseen
            (
                (
                    "macos/alerts/ui: macos/app macos/alerts",
                    "macos/alerts/ui: macos/app macos/alerts macos/net",
                ),
                [
                    "docs/layers.txt:9",
                    "unused pair macos/alerts/ui -> macos/net",
                    "no code of macos/alerts/ui includes it",
                ],
            ),
            # a test-only pair that no test includes
            (
                ("macos/account: macos/net", "macos/account: macos/net test:platform/json"),
                [
                    "unused pair macos/account -> test:platform/json",
                    "no test code of macos/account includes it",
                ],
            ),
        ]
        for (old, new), words in cases:
            with self.subTest(new):
                code, out = self.run_check(CLEAN, table=TABLE.replace(old, new))
                self.assertEqual(code, 1, out)
                for word in words:
                    self.assertIn(word, out)
                self.assertEqual(len(out.splitlines()), 1, out)

    def test_a_pair_only_tests_use_must_be_written_test_only(self):
        files = {**CLEAN, "macos/net/tests/JsonTest.cpp": '#include "platform/ui/View.h"\n'}
        table = TABLE.replace("macos/net: platform/json", "macos/net: platform/json platform/ui")
        code, out = self.run_check(files, table=table)
        self.assertEqual(code, 1, out)
        self.assertIn(
            "unused pair macos/net -> platform/ui: only test code of macos/net "
            "includes it; write it test:platform/ui",
            out,
        )
        # written so, its tests may use it and its product code may not
        table = TABLE.replace(
            "macos/net: platform/json", "macos/net: platform/json test:platform/ui"
        )
        code, out = self.run_check(files, table=table)
        self.assertEqual(code, 0, out)
        code, out = self.run_check(
            {**files, "macos/net/Show.cpp": '#include "platform/ui/View.h"\n'}, table=table
        )
        self.assertEqual(code, 1, out)
        self.assertIn("macos/net may not include platform/ui", out)

    def test_units_of_one_folder_include_each_other_one_way(self):
        files = {
            **CLEAN,
            "macos/net/Gate.h": "#pragma once\n",
            "macos/net/Gate.cpp": '#include "Gate.h"\n#include "macos/net/Road.h"\n',
        }
        code, out = self.run_check(files)
        self.assertEqual(code, 0, out)
        # the source of the lower unit includes its caller: a cycle, named with its units
        files["macos/net/Road.cpp"] = '#include "Road.h"\n#include "Gate.h"\n'
        code, out = self.run_check(files)
        self.assertEqual(code, 1, out)
        self.assertIn("macos/net: include cycle between macos/net/Gate, macos/net/Road", out)

    def test_a_table_that_names_a_folder_above_is_refused(self):
        table = TABLE.replace("macos/net: platform/json", "macos/net: macos/account")
        code, out = self.run_check(CLEAN, table=table)
        self.assertEqual(code, 1)
        self.assertIn("macos/net names macos/account, which is not on a line above it", out)

    def test_target_graph_faults(self):
        def changed(**edits):
            libs = json.loads(json.dumps(LIBS))
            for name, (key, value) in edits.items():
                libs[name][key] = value
            return libs

        cases = [
            (
                "cycle",
                changed(net=("links", ["json", "account"])),
                ["cycle", "account -> net -> account"],
            ),
            (
                "upward link",
                changed(json=("links", ["net"])),
                ["target json (platform/json) links net (macos/net)"],
            ),
            # two layers down, through a folder the line names, is not named itself
            (
                "link two layers down",
                changed(account=("links", ["net", "json"])),
                [
                    "target account (macos/account) links json (platform/json): the line of "
                    "macos/account"
                ],
            ),
            (
                "Qt in sdk",
                changed(p2p=("qt", ["Qt6::Core"])),
                ["target p2p (sdk/p2p) links Qt (Qt6::Core)"],
            ),
            (
                "moc in platform",
                changed(json=("automoc", True)),
                ["target json (platform/json) runs moc"],
            ),
            (
                "Qt through a link",
                changed(p2p=("links", ["ui"])),
                ["target p2p (sdk/p2p) links Qt (Qt6::Widgets through ui)"],
            ),
            # a library that compiles a file of a higher folder would carry that folder's code
            # without a link to show it
            (
                "source of another folder",
                changed(net=("sources", ["macos/net/Road.h", "macos/app/Shell.h"])),
                ["target net (macos/net) compiles macos/app/Shell.h, which lies in macos/app"],
            ),
            # test code may compile only the test support of folders below it
            (
                "objects of another folder",
                changed(net=("objects", ["account"])),
                ["target net (macos/net) compiles the objects of account (macos/account)"],
            ),
            (
                "include folder of a higher folder",
                changed(net=("includes", [".", "macos/app"])),
                [
                    "target net (macos/net) puts macos/app on its include path: the line of "
                    "macos/net"
                ],
            ),
            (
                "include folder inside a library with public headers",
                changed(net=("includes", ["sdk/p2p"])),
                ["target net (macos/net) puts sdk/p2p on its include path"],
            ),
            (
                "test compiles a library file",
                changed(
                    net_tests=(
                        "sources",
                        ["macos/net/tests/RoadTest.cpp", "macos/account/Login.cpp"],
                    )
                ),
                ["target net_tests (macos/net) compiles macos/account/Login.cpp"],
            ),
        ]
        for name, libs, words in cases:
            with self.subTest(name):
                code, out = self.run_check(CLEAN, targets=libs)
                self.assertEqual(code, 1, out)
                for word in words:
                    self.assertIn(word, out)

    def test_test_code_may_reach_further_down_than_its_line_names(self):
        # Test code keeps the wider rule: every folder its folder reaches through the table.
        files = {
            **CLEAN,
            "macos/alerts/tests/DeepTest.cpp": '#include "macos/net/Road.h"\n'
            '#include "platform/json/Json.h"\n',
        }
        libs = json.loads(json.dumps(LIBS))
        libs["alerts_tests"] = {
            "folder": "macos/alerts/tests",
            "type": "EXECUTABLE",
            "automoc": False,
            "links": ["net", "json", "cloud"],
            "qt": [],
        }
        code, out = self.run_check(files, targets=libs)
        self.assertEqual(code, 0, out)
        # but not sideways or up
        files["macos/alerts/tests/UpTest.cpp"] = '#include "macos/app/Shell.h"\n'
        code, out = self.run_check(files, targets=libs)
        self.assertEqual(code, 1, out)
        self.assertIn("macos/alerts may not include macos/app", out)

    def test_test_code_may_compile_test_support_of_folders_below(self):
        libs = json.loads(json.dumps(LIBS))
        libs["net_tests"]["sources"] = [
            "macos/net/tests/RoadTest.cpp",
            "platform/json/tests/JsonSupport.cpp",
            "testbed/cloud/Cloud.cpp",
        ]
        code, out = self.run_check(CLEAN, targets=libs)
        self.assertEqual(code, 0, out)


@unittest.skipUnless(shutil.which("cmake"), "cmake is not installed")
class TargetGraphTest(unittest.TestCase):
    """The graph cmake/ZqLayers.cmake writes at configure time, checked on a made-up project."""

    TABLE = "macos/net:\nmacos/account: macos/net\n"

    def configure(self, net_lists, account_objects=False):
        with tempfile.TemporaryDirectory() as root:
            files = {
                "CMakeLists.txt": "cmake_minimum_required(VERSION 3.25)\nproject(made_up NONE)\n"
                f'list(APPEND CMAKE_MODULE_PATH "{CMAKE_MODULES}")\n'
                "include(ZqLayers)\n"
                "add_subdirectory(macos/net)\nadd_subdirectory(macos/account)\n",
                "macos/account/CMakeLists.txt": (
                    "add_library(account OBJECT Login.c)\n"
                    if account_objects
                    else "add_library(account INTERFACE)\n"
                    "target_link_libraries(account INTERFACE net)\n"
                ),
                "macos/account/Login.c": '#include "macos/net/Road.h"\n',
                "macos/net/CMakeLists.txt": net_lists,
                "macos/net/Road.h": "#pragma once\n",
                "macos/account/Login.h": '#include "macos/net/Road.h"\n',
                "docs/layers.txt": self.TABLE,
            }
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            build = os.path.join(root, "build")
            done = subprocess.run(
                ["cmake", "-S", root, "-B", build, "-DZQ_PYTHON3=python3"],
                capture_output=True,
                text=True,
                timeout=120,
            )
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            graph = os.path.join(build, "target-graph.json")
            done = subprocess.run(
                [sys.executable, CHECK, "--root", root, "--targets", graph],
                capture_output=True,
                text=True,
                timeout=60,
            )
            return done.returncode, done.stdout

    def test_links_inside_generator_expressions_count(self):
        cases = [
            "$<BUILD_INTERFACE:account>",
            "$<$<CONFIG:Debug>:account>",
            "$<LINK_ONLY:account>",
        ]
        for link in cases:
            with self.subTest(link):
                code, out = self.configure(
                    "add_library(net INTERFACE)\n" f"target_link_libraries(net INTERFACE {link})\n"
                )
                self.assertEqual(code, 1, out)
                self.assertIn("the target graph has a cycle", out)
                self.assertIn("target net (macos/net) links account (macos/account)", out)

    def test_sources_and_include_folders_hidden_in_cmake_count(self):
        cases = [
            # (net's lists, words the report must hold)
            (
                "add_library(net OBJECT Road.h $<TARGET_OBJECTS:account>)\n",
                ["target net (macos/net) compiles the objects of account (macos/account)"],
            ),
            (
                "add_library(net INTERFACE Road.h $<$<CONFIG:Debug>:../account/Login.h>)\n",
                ["target net (macos/net) compiles macos/account/Login.h"],
            ),
            (
                "add_library(net INTERFACE Road.h)\n"
                "target_include_directories(net INTERFACE ${CMAKE_SOURCE_DIR}/macos/account)\n",
                ["target net (macos/net) puts macos/account on its include path"],
            ),
            (
                "add_library(net INTERFACE Road.h)\n"
                "target_include_directories(net INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/macos/account>)\n",
                ["target net (macos/net) puts macos/account on its include path"],
            ),
        ]
        for lists, words in cases:
            with self.subTest(lists):
                code, out = self.configure(lists, account_objects=True)
                self.assertEqual(code, 1, out)
                for word in words:
                    self.assertIn(word, out)
        code, out = self.configure(
            "add_library(net INTERFACE Road.h)\n"
            "target_include_directories(net INTERFACE ${CMAKE_SOURCE_DIR})\n"
        )
        self.assertEqual(code, 0, out)

    def test_plain_links_and_own_sources_pass_and_a_source_of_another_folder_does_not(self):
        code, out = self.configure("add_library(net INTERFACE Road.h)\n")
        self.assertEqual(code, 0, out)
        code, out = self.configure("add_library(net INTERFACE Road.h ../account/Login.h)\n")
        self.assertEqual(code, 1, out)
        self.assertIn(
            "target net (macos/net) compiles macos/account/Login.h, which lies in " "macos/account",
            out,
        )


if __name__ == "__main__":
    unittest.main()
