#!/usr/bin/python3
"""The demo world: the fake cloud, the rendezvous servers and simulated cameras of a demo
account, all inside one private network namespace, with a COMMAND run among them.

    world.py --certs DIR [--port 18443] [--state DIR] [--password PW] [--clip ID[:Q]=CLIP ...]
             -- COMMAND [ARG...]

Outside a test network it first moves itself into a fresh one (testbed/netns/netns-run), so
nothing it starts is reachable from the machine's own network, nor reaches it; every process
of the world ends with it, also when it is killed. Inside:

  - host names: a name server on 127.0.0.1:53 answers every name of the service domain
    ("zqcloud.test" and "*.zqcloud.test") with 127.0.0.1, and the namespace's own
    /etc/resolv.conf, /etc/hosts and /etc/nsswitch.conf ("hosts: files dns") point at it;
    any other name is unknown;
  - the fake cloud (testbed/cloud/cloud.py) on 127.0.0.1:PORT (control port PORT+1), with the
    demo account (e-mail and password), its sign-in node, the configuration regions "r1" and
    "r2" and the device list of its "demo" account (devices.py: "home" with whole entries);
  - the rendezvous servers and relay of testbed/p2p on 127.0.0.1, .2 and .3;
  - the simulated cameras (testbed/camera/sim_camera.py) of CAMERAS below: "c1" streams H.265,
    "s1" is a base station that answers for its camera "c3", "c2" is the camera shared with the
    account, "b4" a battery camera (type 4) that sleeps until the fake cloud's "v1/wakeup" for
    it arrives, and goes back to sleep after --awake seconds without a viewer. Cameras that
    stop on their own are started again. --clip makes a camera stream another clip (EXTRA_CLIPS:
    moving pictures, late key frames) at one quality or at all;
  - its own control on 127.0.0.1:PORT+2 (plain HTTP): GET /world gives the world's facts
    (the same JSON as the WORLD line), POST /world/kill/<id> kills a camera (it stays off),
    POST /world/start/<id> starts it again (a sleeping battery camera wakes).

Once all is up it prints one line "WORLD <json>" with the account, the ports, the cameras and
their states, and runs COMMAND with ZQ_WORLD_* in its environment (see world_environment). It
ends when COMMAND ends, with its exit status, and stops everything; 77 when no private network
can be made here. Every child's output goes to a log file in --state, read by nobody but you.
"""

import argparse
import json
import os
import pathlib
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
DOMAIN = "zqcloud.test"
EMAIL = "demo@example.com"
PASSWORD = "Demo-camera-2024"
SERVERS = "127.0.0.1,127.0.0.2,127.0.0.3"
# The test bed's servers need the system's Python (with PyNaCl), whichever runs this.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

# The cameras of the demo account that answer. Ids, kinds and access keys are those of the
# fake cloud's "demo" account (testbed/cloud/routes/devices.py); "clip" names the clip streamed
# at every quality.
CAMERAS = [
    {
        "id": "c1",
        "type": 1,
        "role": "own",
        "key": "live-key-c1",
        "clip": "bars.h265",
        "codec": "h265",
    },
    {
        "id": "s1",
        "type": 8,
        "role": "base station",
        "key": "live-key-s1",
        "clip": "bars.h264",
        "codec": "h264",
        "subDevices": ["c3"],
    },
    {
        "id": "c2",
        "type": 1,
        "role": "shared",
        "key": "live-key-c2",
        "clip": "bars.h264",
        "codec": "h264",
    },
    {
        "id": "b4",
        "type": 4,
        "role": "battery",
        "key": "key-b4",
        "clip": "mirror.h264",
        "codec": "h264",
        "battery": True,
    },
]

# The clips: SMPTE colour bars (a picture whose colours a screenshot can sample), 640x360 at
# 25 frames a second, one key frame a second, and a 440 Hz tone in A-law at 8000 Hz. The battery
# camera shows the bars mirrored, so its picture is told apart from the one shown before it.
CLIPS = {
    "bars.h264": "-f lavfi -i smptebars=size=640x360:rate=25 -t 4 -pix_fmt yuv420p "
    "-c:v libx264 -g 25 -bf 0 -x264-params aud=1 -f h264",
    "mirror.h264": "-f lavfi -i smptebars=size=640x360:rate=25 -t 4 -vf hflip -pix_fmt yuv420p "
    "-c:v libx264 -g 25 -bf 0 -x264-params aud=1 -f h264",
    "bars.h265": "-f lavfi -i smptebars=size=640x360:rate=25 -t 4 -pix_fmt yuv420p "
    "-c:v libx265 -x265-params aud=1:keyint=25:bframes=0:log-level=error -f hevc",
    "tone.alaw": "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 4 -ac 1 -c:a pcm_alaw "
    "-f alaw",
    # Every alert's clip, served by the fake cloud over https ("/clips/clip.mp4"): the bars in
    # an MP4 file with its index at the front, so it plays as it streams.
    "clip.mp4": "-f lavfi -i smptebars=size=640x360:rate=25 -t 6 -pix_fmt yuv420p -c:v libx264 "
    "-g 25 -movflags +faststart -f mp4",
}

