#!/usr/bin/python3
"""Test rendezvous servers and relay of the P2P protocol.

Three rendezvous servers listen on --ips (default 127.0.0.1, .2 and .3) at --port (default
60722); one relay listens on the first address at a port the system chooses. Like a real
relay, it gives every session its own port (the answer to MSG_RLY_PORT), so the datagrams of
each session go between that session's two ends only, however many sessions reach one
device from one address. All answers are scriptable through --config (a JSON text or a file
name):

  {"hello": [{"answer": true, "report_port": null, "report_ip": null, "from_port": null}, ...],
                          per server: answer hellos or not; the public port or address to
                          report instead of the real one; answer from another local port
   "devices": {"<did>": {"p2p": 0, "ack1": false, "lan": {"ip": .., "port": ..},
                         "punch": true, "login": 0, "sdev_run": false}},
                          per device id: the P2P request result (null: no answer; default 0
                          when the device logged in, else "default_p2p"), the answer form
                          (MSG_P2P_REQ_ACK1 with the device's LAN address), whether to send
                          MSG_PUNCH_TO to both ends, the login result, and whether to start
                          the device's super-device service (MSG_SDEV_RUN) at login
   "default_p2p": -2,
   "list": "relay",       relay list answer: "relay" (this script's relay), "sdev" (the
                          super-devices that logged in), "empty" or "none" (no answer)
   "rly_result": 0}       result of MSG_RLY_REQ; 0 also sends MSG_RLY_TO to both ends

Every datagram that arrives is recorded as one JSON line in --record:
  {"t": <monotonic seconds>, "at": "s0"|"s1"|"s2"|"relay", "type": <name>, "from": "ip:port",
   "size": <payload bytes>, "did": <device id, when the message has one>}
With --lan-watch, LAN searches arriving at UDP port 32108 are recorded too ("at": "lan").
The script prints "READY relay=<ip>:<port>" once every socket is bound and runs until killed.
"""

import argparse
import json
import os
import random
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import p2p_codec as codec  # noqa: E402

NAMES = {}
for _name, _code in codec.TYPES.items():
    NAMES.setdefault(_code, _name)


def addr_of(source):
    return {"ip": source[0], "port": source[1]}


def tup(a):
    return (a["ip"], a["port"])


