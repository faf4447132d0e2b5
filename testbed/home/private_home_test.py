#!/usr/bin/python3
"""The homes of their own that tests and demos run in, against a stand-in for a user's home.

  private-home  scripts/private-home: the command inside gets a home, XDG folders and a working
                keyring of its own, and the user's files are left exactly as they were.
  keyring       scripts/keyring-session: the command runs only once the keyring daemon started
                for it answers with its default collection unlocked; a daemon that does not get
                there stops the run with status 70 and says why; the bus starts no second daemon.
  demo-desk     scripts/demo-desk (its scripted plugin, with a stand-in for the client): the
                client's home, settings, keyring and runtime folder (mode 0700) are in the demo's
                state, a password it keeps is there on the next run, and the user's home is left
                exactly as it was.

Usage: private_home_test.py <source dir> [private-home|keyring|demo-desk]
"""

import hashlib
import os
import shutil
import socket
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


INSIDE = r"""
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
"""


def stand_in_user(user):
    """Fills user with a user's own home (a login keyring, documents, settings, caches) and
    returns the environment that leads to it."""
    for sub in (".local/share/keyrings", "Documents", ".config/ZQCameraDemo", ".cache", "run"):
        os.makedirs(os.path.join(user, sub))
    os.chmod(os.path.join(user, "run"), 0o700)
    with open(os.path.join(user, ".local/share/keyrings/login.keyring"), "wb") as f:
        f.write(b"GnomeKeyring\n\r\0\n" + os.urandom(64))
    with open(os.path.join(user, "Documents/notes.txt"), "w") as f:
        f.write("mine\n")
    with open(os.path.join(user, ".config/ZQCameraDemo/defaults.json"), "w") as f:
        f.write("{}\n")
    # The user's session bus: a socket nobody listens on, so that reaching it fails.
    return dict(
        os.environ,
        HOME=user,
        XDG_CONFIG_HOME=user + "/.config",
        XDG_DATA_HOME=user + "/.local/share",
        XDG_CACHE_HOME=user + "/.cache",
        XDG_STATE_HOME=user + "/.local/state",
        XDG_RUNTIME_DIR=user + "/run",
        GNOME_KEYRING_CONTROL=user + "/run/keyring",
        DBUS_SESSION_BUS_ADDRESS="unix:path=" + user + "/run/bus",
    )


def home_unchanged(user, before, failures):
    after = snapshot(user)
    if after != before:
        changed = sorted(set(before.items()) ^ set(after.items()))
        failures.append("the user's home changed: %r" % changed)


def private_home(source):
    runner = os.path.join(source, "scripts", "private-home")
    failures = []
    with tempfile.TemporaryDirectory() as user:
        env = stand_in_user(user)
        before = snapshot(user)
        run = subprocess.run(
            [runner, "bash", "-c", INSIDE], env=env, capture_output=True, text=True, timeout=120
        )
        seen = dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)
        if run.returncode != 0:
            failures.append("exit %d: %s" % (run.returncode, run.stderr))
        home = seen.get("HOME", "")
        if not home or home == user or home.startswith(user + "/"):
            failures.append("the command's HOME is not a home of its own: %r" % home)
        for key in (
            "XDG_CONFIG_HOME",
            "XDG_DATA_HOME",
            "XDG_CACHE_HOME",
            "XDG_STATE_HOME",
            "XDG_RUNTIME_DIR",
            "DOCUMENTS",
        ):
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
        home_unchanged(user, before, failures)

    # The command's status is passed on.
    status = subprocess.run([runner, "sh", "-c", "exit 3"], capture_output=True).returncode
    if status != 3:
        failures.append("status %d instead of 3" % status)
    return failures


# The daemons that do not give an unlocked keyring, as stand-ins found first on PATH.
BROKEN_DAEMONS = [
    ("a daemon that ends at once", "exit 1\n", "the keyring daemon ended"),
    (
        "a daemon that never takes its name on the bus",
        "exec sleep 600\n",
        "no process owns org.freedesktop.secrets",
    ),
]

# Inside the session: the daemon that owns the name ends, and a client asks for the service.
NO_SECOND_DAEMON = r"""
owner=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets)
kill ${owner##* }
while kill -0 ${owner##* } 2>/dev/null; do sleep 0.1; done
if secret-tool lookup zq-test gone; then echo "LOOKUP=answered"; else echo "LOOKUP=failed"; fi
"""


