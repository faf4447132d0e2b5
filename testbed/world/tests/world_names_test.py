#!/usr/bin/python3
"""Run by testbed/world/world.py as its COMMAND: the world is up, and every host name the fake
cloud hands out resolves, inside the world's private network, to the test bed.

- the world's control lists the demo's cameras: the H.265 one, the base station with its
  camera, the shared one online, the battery camera asleep;
- the names are gathered from the fake cloud's own replies, asked as the program asks (signed
  requests): the start-up regions, the configuration entries of every device of both regions
  (gateways, device gateways, storage, keep-alive and event services, sub-device gateways),
  a live-stream token (its rendezvous server) and the sign-in node;
- each name resolves through the system's resolver (getaddrinfo) to 127.0.0.1 only, and an
  HTTPS request to it, checked against the test CA for that very name, reaches the fake cloud;
- a name outside the service domain does not resolve: nothing in the world leads elsewhere.

Prints "N passed, 0 failed" at the end; exits 1 on the first failure.
"""

import base64
import importlib.util
import json
import os
import pathlib
import socket
import ssl
import sys
import time
import urllib.parse
import urllib.request

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from checks import check, done  # noqa: E402

SOURCE = HERE.parent.parent.parent
WORLD = json.loads(os.environ["ZQ_WORLD"])
DOMAIN = WORLD["domain"]
PORT = WORLD["port"]

_module = importlib.util.spec_from_file_location(
    "zq_world_signature", SOURCE / "testbed/cloud/routes/signature.py"
)
signing = importlib.util.module_from_spec(_module)
_module.loader.exec_module(signing)

META = {
    "locale": "en_US",
    "localtz": 0,
    "appVendorCode": "zq",
    "appCountryCode": "US",
    "appName": "ZQCameraDemo",
    "osName": "linux",
    "appVersion": "1.0",
    "agentName": "world-test",
}


def tls():
    context = ssl.create_default_context(cafile=os.path.join(WORLD["certs"], "ca.pem"))
    return context


def post(url, data, device=None):
    """A signed POST as the program sends it, by the system's resolver; the parsed reply."""
    meta = dict(META, deviceId=device) if device else META
    body = json.dumps({"meta": meta, "data": data}, separators=(",", ":")).encode()
    split = urllib.parse.urlsplit(url)
    ts = str(int(time.time()))
    canonical = signing.canonical_text("POST", split.path, split.query, body)
    header = "UAC1-HMAC-SHA256;%s;%s" % (ts, signing.signature("", ts, canonical))
    request = urllib.request.Request(
        url,
        data=body,
        method="POST",
        headers={"Content-Type": "application/json", "X-UAC-Signature": header},
    )
    with urllib.request.urlopen(request, timeout=10, context=tls()) as reply:
        return json.loads(reply.read())


def urls_in(value):
    """Every https address and bare host name of the service domain inside a reply."""
    found = set()
    if isinstance(value, dict):
        for item in value.values():
            found |= urls_in(item)
    elif isinstance(value, list):
        for item in value:
            found |= urls_in(item)
    elif isinstance(value, str):
        if value.startswith("https://"):
            found.add(urllib.parse.urlsplit(value).hostname)
        elif value.endswith("." + DOMAIN):
            found.add(value)
    return found


def main():
    # The cameras of the world.
    cameras = {c["id"]: c for c in WORLD["cameras"]}
    check(set(cameras) >= {"c1", "s1", "c2", "b4"}, "cameras: %s" % sorted(cameras))
    check(
        cameras["c1"]["codec"] == "h265" and cameras["c1"]["state"] == "online",
        "c1 is the H.265 camera, online: %s" % cameras["c1"],
    )
    check(
        cameras["s1"]["subDevices"] == ["c3"] and cameras["s1"]["state"] == "online",
        "s1 is the base station of c3: %s" % cameras["s1"],
    )
    check(
        cameras["c2"]["role"] == "shared" and cameras["c2"]["state"] == "online",
        "c2 is the shared camera: %s" % cameras["c2"],
    )
    check(
        cameras["b4"]["type"] == 4 and cameras["b4"]["state"] == "asleep",
        "b4 is a sleeping battery camera: %s" % cameras["b4"],
    )

    # The names the cloud hands out, asked for as the program does.
    hosts = set()
    control = WORLD["cloudUrl"]
    names_of = lambda reply: urls_in(reply.get("result") or reply)  # noqa: E731
    startup = post("https://uac-portal.%s:%d/api/v1/app-startup" % (DOMAIN, PORT), {})
    regions = startup["result"]["multiSdc"]
    check({r["name"] for r in regions} == {"r1", "r2"}, "start-up regions: %s" % regions)
    hosts |= names_of(startup)
    hosts.add(urllib.parse.urlsplit(control).hostname)
    listing = post(control + "/v3/device-list", {})["result"]
    devices = [
        {"deviceId": g["deviceId"], "deviceType": str(g["deviceType"])}
        for g in listing["devGenerals"]
    ]
    check(len(devices) >= 5, "device list: %s" % devices)
    entries = []
    for region in regions:
        reply = post(region["appUrl"] + "/v1/dev-config", {"devices": devices})
        entries += reply["result"]["devices"]
        hosts |= names_of(reply)
    check(
        {"c1", "s1", "c2", "b4"} <= {e["deviceId"] for e in entries},
        "configuration entries: %s" % [e["deviceId"] for e in entries],
    )
    by_id = {e["deviceId"]: e for e in entries}
    token = post(
        by_id["c1"]["gatewayUrl"] + "/v1/live-sec-token",
        {"reqType": "p2p", "quality": "1"},
        device="c1",
    )
    hosts |= names_of(token)
    check("p2p." + DOMAIN in hosts, "the live-stream token names its rendezvous server")
    for kind in ("gatewayUrl", "devGatewayUrl", "cloudStorUrl", "appKeepAliveUrl", "emcUrl"):
        check(urllib.parse.urlsplit(by_id["c1"][kind]).hostname in hosts, kind)
    check(len(hosts) >= 10, "names gathered: %s" % sorted(hosts))

    for host in sorted(hosts):
        addresses = {info[4][0] for info in socket.getaddrinfo(host, PORT, type=socket.SOCK_STREAM)}
        check(addresses == {"127.0.0.1"}, "%s resolves to %s" % (host, addresses))
        # The fake cloud answers there, under that name (the certificate is checked for it).
        reply = post("https://%s:%d/api/v1/echo" % (host, PORT), {"host": host})
        check(
            (reply.get("result") or {}).get("method") == "POST",
            "%s: the fake cloud answers: %s" % (host, reply),
        )

    for outside in ("example.com", "zqcloud.test.example.com", "localhost.localdomain"):
        try:
            socket.getaddrinfo(outside, 443)
            check(False, "%s resolves inside the world" % outside)
        except socket.gaierror:
            check(True, outside)

    print("names: " + " ".join(sorted(hosts)))
    return done()


if __name__ == "__main__":
    sys.exit(main())