class Servers:
    def __init__(self, args, config):
        self.cfg = config
        self.record = open(args.record, "a", buffering=1)
        self.ips = args.ips.split(",")
        self.servers = []
        for ip in self.ips:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((ip, args.port))
            self.servers.append(s)
        # Answers "from another port": a second socket per server that asks for one.
        self.alt = {}
        for i, h in enumerate(self.hello_cfg()):
            if h.get("from_port"):
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                s.bind((self.ips[i], h["from_port"]))
                self.alt[i] = s
        # --lan-watch: a listener on the devices' LAN search port records the searches.
        self.lan = None
        if args.lan_watch:
            self.lan = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.lan.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.lan.bind(("0.0.0.0", 32108))
        self.relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.relay.bind((self.ips[0], 0))
        self.relay_addr = addr_of(self.relay.getsockname())
        self.logins = {}  # did -> {server index: (ip, port)}
        self.sdevs = []  # super-device relay addresses
        self.sdev_started = set()
        self.relayed = set()  # magic words already sent on with MSG_RLY_TO
        self.jobs = {}  # relay: magic -> {"client": addr, "device": addr, "ident": fields}
        self.job_socks = {}  # relay: the socket of one session -> its magic word

    def hello_cfg(self):
        h = self.cfg.get("hello", [{}, {}, {}])
        return (h + [{}, {}, {}])[:3]

    def log(self, at, msg_type, source, payload, did=None):
        entry = {
            "t": time.monotonic(),
            "at": at,
            "type": NAMES.get(msg_type, "0x%02X" % msg_type),
            "from": "%s:%d" % source,
            "size": len(payload),
        }
        if did is not None:
            entry["did"] = did
        self.record.write(json.dumps(entry) + "\n")

    def send(self, sock, name, fields, to):
        for d in codec.encode(name, fields):
            codec.send_datagram(sock, d, to)

    def device_cfg(self, did):
        return self.cfg.get("devices", {}).get(did, {})

    # ---------------------------------------------------------------- rendezvous servers
    def on_server(self, i, dgram, source):
        sock = self.servers[i]
        try:
            msg_type, p = codec.parse_header(dgram)
        except ValueError:
            return
        did = None
        try:
            if msg_type in (0x20, 0x67, 0x10, 0x12):
                did = codec.read_identity(p, 60)["did"]
            elif msg_type in (0x80, 0x91, 0x92):
                did = codec.read_identity(p)["did"]
            elif msg_type == 0x74:
                did = codec.read_identity(p[8:84])["did"]
        except (IndexError, struct.error):
            return
        self.log("s%d" % i, msg_type, source, p, did)
        if msg_type == 0x00:  # MSG_HELLO
            h = self.hello_cfg()[i]
            if not h.get("answer", True):
                return
            seen = addr_of(source)
            if h.get("report_port"):
                seen["port"] = h["report_port"]
            if h.get("report_ip"):
                seen["ip"] = h["report_ip"]
            self.send(self.alt.get(i, sock), "hello_ack", {"addr": seen}, source)
        elif msg_type in (0x10, 0x12):  # device login
            dev = self.device_cfg(did)
            result = dev.get("login", 0)
            self.send(
                sock,
                "dev_lgn_ack_crc" if msg_type == 0x12 else "dev_lgn_ack",
                {"result": result},
                source,
            )
            if result == 0:
                self.logins.setdefault(did, {})[i] = source
                if dev.get("sdev_run") and did not in self.sdev_started:
                    self.sdev_started.add(did)
                    self.send(sock, "sdev_run", {}, source)
        elif msg_type in (0x91, 0x92):  # super-device login
            if addr_of(source) not in self.sdevs:
                self.sdevs.append(addr_of(source))
            self.send(sock, "sdev_lgn_ack", {"addr": addr_of(source)}, source)
        elif msg_type == 0x20:  # MSG_P2P_REQ
            dev = self.device_cfg(did)
            where = self.logins.get(did, {}).get(i)
            default = 0 if where else self.cfg.get("default_p2p", -2)
            result = dev.get("p2p", default)
            if result is None:
                return
            if dev.get("ack1"):
                lan = dev.get("lan") or {"ip": "0.0.0.0", "port": 0}
                self.send(sock, "p2p_req_ack1", {"result": result, "raw": lan}, source)
            else:
                self.send(sock, "p2p_req_ack", {"result": result}, source)
            if result == 0 and where and dev.get("punch", True):
                self.send(sock, "punch_to", {"addr": addr_of(where)}, source)
                self.send(sock, "punch_to", {"addr": addr_of(source)}, where)
        elif msg_type == 0x67:  # MSG_LIST_REQ1
            kind = self.cfg.get("list", "relay")
            if kind == "none":
                return
            addrs = {"relay": [self.relay_addr], "sdev": list(self.sdevs)}.get(kind, [])
            self.send(sock, "list_req_ack", {"addrs": addrs}, source)
        elif msg_type == 0x80:  # MSG_RLY_REQ
            f = codec.decode("rly_req", dgram)
            result = self.cfg.get("rly_result", 0)
            self.send(sock, "rly_req_ack", {"result": result}, source)
            if result != 0 or f["magic"] in self.relayed:
                return
            self.relayed.add(f["magic"])
            to = {"addr": f["rly"], "magic": f["magic"]}
            self.send(sock, "rly_to", to, source)
            where = self.logins.get(did, {}).get(i)
            if where:
                self.send(sock, "rly_to", to, where)

    # ---------------------------------------------------------------- relay
    def on_relay(self, sock, dgram, source):
        try:
            msg_type, p = codec.parse_header(dgram)
        except ValueError:
            return
        magic = self.job_socks.get(sock)
        job = self.jobs.get(magic) if magic is not None else None
        if job is not None and msg_type != 0x83:
            # A session's own port: what one end sends goes to the other end, and only there.
            if job.get("client") == source and job.get("device"):
                codec.send_datagram(sock, dgram, job["device"])
                return
            if job.get("device") == source and job.get("client"):
                codec.send_datagram(sock, dgram, job["client"])
                return
        self.log("relay", msg_type, source, p)
        if msg_type == 0x70:  # MSG_RLY_HELLO
            self.send(sock, "rly_hello_ack", {}, source)
        elif msg_type == 0x72:  # MSG_RLY_PORT
            magic = random.getrandbits(32)
            port = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            port.bind((self.ips[0], 0))
            self.jobs[magic] = {}
            self.job_socks[port] = magic
            self.send(sock, "rly_port_ack", {"magic": magic, "port": port.getsockname()[1]}, source)
        elif msg_type == 0x83 and len(p) == 84:  # MSG_RLY_PKT
            f = codec.decode("rly_pkt", dgram)
            if job is None or f["magic"] != magic:
                return  # only at the port given out for that magic word
            if f["bcord"] == 0:
                job["client"] = source
                job["ident"] = f
            else:
                job["device"] = source
            if job.get("client") and job.get("device"):
                ident = job["ident"]
                ready = {
                    "prefix": ident["prefix"],
                    "serial": ident["serial"],
                    "did": ident["did"],
                    "algo": 1,
                }
                self.send(sock, "rly_rdy", ready, job["client"])
                self.send(sock, "rly_rdy", ready, job["device"])

    def run(self):
        print("READY relay=%s:%d" % tup(self.relay_addr), flush=True)
        fixed = self.servers + [self.relay] + ([self.lan] if self.lan else [])
        while True:
            socks = fixed + list(self.job_socks)
            ready, _, _ = select.select(socks, [], [], 1.0)
            for s in ready:
                dgram, source = s.recvfrom(2048)
                if s is self.lan:
                    if len(dgram) >= 4:
                        self.log("lan", dgram[1], source, dgram[4:])
                elif s is self.relay or s in self.job_socks:
                    self.on_relay(s, dgram, source)
                else:
                    self.on_server(self.servers.index(s), dgram, source)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--config", default="{}")
    parser.add_argument("--record", required=True)
    parser.add_argument("--ips", default="127.0.0.1,127.0.0.2,127.0.0.3")
    parser.add_argument("--port", type=int, default=60722)
    parser.add_argument(
        "--lan-watch", action="store_true", help="record the LAN searches that reach UDP port 32108"
    )
    args = parser.parse_args()
    text = args.config
    if not text.lstrip().startswith("{"):
        with open(text) as f:
            text = f.read()
    Servers(args, json.loads(text)).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