def keyring(source):
    runner = os.path.join(source, "scripts", "private-home")
    session = os.path.join(source, "scripts", "keyring-session")
    failures = []
    with tempfile.TemporaryDirectory() as top:
        for number, (what, body, reason) in enumerate(BROKEN_DAEMONS):
            stubs = os.path.join(top, "stubs-%d" % number)
            os.makedirs(stubs)
            with open(os.path.join(stubs, "gnome-keyring-daemon"), "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(os.path.join(stubs, "gnome-keyring-daemon"), 0o755)
            env = dict(
                os.environ, ZQ_KEYRING_WAIT="3", PATH=stubs + os.pathsep + os.environ["PATH"]
            )
            run = subprocess.run(
                [runner, "sh", "-c", "echo COMMAND RAN"],
                env=env,
                capture_output=True,
                text=True,
                timeout=120,
            )
            if run.returncode != 70 or "COMMAND RAN" in run.stdout or reason not in run.stderr:
                failures.append(
                    "%s: status %d, output %r, errors %r"
                    % (what, run.returncode, run.stdout, run.stderr)
                )

        # A keyring kept from an earlier run with another password stays locked: no run.
        home = os.path.join(top, "home-locked")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", ZQ_KEYRING_WAIT="3")
        subprocess.run(
            [session, "true"],
            env=dict(env, ZQ_KEYRING_PASSWORD="first"),
            capture_output=True,
            check=True,
            timeout=120,
        )
        run = subprocess.run(
            [session, "sh", "-c", "echo COMMAND RAN"],
            env=dict(env, ZQ_KEYRING_PASSWORD="second"),
            capture_output=True,
            text=True,
            timeout=120,
        )
        if run.returncode != 70 or "COMMAND RAN" in run.stdout or "is locked" not in run.stderr:
            failures.append(
                "locked keyring: status %d, output %r, errors %r"
                % (run.returncode, run.stdout, run.stderr)
            )

        # The bus's folder is made under TMPDIR and removed afterwards; a TMPDIR too long for the
        # bus's socket address gives way to /tmp.
        for name, bus_under in (("tmp", None), ("t" * 100, "/tmp/")):
            tmp = os.path.join(top, name)
            os.makedirs(tmp)
            env = dict(
                os.environ,
                HOME=os.path.join(top, "home-tmp"),
                TMPDIR=tmp,
                XDG_DATA_HOME=os.path.join(top, "home-tmp", "data"),
                ZQ_KEYRING_PASSWORD="tmp",
            )
            run = subprocess.run(
                [session, "sh", "-c", 'echo "BUS=$DBUS_SESSION_BUS_ADDRESS"'],
                env=env,
                capture_output=True,
                text=True,
                timeout=120,
            )
            bus = "".join(l[4:] for l in run.stdout.splitlines() if l.startswith("BUS="))
            expected = "unix:path=" + (bus_under or tmp + "/") + "zq-bus."
            if run.returncode != 0 or not bus.startswith(expected) or os.listdir(tmp):
                failures.append(
                    "TMPDIR %s: status %d, bus %r (expected %r...), left %r, errors %r"
                    % (tmp, run.returncode, bus, expected, os.listdir(tmp), run.stderr)
                )

    # Once the daemon started for the session is gone, the bus starts no other one.
    run = subprocess.run(
        [runner, "bash", "-c", NO_SECOND_DAEMON], capture_output=True, text=True, timeout=120
    )
    if "LOOKUP=failed" not in run.stdout:
        failures.append(
            "after the daemon ended, the service still answered: %r %r" % (run.stdout, run.stderr)
        )
    return failures


# The client as the desk demo starts it: what it sees, and a password it keeps in the keyring.
STAND_IN_CLIENT = r"""#!/bin/bash
set -u
echo "HOME=$HOME"
for v in XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR; do eval "echo $v=\${$v:-}"; done
echo "RUNTIME_MODE=$(stat -c %a "$XDG_RUNTIME_DIR")"
echo "KEPT=$(secret-tool lookup zq-demo remembered)"
printf 'zq-remembered' | secret-tool store --label='remembered password' zq-demo remembered
echo "STORED=$(secret-tool lookup zq-demo remembered)"
mkdir -p "$XDG_CONFIG_HOME/nimbrel" && echo x > "$XDG_CONFIG_HOME/nimbrel/written-by-client"
echo x > "$HOME/written-by-client"
"""


def free_port_pair():
    """A port whose next port is free too (the fake cloud and its control port)."""
    for _ in range(50):
        with socket.socket() as a:
            a.bind(("127.0.0.1", 0))
            port = a.getsockname()[1]
            try:
                with socket.socket() as b:
                    b.bind(("127.0.0.1", port + 1))
                    return port
            except OSError:
                continue
    raise RuntimeError("no two free ports in a row")


def demo_desk(source):
    """Runs scripts/demo-desk from a copy of the tree where only the build is a stand-in: cmake
    does nothing, the dependencies are there, and the client is STAND_IN_CLIENT."""
    failures = []
    with tempfile.TemporaryDirectory() as top:
        user = os.path.join(top, "user")
        env = stand_in_user(user)
        before = snapshot(user)
        tree = os.path.join(top, "tree")
        os.makedirs(os.path.join(tree, "scripts"))
        for script in ("demo-desk", "keyring-session", "own-runtime"):
            shutil.copy(os.path.join(source, "scripts", script), os.path.join(tree, "scripts"))
        os.symlink(os.path.join(source, "testbed"), os.path.join(tree, "testbed"))
        stubs = os.path.join(top, "stubs")
        os.makedirs(stubs)
        client = os.path.join(tree, "build-demo-desk", "desktop", "runner", "nimbrel_runner")
        os.makedirs(os.path.dirname(client))
        for path, body in (
            (os.path.join(tree, "scripts", "install-deps"), "#!/bin/sh\n"),
            (os.path.join(stubs, "cmake"), "#!/bin/sh\n"),
            (client, STAND_IN_CLIENT),
        ):
            with open(path, "w") as f:
                f.write(body)
            os.chmod(path, 0o755)
        env.update(
            PATH=stubs + os.pathsep + os.environ["PATH"],
            ZQ_DEMO_PLUGIN="scripted",
            ZQ_DEMO_PORT=str(free_port_pair()),
            QT_QPA_PLATFORM="offscreen",
        )
        seen_runs = []
        for _ in range(2):
            run = subprocess.run(
                [os.path.join(tree, "scripts", "demo-desk")],
                env=env,
                stdin=subprocess.DEVNULL,
                capture_output=True,
                text=True,
                timeout=300,
            )
            if run.returncode != 0:
                failures.append("exit %d: %s" % (run.returncode, run.stderr[-3000:]))
            seen_runs.append(dict(l.split("=", 1) for l in run.stdout.splitlines() if "=" in l))
        state = os.path.join(tree, "build-demo-desk", "demo-state")
        first, second = seen_runs
        # The runtime folder too: the client never meets a program of the user's own session.
        for key in (
            "HOME",
            "XDG_CONFIG_HOME",
            "XDG_DATA_HOME",
            "XDG_CACHE_HOME",
            "XDG_STATE_HOME",
            "XDG_RUNTIME_DIR",
        ):
            if not first.get(key, "").startswith(state + "/"):
                failures.append(
                    "the client's %s is not in the demo's state: %r" % (key, first.get(key))
                )
        if first.get("RUNTIME_MODE") != "700":
            failures.append("the demo's runtime folder has mode %r" % first.get("RUNTIME_MODE"))
        if first.get("STORED") != "zq-remembered":
            failures.append("the demo's keyring did not keep a password: %r" % first.get("STORED"))
        if second.get("KEPT") != "zq-remembered":
            failures.append(
                "the password kept in one run is not there in the next: %r" % second.get("KEPT")
            )
        if not os.path.isfile(os.path.join(state, "data", "keyrings", "login.keyring")):
            failures.append("no keyring in the demo's state")
        home_unchanged(user, before, failures)
    return failures


CASES = {"private-home": private_home, "keyring": keyring, "demo-desk": demo_desk}


def main():
    source = sys.argv[1]
    case = sys.argv[2] if len(sys.argv) > 2 else "private-home"
    failures = CASES[case](source)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