# Clips made only for a world whose cameras stream them (--clip). Moving pictures in two sizes for
# a camera's HD and SD, and the bars from a camera with a frugal encoder: the stream starts in the
# middle of a picture group, its first key frame 11 s after the start, then one every 14 s (made
# as 28 s with key frames at 0 s and 25 s, of which the last 14 s are kept; the bars do not move,
# so the pictures that follow a loop of the clip decode as before it).
EXTRA_CLIPS = {
    "moving-hd.h264": (
        "-f lavfi -i testsrc2=size=640x360:rate=25 -t 4 -pix_fmt yuv420p "
        "-c:v libx264 -g 25 -bf 0 -x264-params aud=1 -f h264",
        None,
    ),
    "moving-sd.h264": (
        "-f lavfi -i testsrc2=size=320x180:rate=25 -t 4 -pix_fmt yuv420p "
        "-c:v libx264 -g 25 -bf 0 -x264-params aud=1 -f h264",
        None,
    ),
    "late-keys.h264": (
        "-f lavfi -i smptebars=size=640x360:rate=25 -t 28 -pix_fmt yuv420p "
        "-c:v libx264 -g 1000 -keyint_min 1000 -sc_threshold 0 -bf 0 -x264-params aud=1 "
        "-force_key_frames 25 -f h264",
        (350, 700),
    ),
}


def keep_access_units(path, first, end):
    """Keeps access units [first, end) of an H.264 Annex B file cut before its delimiters."""
    es = path.read_bytes()
    starts, i = [], es.find(b"\0\0\0\1\x09")
    while i >= 0:
        starts.append(i)
        i = es.find(b"\0\0\0\1\x09", i + 1)
    starts.append(len(es))
    if len(starts) <= end:
        raise RuntimeError("%s holds %d access units, not %d" % (path, len(starts) - 1, end))
    path.write_bytes(es[starts[first] : starts[end]])


def log(text):
    sys.stderr.write("world: %s\n" % text)
    sys.stderr.flush()


# ---- names -------------------------------------------------------------------------------------


def dns_answer(query):
    """The reply to one DNS query: A 127.0.0.1 for the service domain and its names, no record
    of another type for them (so a client asking for IPv6 falls back at once), and "no such
    name" for any other name. None for what is no query."""
    if len(query) < 12:
        return None
    ident, flags, qdcount = struct.unpack("!HHH", query[:6])
    if flags & 0x8000 or qdcount != 1:
        return None
    labels, i = [], 12
    while i < len(query) and query[i] != 0:
        n = query[i]
        if n & 0xC0 or i + 1 + n > len(query):
            return None
        labels.append(query[i + 1 : i + 1 + n].decode("ascii", "replace").lower())
        i += 1 + n
    if i + 5 > len(query):
        return None
    qtype, qclass = struct.unpack("!HH", query[i + 1 : i + 5])
    question = query[12 : i + 5]
    name = ".".join(labels)
    ours = name == DOMAIN or name.endswith("." + DOMAIN)
    rd = flags & 0x0100
    rcode = 0 if ours else 3
    answers = b""
    if ours and qtype == 1 and qclass == 1:
        answers = struct.pack("!HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
    head = struct.pack("!HHHHHH", ident, 0x8400 | rd | rcode, 1, 1 if answers else 0, 0, 0)
    return head + question + answers


def serve_names(stop):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 53))
    sock.settimeout(0.2)

    def run():
        while not stop.is_set():
            try:
                query, source = sock.recvfrom(2048)
            except socket.timeout:
                continue
            except OSError:
                return
            reply = dns_answer(query)
            if reply is not None:
                sock.sendto(reply, source)

    threading.Thread(target=run, daemon=True).start()
    return sock


