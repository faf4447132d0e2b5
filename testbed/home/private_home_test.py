#!/usr/bin/python3
"""scripts/private-home against a stand-in for a user's home: the command inside gets a home,
XDG folders and a working keyring of its own, and the user's files are left exactly as they were.

Usage: private_home_test.py <source dir>
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import time


def processes_with_home(home):
    """The processes still running with home as their HOME."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("HOME=" + home).encode() in env:
            found.append(int(pid))
    return found


def snapshot(root):
    """Every path below root with its kind, mode, size, modification time and content digest."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            digest = ""
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            seen[os.path.relpath(path, root)] = (st.st_mode, st.st_size, st.st_mtime_ns, digest)
    return seen


INSIDE = r'''
set -eu
echo "HOME=$HOME"
for v in XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR; do
  eval "echo $v=\${$v}"
done
echo "DOCUMENTS=$(xdg-user-dir DOCUMENTS)"
printf 'zq-secret' | secret-tool store --label='zq private home test' zq-test private-home
echo "SECRET=$(secret-tool lookup zq-test private-home)"
ls "$XDG_DATA_HOME/keyrings/" | sed 's/^/KEYRING=/'
echo x > "$HOME/Documents/written-by-test"
echo x > "$XDG_CONFIG_HOME/written-by-test"
echo x > "$XDG_CACHE_HOME/written-by-test"
'''


def main():
    source = sys.argv[1]
    runner = os.path.join(source, "scripts", "private-home")
    failures = []
    with tempfile.TemporaryDirectory() as user:
        # The user's own home: a login keyring, documents, settings and caches.
        for sub in (".local/share/keyrings", "Documents", ".config/ZQCameraDemo", ".cache", "run"):
            os.makedirs(os.path.join(user, sub))
        os.chmod(os.path.join(user, "run"), 0o700)
        with open(os.path.join(user, ".local/share/keyrings/login.keyring"), "wb") as f:
            f.write(b"GnomeKeyring\n\r\0\n" + os.urandom(64))
        with open(os.path.join(user, "Documents/notes.txt"), "w") as f:
            f.write("mine\n")
        with open(os.path.join(user, ".config/ZQCameraDemo/defaults.json"), "w") as f:
            f.write("{}\n")
        before = snapshot(user)

        env = dict(os.environ, HOME=user, XDG_CONFIG_HOME=user + "/.config",
                   XDG_DATA_HOME=user + "/.local/share", XDG_CACHE_HOME=user + "/.cache",
                   XDG_STATE_HOME=user + "/.local/state", XDG_RUNTIME_DIR=user + "/run",
                   GNOME_KEYRING_CONTROL=user + "/run/keyring")
        run = subprocess.run([runner, "bash", "-c", INSIDE], env=env, capture_output=True,
                             text=True, timeout=120)
        seen = dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)
        if run.returncode != 0:
            failures.append("exit %d: %s" % (run.returncode, run.stderr))
        home = seen.get("HOME", "")
        if not home or home == user or home.startswith(user + "/"):
            failures.append("the command's HOME is not a home of its own: %r" % home)
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                    "XDG_RUNTIME_DIR", "DOCUMENTS"):
            if not home or not seen.get(key, "").startswith(home + "/"):
                failures.append("%s outside the private home: %r" % (key, seen.get(key)))
        if seen.get("SECRET") != "zq-secret":
            failures.append("the private keyring did not keep a secret: %r" % seen.get("SECRET"))
        if seen.get("KEYRING") is None:
            failures.append("no keyring file inside the private home")
        if home and os.path.exists(home):
            failures.append("the private home was left behind: " + home)
        # Nothing it started keeps running (the keyring daemon outlives its D-Bus session).
        deadline = time.monotonic() + 10
        while home and processes_with_home(home) and time.monotonic() < deadline:
            time.sleep(0.1)
        if home and processes_with_home(home):
            failures.append("processes left running: %r" % processes_with_home(home))
        after = snapshot(user)
        if after != before:
            changed = sorted(set(before.items()) ^ set(after.items()))
            failures.append("the user's home changed: %r" % changed)

    # The command's status is passed on.
    status = subprocess.run([runner, "sh", "-c", "exit 3"], capture_output=True).returncode
    if status != 3:
        failures.append("status %d instead of 3" % status)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
