#!/usr/bin/env python3
"""Configures the tree as a machine without Qt would (find_package(Qt6) disabled) in a temporary
folder: the configure succeeds, the libraries below the widgets are all there, no target links Qt
or runs moc, and their graph still points down only."""
import json
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]

with tempfile.TemporaryDirectory() as build:
    configure = subprocess.run(
        ["cmake", "-S", root, "-B", build, "-G", "Ninja", "-DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE"],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
    )
    if configure.returncode != 0:
        sys.exit("configure without Qt failed:\n" + configure.stdout[-4000:])
    if "Qt 6 not found" not in configure.stdout:
        sys.exit("the configure did not say that the widgets are left out")

    with open(os.path.join(build, "target-graph.json")) as f:
        graph = json.load(f)
    targets = graph
    problems = []
    for name, target in targets.items():
        if target.get("qt"):
            problems.append(f"{name} links {target['qt']}")
        if target.get("automoc"):
            problems.append(f"{name} runs moc")
    folders = {t["folder"] for t in targets.values()}
    for needed in [
        "platform/json",
        "platform/http",
        "sdk/p2p",
        "sdk/channel",
        "sdk/media",
        "macos/registry",
        "macos/facade",
        "macos/live",
        "desktop/core",
    ]:
        if needed not in folders:
            problems.append(f"no target of {needed}")
    for widgets in ["platform/ui", "macos/kit", "macos/app", "desktop/ui"]:
        if widgets in folders:
            problems.append(f"{widgets} is built without Qt")
    check = subprocess.run(
        [
            sys.executable,
            os.path.join(root, "scripts", "check-layers"),
            "--root",
            root,
            "--targets",
            os.path.join(build, "target-graph.json"),
        ],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
    )
    if check.returncode != 0:
        problems.append("check-layers: " + check.stdout[-2000:])
    if problems:
        sys.exit("\n".join(problems))
print("configure without Qt: libraries only, no Qt linked, layers point down")