def point_names_here(tmp):
    """The namespace's own resolver settings (a bind mount inside its mount namespace)."""
    hosts = tmp / "hosts"
    hosts.write_text("127.0.0.1 localhost\n::1 localhost ip6-localhost\n")
    resolv = tmp / "resolv.conf"
    resolv.write_text("nameserver 127.0.0.1\noptions timeout:1 attempts:2\n")
    mounts = [(hosts, "/etc/hosts"), (resolv, "/etc/resolv.conf")]
    # Host names from those two files only: a resolver service of the machine (reached through
    # a socket file, which the private network does not hide) would ask the real network.
    try:
        lines = pathlib.Path("/etc/nsswitch.conf").read_text().splitlines()
    except OSError:
        lines = []
    nsswitch = tmp / "nsswitch.conf"
    nsswitch.write_text(
        "\n".join([line for line in lines if not line.startswith("hosts:")] + ["hosts: files dns"])
        + "\n"
    )
    if os.path.exists("/etc/nsswitch.conf"):
        mounts.append((nsswitch, "/etc/nsswitch.conf"))
    for made, target in mounts:
        subprocess.run(["mount", "--bind", str(made), target], check=True)


# ---- children ----------------------------------------------------------------------------------


class Child:
    """A process whose output goes to its own log file (so no pipe ever fills)."""

    def __init__(self, name, argv, logs, stdin=subprocess.DEVNULL):
        self.name = name
        self.log_path = logs / (name + ".log")
        self.log_file = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            argv,
            stdin=stdin,
            stdout=self.log_file,
            stderr=subprocess.STDOUT,
            start_new_session=True,
        )

    def alive(self):
        return self.process.poll() is None

    def wait_line(self, prefix, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(self.log_path, "rb") as f:
                for line in f:
                    if line.startswith(prefix.encode()):
                        return line.decode(errors="replace").strip()
            if not self.alive():
                break
            time.sleep(0.05)
        return None

    def stop(self):
        if self.alive():
            self.process.terminate()
            try:
                self.process.wait(3)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log_file.close()


class Cloud:
    def __init__(self, args, logs, clips):
        self.port = args.port
        self.control_port = args.port + 1
        # The fake cloud ends when its standard input closes: we hold the pipe. It serves the
        # alerts' clips from the world's clip folder.
        self.child = Child(
            "cloud",
            [
                PYTHON,
                str(SOURCE / "testbed/cloud/cloud.py"),
                "--certs",
                args.certs,
                "--port",
                str(self.port),
                "--control-port",
                str(self.control_port),
                "--set",
                "clipDir=%s" % clips,
            ],
            logs,
            stdin=subprocess.PIPE,
        )

    def url(self, name, path="/api"):
        return "https://%s.%s:%d%s" % (name, DOMAIN, self.port, path)

    def control(self, name, args=None, method="POST"):
        data = None if method == "GET" else json.dumps(args or {}).encode()
        request = urllib.request.Request(
            "http://127.0.0.1:%d/control/%s" % (self.control_port, name),
            data=data,
            method=method,
            headers={"Content-Type": "application/json"},
        )
        with urllib.request.urlopen(request, timeout=10) as reply:
            body = reply.read()
        return json.loads(body) if body else None

    def start(self, email, password):
        deadline = time.monotonic() + 15
        while True:
            try:
                self.control("reset")
                break
            except OSError:
                if not self.child.alive() or time.monotonic() > deadline:
                    raise RuntimeError(
                        "the fake cloud did not start (its log: %s)" % self.child.log_path
                    )
                time.sleep(0.1)
        self.control("add-account", {"username": email, "password": password})
        self.control("set-node", {"url": self.url("uac")})
        self.control("account", {"uacNodeUrl": self.url("uac")})
        self.control("devices", {"account": "demo"})
        self.control(
            "startup",
            {
                "result": {
                    "appConfig": {},
                    "multiSdc": [
                        {"name": "r1", "appUrl": self.url("sdc-r1"), "defaultOpt": True},
                        {"name": "r2", "appUrl": self.url("sdc-r2")},
                    ],
                }
            },
        )

    def requests(self, path):
        return self.control("requests?path=" + path, method="GET") or []


class Camera:
    def __init__(self, setup, clips, logs, awake, overrides=()):
        self.setup = setup
        # (quality or None for every quality, clip name) from --clip, in order.
        self.overrides = list(overrides)
        self.clips = clips
        self.logs = logs
        self.awake = awake
        self.child = None
        self.killed = False  # by the world's control: stays off until started
        self.starts = 0

    @property
    def id(self):
        return self.setup["id"]

    def state(self):
        if self.child is not None and self.child.alive():
            return "online"
        if self.setup.get("battery") and not self.killed:
            return "asleep"
        return "offline"

    def start(self):
        if self.child is not None and self.child.alive():
            return
        if self.child is not None:
            self.child.stop()
        clip = self.setup["clip"]
        # A battery camera stays logged in for --awake seconds without a viewer, then sleeps
        # (the process ends); a mains camera waits for viewers as long as the world runs.
        wait = self.awake if self.setup.get("battery") else 86400
        argv = [
            PYTHON,
            str(SOURCE / "testbed/camera/sim_camera.py"),
            "--did",
            self.id,
            "--key",
            self.setup["key"],
            "--servers",
            SERVERS,
            "--wait",
            str(wait),
            "--idle",
            "20",
            "--sessions",
            "1000000",
            "--audio",
            str(self.clips / "tone.alaw"),
            "--audio-rate",
            "8000",
        ]
        for quality in (1, 2, 5):
            name = clip
            for only, other in self.overrides:
                if only is None or only == quality:
                    name = other
            argv += ["--clip", "%d=%s" % (quality, self.clips / name)]
        self.starts += 1
        self.child = Child("camera-%s" % self.id, argv, self.logs)
        self.killed = False

    def kill(self):
        self.killed = True
        if self.child is not None:
            self.child.process.kill()
            self.child.process.wait()

    def stop(self):
        if self.child is not None:
            self.child.stop()

    def facts(self):
        facts = dict(self.setup, state=self.state())
        facts.pop("clip")
        return facts


class World:
    def __init__(self, args):
        self.args = args
        self.state = pathlib.Path(args.state)
        self.logs = self.state / "logs"
        self.logs.mkdir(parents=True, exist_ok=True)
        self.clips = self.state / "clips"
        self.lock = threading.Lock()
        self.stop_event = threading.Event()
        self.children = []
        self.cameras = {}
        self.cloud = None
        self.wakeups_seen = 0

    def make_clips(self):
        self.clips.mkdir(parents=True, exist_ok=True)
        wanted = dict((name, (recipe, None)) for name, recipe in CLIPS.items())
        for _, _, name in self.args.clip:
            wanted[name] = EXTRA_CLIPS[name]
        for name, (recipe, units) in wanted.items():
            target = self.clips / name
            if target.exists() and target.stat().st_size > 0:
                continue
            made = target.with_name(name + ".part")
            result = subprocess.run(
                ["ffmpeg", "-v", "error", "-y", "-nostdin"] + recipe.split() + [str(made)],
                stdin=subprocess.DEVNULL,
                capture_output=True,
                text=True,
            )
            if result.returncode != 0:
                raise RuntimeError("ffmpeg could not make %s: %s" % (name, result.stderr))
            if units is not None:
                keep_access_units(made, *units)
            made.rename(target)

    def start(self):
        self.make_clips()
        # The record of logins starts afresh: a kept state folder holds the last run's.
        (self.logs / "rendezvous.jsonl").unlink(missing_ok=True)
        rendezvous = Child(
            "rendezvous",
            [
                PYTHON,
                str(SOURCE / "testbed/p2p/rendezvous.py"),
                "--config",
                "{}",
                "--record",
                str(self.logs / "rendezvous.jsonl"),
            ],
            self.logs,
        )
        self.children.append(rendezvous)
        if rendezvous.wait_line("READY", 15) is None:
            raise RuntimeError(
                "the rendezvous servers did not start (their log: %s)" % rendezvous.log_path
            )
        self.cloud = Cloud(self.args, self.logs, self.clips)
        self.children.append(self.cloud.child)
        self.cloud.start(self.args.email, self.args.password)
        for setup in CAMERAS:
            overrides = [(q, name) for did, q, name in self.args.clip if did == setup["id"]]
            camera = Camera(setup, self.clips, self.logs, self.args.awake, overrides)
            self.cameras[camera.id] = camera
            if not setup.get("battery"):
                camera.start()
        for camera in self.cameras.values():
            if camera.child is not None and camera.child.wait_line("PORT", 15) is None:
                raise RuntimeError(
                    "camera %s did not start (its log: %s)" % (camera.id, camera.child.log_path)
                )
        self.wait_logged_in([c.id for c in self.cameras.values() if c.child is not None])
        threading.Thread(target=self.supervise, daemon=True).start()

    def logins(self, did):
        n = 0
        try:
            with open(self.logs / "rendezvous.jsonl") as f:
                for line in f:
                    if '"dev_lgn' in line and '"%s"' % did in line:
                        n += 1
        except OSError:
            pass
        return n

    def wait_logged_in(self, ids, timeout=15):
        deadline = time.monotonic() + timeout
        while any(self.logins(did) == 0 for did in ids):
            if time.monotonic() > deadline:
                raise RuntimeError(
                    "cameras did not log in to the rendezvous servers: %s"
                    % [did for did in ids if self.logins(did) == 0]
                )
            time.sleep(0.05)

    def supervise(self):
        """Starts again a mains camera that stopped on its own, and wakes a battery camera when
        the fake cloud received its wake-up."""
        while not self.stop_event.wait(0.2):
            try:
                wakeups = self.cloud.requests("/api/v1/wakeup")
            except OSError:
                continue
            with self.lock:
                for request in wakeups[self.wakeups_seen :]:
                    body = request.get("json") or {}
                    did = (body.get("data") or {}).get("deviceId") or (body.get("meta") or {}).get(
                        "deviceId"
                    )
                    camera = self.cameras.get(did)
                    if camera is not None and camera.setup.get("battery") and not camera.killed:
                        camera.start()
                self.wakeups_seen = max(self.wakeups_seen, len(wakeups))
                for camera in self.cameras.values():
                    if (
                        not camera.setup.get("battery")
                        and not camera.killed
                        and camera.child is not None
                        and not camera.child.alive()
                    ):
                        log("camera %s stopped; starting it again" % camera.id)
                        camera.start()

    def facts(self):
        with self.lock:
            cameras = [c.facts() for c in self.cameras.values()]
        return {
            "email": self.args.email,
            "password": self.args.password,
            "domain": DOMAIN,
            "port": self.args.port,
            "cloudControlPort": self.args.port + 1,
            "controlPort": self.args.port + 2,
            "certs": str(pathlib.Path(self.args.certs).resolve()),
            "servers": SERVERS,
            "cloudUrl": self.cloud.url("uac"),
            "clips": str(self.clips),
            "logs": str(self.logs),
            "cameras": cameras,
        }

    def command(self, verb, did):
        with self.lock:
            camera = self.cameras.get(did)
            if camera is None:
                return 404, {"error": "no camera %s" % did}
            if verb == "kill":
                camera.kill()
            else:
                camera.start()
        if verb == "start":
            camera.child.wait_line("PORT", 10)
            before = self.logins(did)
            deadline = time.monotonic() + 10
            while self.logins(did) == before and time.monotonic() < deadline:
                time.sleep(0.05)
        return 200, camera.facts()

    def serve_control(self):
        world = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, fmt, *args):
                pass

            def reply(self, status, value):
                body = json.dumps(value).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                if self.path == "/world":
                    self.reply(200, world.facts())
                else:
                    self.reply(404, {"error": "unknown"})

            def do_POST(self):
                parts = self.path.strip("/").split("/")
                if len(parts) == 3 and parts[0] == "world" and parts[1] in ("kill", "start"):
                    self.reply(*world.command(parts[1], parts[2]))
                else:
                    self.reply(404, {"error": "unknown"})

        server = ThreadingHTTPServer(("127.0.0.1", self.args.port + 2), Handler)
        server.daemon_threads = True
        threading.Thread(
            target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True
        ).start()
        return server

    def stop(self):
        self.stop_event.set()
        for camera in self.cameras.values():
            camera.stop()
        for child in reversed(self.children):
            if self.cloud is not None and child is self.cloud.child:
                try:
                    child.process.stdin.close()
                except OSError:
                    pass
            child.stop()


