#!/usr/bin/env python3
"""Every text key the program's code names has an English text in
macos/resources/strings/en.json, once, and not empty.

Keys are the snake_case literals of the program's sources (not its tests). A literal of that
form that is not a text key is a picture of the resources (looked up by name) or one of the
other names listed in NOT_TEXTS below, each with what it is.

    strings_test.py SOURCE_DIR
"""

import json
import pathlib
import re
import sys

SOURCE = pathlib.Path(sys.argv[1])
STRINGS = SOURCE / "macos" / "resources" / "strings" / "en.json"
IMAGES = SOURCE / "macos" / "resources" / "images"

KEY = re.compile(r'"([a-z][a-z0-9]*(?:_[A-Za-z0-9]+)+_?)"')

# snake_case literals that are not text keys.
NOT_TEXTS = {
    "alpha_2": "country file field (resource generator)",
    "common_name": "country file field (resource generator)",
    "cb_recv_msg": "log label of the device SDK's message callback",
    "en_US": "locale name",
    "zh_HK": "locale name",
    "x86_64": "machine architecture",
    "tex_y": "shader uniform",
    "tex_u": "shader uniform",
    "tex_v": "shader uniform",
    "local_country_code": "user defaults key",
    "local_country_name": "user defaults key",
    "login_phoneNum": "user defaults key",
    "login_auth_data": "keychain item",
    "login_status": "user defaults key",
    "login_uac_node": "user defaults key",
    "login_username": "user defaults key",
    "login_username_array": "user defaults key",
    "mac_device": "request field",
    "sd_certificate_enabled": "request field",
    "unauthorized_iccid": "service value",
    "charging_list": "animation name",
    "charging_full_list": "animation name",
    "charging_full_settings": "animation name",
}


def literals():
    found = {}
    for path in sorted((SOURCE / "macos").rglob("*")):
        if path.suffix not in (".cpp", ".h") or "tests" in path.parts:
            continue
        text = path.read_text(errors="replace")
        for match in KEY.finditer(text):
            found.setdefault(match.group(1), path.relative_to(SOURCE))
    return found


def main():
    pairs = json.loads(STRINGS.read_text(), object_pairs_hook=lambda p: p)
    problems = []
    seen = {}
    for key, value in pairs:
        if key in seen:
            problems.append("%s is in en.json twice" % key)
        seen[key] = value
        if not isinstance(value, str) or not value.strip():
            problems.append("%s has no English text" % key)
    images = {p.stem for p in IMAGES.iterdir()}
    for literal, where in sorted(literals().items()):
        if literal in seen or literal in NOT_TEXTS or literal in images:
            continue
        problems.append("%s (used in %s) has no English text in en.json" % (literal, where))
    # The list of non-texts names only what the code still uses.
    used = literals()
    for literal in NOT_TEXTS:
        if literal not in used:
            problems.append("%s is listed as not a text but no longer used" % literal)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        sys.exit(1)
    print("strings_test: %d keys, every one the code names has its text" % len(seen))


main()
