#!/usr/bin/python3
"""Reference peer of the reliable data channel, for interoperability tests.

It binds a UDP port on 127.0.0.1, prints "PORT <n>" and serves one session: every MSG_DRW
block is acknowledged (MSG_DRW_ACK, in the order received, duplicates again) and delivered
in index order per channel (indices wrap from 65535 to 0). With --echo, each channel's
delivered bytes are sent back on the same channel as MSG_DRW blocks, each kept until
acknowledged and sent again when no acknowledgement came within 200 ms. MSG_ALIVE is
answered with MSG_ALIVE_ACK; after a quiet second the peer sends MSG_ALIVE itself.

The session ends on MSG_CLOSE or after --idle seconds without traffic; the peer then prints
one JSON line: per channel the number of bytes delivered and their SHA-256.
"""

import argparse
import hashlib
import json
import select
import socket
import struct
import sys
import time

import p2p_codec

MAGIC = 0xF1
MSG_DRW, MSG_DRW_ACK = 0xD0, 0xD1
MSG_ALIVE, MSG_ALIVE_ACK, MSG_ALIVE_EX, MSG_ALIVE_EX_ACK = 0xE0, 0xE1, 0xE2, 0xE3
MSG_CLOSE = 0xF0
BLOCK = 1024
WINDOW = 64
RESEND_AFTER = 0.2
MAX_ACK = 81


def datagram(msg_type, payload):
    return bytes([MAGIC, msg_type]) + struct.pack(">H", len(payload)) + payload


class Channel:
    def __init__(self):
        self.next_read = 0
        self.waiting = {}  # index -> data, blocks that arrived ahead of next_read
        self.sha = hashlib.sha256()
        self.delivered = 0
        self.pending_acks = []
        self.out = bytearray()  # bytes to echo, not yet cut into blocks
        self.next_write = 0
        self.inflight = {}  # index -> [data, last send time]


class Peer:
    def __init__(self, args):
        self.args = args
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        # Room for a burst of a full send window on every channel.
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.sock.bind(("127.0.0.1", 0))
        self.remote = None
        self.channels = [Channel() for _ in range(4)]
        self.last_heard = time.monotonic()
        self.last_alive = time.monotonic()
        self.closed = False
        self.bad = 0

    def send(self, msg_type, payload=b""):
        if self.remote is not None:
            # A refused send is a lost datagram: blocks are sent again until acknowledged.
            p2p_codec.send_datagram(self.sock, datagram(msg_type, payload), self.remote)

    def on_drw(self, p):
        if len(p) < 4 or p[0] != 0xD1 or p[1] > 3:
            self.bad += 1
            return
        ch = self.channels[p[1]]
        idx = struct.unpack(">H", p[2:4])[0]
        data = p[4:]
        if not data:
            return
        ch.pending_acks.append(idx)
        if len(ch.pending_acks) >= 16:
            self.flush_acks(p[1])
        behind = (ch.next_read - idx) & 0xFFFF
        if 0 < behind < 0x8000:
            return  # already delivered
        ch.waiting.setdefault(idx, data)
        while ch.next_read in ch.waiting:
            block = ch.waiting.pop(ch.next_read)
            ch.sha.update(block)
            ch.delivered += len(block)
            if self.args.echo:
                ch.out += block
            ch.next_read = (ch.next_read + 1) & 0xFFFF

    def on_ack(self, p):
        if len(p) < 4 or p[0] != 0xD1 or p[1] > 3:
            self.bad += 1
            return
        n = struct.unpack(">H", p[2:4])[0]
        if len(p) != 4 + 2 * n:
            self.bad += 1
            return
        ch = self.channels[p[1]]
        for i in range(n):
            ch.inflight.pop(struct.unpack(">H", p[4 + 2 * i : 6 + 2 * i])[0], None)

    def flush_acks(self, number):
        ch = self.channels[number]
        while ch.pending_acks:
            part, ch.pending_acks = ch.pending_acks[:MAX_ACK], ch.pending_acks[MAX_ACK:]
            payload = bytes([0xD1, number]) + struct.pack(">H", len(part))
            payload += b"".join(struct.pack(">H", i) for i in part)
            self.send(MSG_DRW_ACK, payload)

    def send_pass(self):
        now = time.monotonic()
        for number, ch in enumerate(self.channels):
            for idx, entry in ch.inflight.items():
                if now - entry[1] >= RESEND_AFTER:
                    entry[1] = now
                    self.send(MSG_DRW, bytes([0xD1, number]) + struct.pack(">H", idx) + entry[0])
            while ch.out and len(ch.inflight) < WINDOW:
                block = bytes(ch.out[:BLOCK])
                del ch.out[:BLOCK]
                idx = ch.next_write
                ch.next_write = (ch.next_write + 1) & 0xFFFF
                ch.inflight[idx] = [block, now]
                self.send(MSG_DRW, bytes([0xD1, number]) + struct.pack(">H", idx) + block)
            self.flush_acks(number)

    def handle(self, dgram, source):
        if len(dgram) < 4 or dgram[0] != MAGIC:
            self.bad += 1
            return
        if struct.unpack(">H", dgram[2:4])[0] != len(dgram) - 4:
            self.bad += 1
            return
        if self.remote is None:
            self.remote = source
        elif source != self.remote:
            return
        self.last_heard = time.monotonic()
        msg_type, p = dgram[1], dgram[4:]
        if msg_type == MSG_DRW:
            self.on_drw(p)
        elif msg_type == MSG_DRW_ACK:
            self.on_ack(p)
        elif msg_type == MSG_ALIVE:
            self.send(MSG_ALIVE_ACK)
        elif msg_type == MSG_ALIVE_EX:
            self.send(MSG_ALIVE_ACK, bytes([2, 0, 0, 0]))
        elif msg_type == MSG_CLOSE:
            self.closed = True

    def run(self):
        print("PORT %d" % self.sock.getsockname()[1], flush=True)
        while not self.closed:
            ready, _, _ = select.select([self.sock], [], [], 0.005)
            if ready:
                for _ in range(256):
                    try:
                        dgram, source = self.sock.recvfrom(2048, socket.MSG_DONTWAIT)
                    except BlockingIOError:
                        break
                    self.handle(dgram, source)
            self.send_pass()
            now = time.monotonic()
            if now - self.last_heard > self.args.idle:
                break
            if now - self.last_heard > 1.0 and now - self.last_alive > 1.0:
                self.last_alive = now
                self.send(MSG_ALIVE)
        summary = {
            "closed": self.closed,
            "malformed": self.bad,
            "channels": [
                {"bytes": c.delivered, "sha256": c.sha.hexdigest()} for c in self.channels
            ],
        }
        print(json.dumps(summary), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--echo", action="store_true")
    parser.add_argument("--idle", type=float, default=30.0)
    Peer(parser.parse_args()).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