def world_environment(facts):
    """What COMMAND finds in its environment."""
    return {
        "ZQ_WORLD": json.dumps(facts),
        "ZQ_WORLD_EMAIL": facts["email"],
        "ZQ_WORLD_PASSWORD": facts["password"],
        "ZQ_WORLD_PORT": str(facts["port"]),
        "ZQ_WORLD_CERTS": facts["certs"],
        "ZQ_WORLD_CONTROL": "http://127.0.0.1:%d" % facts["controlPort"],
        "ZQ_WORLD_CLOUD_CONTROL": "http://127.0.0.1:%d" % facts["cloudControlPort"],
        "ZQ_WORLD_CLIPS": facts["clips"],
    }


def parse(argv):
    parser = argparse.ArgumentParser(
        description=__doc__.splitlines()[0],
        usage="%(prog)s --certs DIR [options] -- COMMAND [ARG...]",
    )
    parser.add_argument("--certs", required=True, help="folder made by make-certs.sh")
    parser.add_argument(
        "--port",
        type=int,
        default=18443,
        help="the fake cloud's port (its control port is one above, the " "world's two above)",
    )
    parser.add_argument(
        "--state", help="logs and clips (default: a temporary folder, removed " "at the end)"
    )
    parser.add_argument("--email", default=EMAIL)
    parser.add_argument("--password", default=PASSWORD)
    parser.add_argument(
        "--awake",
        type=float,
        default=60.0,
        help="seconds a woken battery camera waits for a viewer before it sleeps",
    )
    parser.add_argument(
        "--clip",
        action="append",
        default=[],
        metavar="ID[:QUALITY]=CLIP",
        help="camera ID streams CLIP (one of %s) at QUALITY, or at every quality"
        % ", ".join(sorted(EXTRA_CLIPS)),
    )
    parser.add_argument(
        "--quiet",
        action="store_true",
        help="no WORLD line (COMMAND finds the same facts in ZQ_WORLD)",
    )
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    if args.command and args.command[0] == "--":
        args.command = args.command[1:]
    if not args.command:
        parser.error("no COMMAND")
    clips = []
    for entry in args.clip:
        target, _, name = entry.partition("=")
        did, _, quality = target.partition(":")
        if name not in EXTRA_CLIPS or not did or not (quality == "" or quality.isdigit()):
            parser.error(
                "--clip %s: not ID[:QUALITY]=CLIP with a clip of %s" % (entry, sorted(EXTRA_CLIPS))
            )
        if did not in [c["id"] for c in CAMERAS]:
            parser.error("--clip %s: no camera %s in the world" % (entry, did))
        clips.append((did, int(quality) if quality else None, name))
    args.clip = clips
    if not 1 <= args.port <= 65533:
        parser.error("--port must leave room for the two control ports above it")
    return args


