#!/usr/bin/python3
"""A small device of the P2P protocol, for connect tests.

It logs in to the rendezvous servers (MSG_DEV_LGN_CRC, repeated every second until a server
answers), answers MSG_PUNCH_TO with punch packets, confirms a client's punch with MSG_P2P_RDY,
follows MSG_RLY_TO to a relay, and with --lan answers MSG_LAN_SEARCH on UDP port 32108. Once
a path is ready it prints "READY <ip>:<port>" (the peer's address) and serves the session as
the reference data-channel peer (drw_peer.py --echo): every byte received is sent back on its
channel. At the end it prints drw_peer's JSON summary line.
"""

import argparse
import os
import select
import socket
import sys
import time
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drw_peer  # noqa: E402
import p2p_codec as codec  # noqa: E402


def addr_of(source):
    return {"ip": source[0], "port": source[1]}


class Device:
    def __init__(self, args):
        self.args = args
        self.ident = {"prefix": "nmy", "serial": 0, "did": args.did}
        self.servers = [(ip, args.port) for ip in args.servers.split(",") if ip]
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.sock.bind(("0.0.0.0", 0))
        self.lan = None
        if args.lan:
            self.lan = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.lan.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.lan.bind(("0.0.0.0", 32108))
        self.logged_in = False
        self.relays = set()

    def send(self, name, fields, to):
        for d in codec.encode(name, fields):
            codec.send_datagram(self.sock, d, to)

    def login(self):
        fields = dict(
            self.ident,
            dev_type=1,
            nat=2,
            version=[3, 0, 24],
            lan={"ip": "0.0.0.0", "port": self.sock.getsockname()[1]},
        )
        for s in self.servers:
            self.send("dev_lgn_crc", fields, s)

    def ext(self, role):
        return dict(self.ident, algo=1, role=role, mtu=1)

    def same_identity(self, f):
        return (f["prefix"], f["serial"], f["did"]) == ("nmy", 0, self.args.did)

    def handle(self, dgram, source, from_lan):
        """Returns the peer's address once a path is ready."""
        try:
            msg_type, p = codec.parse_header(dgram)
        except ValueError:
            return None
        from_server = source in self.servers
        if from_lan:
            if msg_type == 0x30:
                self.send("punch_pkt2", self.ext(0), source)
            return None
        if msg_type in (0x11, 0x13) and from_server:
            if p and p[0] == 0:
                self.logged_in = True
        elif msg_type == 0x40 and from_server:
            to = codec.read_wire_addr(p[0:16])
            for _ in range(4):
                self.send("punch_pkt2", self.ext(2), (to["ip"], to["port"]))
        elif msg_type == 0x41:
            f = codec.dec_ext(p)
            if self.same_identity(f):
                for i in range(4):
                    if i:
                        time.sleep(0.01)
                    self.send("p2p_rdy2", self.ext(2), source)
                return source
        elif msg_type == 0x42:
            if self.same_identity(codec.dec_ext(p)):
                return source
        elif msg_type == 0x30:
            self.send("punch_pkt2", self.ext(0), source)
        elif msg_type == 0x82 and from_server:
            f = codec.decode("rly_to", dgram)
            to = (f["addr"]["ip"], f["addr"]["port"])
            self.relays.add(to)
            self.send("hello", {}, to)
            for _ in range(4):
                self.send("rly_pkt", dict(self.ident, bcord=1, magic=f["magic"], algo=1, mtu=1), to)
        elif msg_type == 0x84 and source in self.relays:
            if self.same_identity(codec.read_identity(p)):
                return source
        return None

    def run(self):
        print("PORT %d" % self.sock.getsockname()[1], flush=True)
        socks = [self.sock] + ([self.lan] if self.lan else [])
        last_login = 0.0
        deadline = time.monotonic() + self.args.wait
        peer = None
        while peer is None and time.monotonic() < deadline:
            if self.servers and not self.logged_in and time.monotonic() - last_login >= 1.0:
                last_login = time.monotonic()
                self.login()
            ready, _, _ = select.select(socks, [], [], 0.05)
            for s in ready:
                dgram, source = s.recvfrom(2048)
                peer = self.handle(dgram, source, s is self.lan)
                if peer is not None:
                    break
        if peer is None:
            print("NO CLIENT", flush=True)
            return 1
        print("READY %s:%d" % peer, flush=True)
        if self.lan:
            self.lan.close()
        data = drw_peer.Peer(types.SimpleNamespace(echo=True, idle=self.args.idle))
        data.sock.close()
        data.sock = self.sock
        data.remote = peer
        data.run()
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--did", required=True)
    parser.add_argument("--servers", default="127.0.0.1,127.0.0.2,127.0.0.3")
    parser.add_argument("--port", type=int, default=60722)
    parser.add_argument("--lan", action="store_true")
    parser.add_argument("--wait", type=float, default=30.0)
    parser.add_argument("--idle", type=float, default=10.0)
    return Device(parser.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