def run_outside(argv):
    """Runs the world in a private network of its own (netns-run's lab, where it is PID 1 of
    its namespaces, so all of it ends with it). The lab's runner ignores SIGTERM and SIGINT
    while it waits, so a signal that reaches us goes to the lab's whole process group."""
    runner = str(SOURCE / "testbed/netns/netns-run")
    lab = subprocess.Popen(
        [runner, "-n", "1", "--", sys.executable, str(pathlib.Path(__file__).resolve())] + argv,
        env=dict(os.environ, ZQ_WORLD_INSIDE="1"),
        process_group=0,
    )

    def forward(number, _frame):
        try:
            os.killpg(lab.pid, number)
        except ProcessLookupError:
            pass

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, forward)
    while True:
        try:
            status = lab.wait()
            break
        except InterruptedError:
            continue
    return status if status >= 0 else 128 - status


def main(argv):
    args = parse(argv)
    if os.environ.get("ZQ_WORLD_INSIDE") != "1":
        return run_outside(argv)
    del os.environ["ZQ_WORLD_INSIDE"]

    tmp = pathlib.Path(tempfile.mkdtemp(prefix="zq-world-"))
    own_state = args.state is None
    if own_state:
        args.state = str(tmp / "state")
    point_names_here(tmp)
    world = World(args)
    names = None
    command = None
    status = 1

    def on_signal(number, _frame):
        # Passed on to COMMAND; the world ends when it does.
        if command is not None and command.poll() is None:
            command.send_signal(number)
        else:
            raise SystemExit(128 + number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, on_signal)
    try:
        names = serve_names(world.stop_event)
        world.start()
        control = world.serve_control()
        facts = world.facts()
        if not args.quiet:
            sys.stdout.write("WORLD %s\n" % json.dumps(facts))
            sys.stdout.flush()
        command = subprocess.Popen(args.command, env=dict(os.environ, **world_environment(facts)))
        while True:
            try:
                status = command.wait()
                break
            except InterruptedError:
                continue
        control.shutdown()
    except RuntimeError as e:
        log(str(e))
        status = 1
    finally:
        world.stop()
        if names is not None:
            names.close()
        for target in ("/etc/nsswitch.conf", "/etc/resolv.conf", "/etc/hosts"):
            subprocess.run(["umount", target], check=False, capture_output=True)
        subprocess.run(["rm", "-rf", str(tmp)], check=False)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
