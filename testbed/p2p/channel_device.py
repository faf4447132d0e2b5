#!/usr/bin/python3
"""A camera on the device channel, for tests of the connection layer.

Set-up: with --direct it binds 127.0.0.1, prints "PORT <n>" and takes the first peer that
sends to it; otherwise it is p2p_device.py's device (logs in to the rendezvous servers,
punches, relays) and prints "READY <ip>:<port>" once a path is ready. Either way it then
serves the reliable data channel like drw_peer.py and speaks the device channel on it:

  - The first 80 bytes on channel 0 must be the authentication message: an "HH01" head
    (byte 4 message encryption 0, byte 5 audio/video encryption 0, type 150, length 32,
    empty sub-device id, byte 30 = 127, the rest zero) and the 32-byte record: MD5 of
    "%u:%u:%s" % (t1, t2, key), t1, t2 (equal), byte 24 = 1, byte 25 = 0, six zero bytes.
    It prints "AUTHFRAME <hex>" and "AUTH OK" or "AUTH BAD <reason>; ...".
  - It answers MSG_AUTH_RESP (151) with --answer (default: 0 when the check passed, else
    1), or never with --answer none. After an accepted answer it sends each --state value
    as a message 153, then streams: every access unit of --video (an H.264 elementary stream
    with access unit delimiters) and every ADTS frame of --audio as "HH02" frames, in time
    order, on every channel of --channels (default 0,2,3), bits 2-7 of head byte 5 holding
    the channel's number; then the bytes of each
    --raw CHANNEL:FILE as they are. It prints "STREAMED <frames>" when all is queued.
  - Every other "HH01" message of type T is answered with type T + 1, the same payload and
    sub-device id, and printed as "MSG <type> <sub-device id> <payload hex>".
  - --close-after s: s seconds after the stream was acknowledged, MSG_CLOSE ends the session.
  - --sessions n: once a session has ended, the device waits for the next client (logged in
    to the servers all along), n sessions in all.

At the end it prints drw_peer's JSON summary line.
"""

import argparse
import hashlib
import json
import os
import select
import socket
import struct
import sys
import time
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drw_peer  # noqa: E402
import p2p_device  # noqa: E402

HEAD = 48
MAX_AV = 524288
MSG_AUTH, MSG_AUTH_RESP, MSG_CONN_STATUS = 150, 151, 153


def msg_frame(msg_type, payload, sub=b"", encrypted=0):
    head = b"HH01" + bytes([encrypted, 0]) + struct.pack("<HI", msg_type, len(payload))
    head += sub[:18].ljust(18, b"\0") + bytes([127]) + bytes(17)
    return head + payload


def av_frame(codec, payload, ts_ms, seq, key, param=b"\0\0\0\0", number=0):
    # Bits 2-7 of byte 5 (not interpreted by the receiver) carry the data channel's number,
    # so a test can tell the channels' deliveries apart.
    head = b"HH02" + bytes([127, number << 2]) + struct.pack("<H", codec) + param
    head += struct.pack("<iQ", len(payload), ts_ms) + bytes([0 if key else 1, 25])
    head += bytes(18) + struct.pack("<I", seq)
    assert len(head) == HEAD
    return head + payload


def rc4(key, data):
    s, j = list(range(256)), 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def access_units(es):
    """Cuts an Annex B stream before every access unit delimiter (00 00 00 01 09)."""
    starts = []
    i = es.find(b"\0\0\0\1\x09")
    while i >= 0:
        starts.append(i)
        i = es.find(b"\0\0\0\1\x09", i + 1)
    if not starts or starts[0] != 0:
        starts.insert(0, 0)
    starts.append(len(es))
    units = []
    for a, b in zip(starts, starts[1:]):
        unit = es[a:b]
        # A key frame holds an IDR slice (NAL type 5).
        key = any((kind & 0x1F) == 5 for kind in nal_heads(unit))
        units.append((unit, key))
    return units


def nal_heads(unit):
    """The first byte of every NAL unit of an Annex B access unit. Start codes are found by
    bytes.find: a loop over every byte took seconds for an 8K clip, in which the device answered
    no client."""
    at = unit.find(b"\0\0\1")
    while 0 <= at < len(unit) - 3:
        yield unit[at + 3]
        at = unit.find(b"\0\0\1", at + 1)


def adts_frames(data):
    frames, pos = [], 0
    while pos + 7 <= len(data):
        if data[pos] != 0xFF or (data[pos + 1] & 0xF0) != 0xF0:
            raise ValueError("ADTS sync lost at %d" % pos)
        length = ((data[pos + 3] & 3) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5)
        if length < 7:
            raise ValueError("bad ADTS length at %d" % pos)
        frames.append(data[pos : pos + length])
        pos += length
    return frames


class ChannelPeer(drw_peer.Peer):
    def __init__(self, args, sock, remote):
        super().__init__(types.SimpleNamespace(echo=False, idle=args.idle))
        self.sock.close()
        self.sock = sock
        self.remote = remote
        self.dev = args
        self.inbuf = [bytearray() for _ in range(4)]
        self.authed = False
        self.stream_queued_at = None
        self.closed_by_us = False
        self.rc4 = False
        self.msg_rc4 = False

    # Delivered bytes go to the device channel instead of the echo.
    def on_drw(self, p):
        if len(p) < 4 or p[0] != 0xD1 or p[1] > 3:
            self.bad += 1
            return
        number = p[1]
        ch = self.channels[number]
        idx = struct.unpack(">H", p[2:4])[0]
        data = p[4:]
        if not data:
            return
        ch.pending_acks.append(idx)
        if len(ch.pending_acks) >= 16:
            self.flush_acks(number)
        behind = (ch.next_read - idx) & 0xFFFF
        if 0 < behind < 0x8000:
            return
        ch.waiting.setdefault(idx, data)
        while ch.next_read in ch.waiting:
            block = ch.waiting.pop(ch.next_read)
            ch.sha.update(block)
            ch.delivered += len(block)
            self.inbuf[number] += block
            ch.next_read = (ch.next_read + 1) & 0xFFFF
        if number == 0:
            self.on_channel0()

    def write(self, number, data):
        self.channels[number].out += data

    def on_channel0(self):
        buf = self.inbuf[0]
        if not self.authed:
            if len(buf) < 80:
                return
            frame = bytes(buf[:80])
            del buf[:80]
            self.authed = True
            self.check_auth(frame)
        while len(buf) >= HEAD:
            if buf[:4] == b"HH02":
                # A whole audio/video frame (talk-back): its length is in bytes 12-15.
                length = struct.unpack("<i", buf[12:16])[0]
                if length < 0 or length > MAX_AV:
                    print("GARBAGE %s" % bytes(buf[:16]).hex(), flush=True)
                    del buf[:]
                    return
                if len(buf) < HEAD + length:
                    return
                head = bytes(buf[:HEAD])
                payload = self.av_crypt(bytes(buf[HEAD : HEAD + length]))
                del buf[: HEAD + length]
                self.on_av_frame(head, payload)
                continue
            if buf[:4] != b"HH01":
                print("GARBAGE %s" % bytes(buf[:16]).hex(), flush=True)
                del buf[:]
                return
            msg_type, length = struct.unpack("<HI", buf[6:12])
            if len(buf) < HEAD + length:
                return
            sub = bytes(buf[12:30]).rstrip(b"\0")
            payload = bytes(buf[HEAD : HEAD + length])
            if self.msg_rc4 and buf[4] == 1:
                payload = rc4(self.dev.key.encode(), payload)
            del buf[: HEAD + length]
            print(
                "MSG %d %s %s" % (msg_type, sub.decode("latin-1") or "-", payload.hex()), flush=True
            )
            self.on_message(msg_type, sub, payload)

    def av_crypt(self, payload):
        """RC4 over the first 2048 payload bytes (fresh key schedule per frame) when the
        client asked for it; RC4 is its own inverse."""
        if not self.rc4:
            return payload
        n = min(len(payload), 2048)
        return rc4(self.dev.key.encode(), payload[:n]) + payload[n:]

    def send_msg(self, msg_type, payload, sub=b""):
        """A message to the client, RC4-encrypted (fresh key schedule) when the client
        encrypts its own; connection states (153) always travel plain."""
        if self.msg_rc4 and msg_type != MSG_CONN_STATUS:
            self.write(0, msg_frame(msg_type, rc4(self.dev.key.encode(), payload), sub, 1))
        else:
            self.write(0, msg_frame(msg_type, payload, sub))

    # Hooks for cameras built on this peer (testbed/camera/sim_camera.py).
    def accepts_message_rc4(self):
        """Whether RC4 of message payloads (head byte 4 = 1) is accepted; this peer wants
        them plain."""
        return False

    def on_message(self, msg_type, sub, payload):
        """Answers a message; this peer echoes it as type + 1."""
        self.write(0, msg_frame(msg_type + 1, payload, sub))

    def on_av_frame(self, head, payload):
        print("AV %d %d" % (struct.unpack("<H", head[6:8])[0], len(payload)), flush=True)

    def tick(self, now):
        """Called every pass of the loop (about every 5 ms)."""

    def check_auth(self, frame):
        print("AUTHFRAME %s" % frame.hex(), flush=True)
        bad = []
        if frame[0:4] != b"HH01":
            bad.append("tag")
        rec = frame[48:80]
        # RC4 of audio/video payloads is the client's to ask for (record byte 25, echoed in
        # the head's byte 5); messages stay plain unless this peer accepts them encrypted
        # (head byte 4 = 1: the record itself arrives encrypted).
        msg_modes = (0, 1) if self.accepts_message_rc4() else (0,)
        if frame[4] == 1 and 1 in msg_modes:
            self.msg_rc4 = True
            rec = rc4(self.dev.key.encode(), rec)
        if frame[4] not in msg_modes or frame[5] not in (0, 1) or frame[5] != rec[25]:
            bad.append("encryption flags")
        msg_type, length = struct.unpack("<HI", frame[6:12])
        if msg_type != MSG_AUTH or length != 32:
            bad.append("type %d length %d" % (msg_type, length))
        if frame[12:30] != bytes(18):
            bad.append("sub-device id")
        if frame[30] != 127:
            bad.append("channel byte %d" % frame[30])
        if frame[31:48] != bytes(17):
            bad.append("head padding")
        t1, t2 = struct.unpack("<II", rec[16:24])
        text = ("%u:%u:%s" % (t1, t2, self.dev.key)).encode()
        if hashlib.md5(text).digest() != rec[0:16]:
            bad.append("md5")
        if t1 != t2:
            bad.append("times differ")
        if rec[24] != 1 or rec[25] not in (0, 1) or rec[26:32] != bytes(6):
            bad.append("flags")
        self.rc4 = rec[25] == 1
        print("AUTH OK" if not bad else "AUTH BAD " + "; ".join(bad), flush=True)
        print("CRYPT msg=%d av=%d" % (int(self.msg_rc4), int(self.rc4)), flush=True)
        answer = self.dev.answer
        if answer == "none":
            return
        result = (0 if not bad else 1) if answer is None else int(answer)
        self.send_msg(MSG_AUTH_RESP, bytes([result, 0, 0, 0]))
        if result == 0:
            for state in self.dev.state:
                self.write(0, msg_frame(MSG_CONN_STATUS, struct.pack("<i", state)))
            self.stream()

    def stream(self):
        events = []
        if self.dev.video:
            with open(self.dev.video, "rb") as f:
                for n, (unit, key) in enumerate(access_units(f.read())):
                    events.append((n * 40, 0, n, 2, unit, key, struct.pack("<HH", 320, 240)))
        if self.dev.audio:
            with open(self.dev.audio, "rb") as f:
                for n, frame in enumerate(adts_frames(f.read())):
                    ts = n * 1024 * 1000 // self.dev.audio_rate
                    events.append(
                        (
                            ts,
                            1,
                            n,
                            259,
                            frame,
                            True,
                            struct.pack("<HBB", self.dev.audio_rate, 16, 1),
                        )
                    )
        events.sort(key=lambda e: (e[0], e[1], e[2]))
        channels = [int(c) for c in self.dev.channels.split(",") if c != ""]
        for number in channels:
            for ts, _, seq, codec, payload, key, param in events:
                self.write(
                    number, av_frame(codec, self.av_crypt(payload), ts, seq, key, param, number)
                )
        for spec in self.dev.raw:
            number, path = spec.split(":", 1)
            with open(path, "rb") as f:
                self.write(int(number), f.read())
        self.stream_queued_at = time.monotonic()
        print("STREAMED %d" % (len(events) * len(channels)), flush=True)

    def all_acked(self):
        return all(not c.out and not c.inflight for c in self.channels)

    def run(self):
        while not self.closed:
            ready, _, _ = select.select([self.sock], [], [], 0.005)
            if ready:
                for _ in range(256):
                    try:
                        dgram, source = self.sock.recvfrom(2048, socket.MSG_DONTWAIT)
                    except BlockingIOError:
                        break
                    if self.remote is None:
                        self.remote = source
                    self.handle(dgram, source)
            now = time.monotonic()
            self.tick(now)
            self.send_pass()
            if (
                self.dev.close_after is not None
                and self.stream_queued_at is not None
                and self.all_acked()
                and now - self.stream_queued_at >= self.dev.close_after
            ):
                self.send(drw_peer.MSG_CLOSE)
                self.closed_by_us = True
                break
            if now - self.last_heard > self.args.idle:
                break
            if now - self.last_heard > 1.0 and now - self.last_alive > 1.0:
                self.last_alive = now
                self.send(drw_peer.MSG_ALIVE)
        print(
            json.dumps(
                {
                    "closed": self.closed,
                    "closed_by_device": self.closed_by_us,
                    "malformed": self.bad,
                    "channels": [
                        {"bytes": c.delivered, "sha256": c.sha.hexdigest()} for c in self.channels
                    ],
                }
            ),
            flush=True,
        )


def set_up(args, dev=None):
    """Returns (socket, peer address, device) once a path to the client is ready."""
    if args.direct:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        sock.bind(("127.0.0.1", 0))
        print("PORT %d" % sock.getsockname()[1], flush=True)
        return sock, None, None
    if dev is None:
        dev = p2p_device.Device(args)
        print("PORT %d" % dev.sock.getsockname()[1], flush=True)
    socks = [dev.sock] + ([dev.lan] if dev.lan else [])
    last_login = 0.0
    deadline = time.monotonic() + args.wait
    peer = None
    while peer is None and time.monotonic() < deadline:
        if dev.servers and not dev.logged_in and time.monotonic() - last_login >= 1.0:
            last_login = time.monotonic()
            dev.login()
        ready, _, _ = select.select(socks, [], [], 0.05)
        for s in ready:
            dgram, source = s.recvfrom(2048)
            peer = dev.handle(dgram, source, s is dev.lan)
            if peer is not None:
                break
    if peer is None:
        print("NO CLIENT", flush=True)
        return None, None, dev
    print("READY %s:%d" % peer, flush=True)
    return dev.sock, peer, dev


def main(peer_class=None, add_arguments=None, description=__doc__):
    """Runs the device; a camera built on it passes its peer class and its own options."""
    peer_class = peer_class or ChannelPeer
    parser = argparse.ArgumentParser(
        description=description, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    if add_arguments is not None:
        add_arguments(parser)
    parser.add_argument("--direct", action="store_true")
    parser.add_argument("--did", default="")
    parser.add_argument("--servers", default="127.0.0.1,127.0.0.2,127.0.0.3")
    parser.add_argument("--port", type=int, default=60722)
    parser.add_argument("--lan", action="store_true")
    parser.add_argument("--wait", type=float, default=30.0)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--key", required=True)
    parser.add_argument("--answer", default=None)
    parser.add_argument("--state", type=int, action="append", default=[])
    parser.add_argument("--video")
    parser.add_argument("--audio")
    parser.add_argument("--audio-rate", type=int, default=16000)
    parser.add_argument("--channels", default="0,2,3")
    parser.add_argument("--raw", action="append", default=[])
    parser.add_argument("--close-after", type=float, default=None)
    parser.add_argument("--sessions", type=int, default=1)
    args = parser.parse_args()
    dev = None
    for _ in range(args.sessions):
        sock, peer, dev = set_up(args, dev)
        if sock is None:
            return 1
        peer_class(args, sock, peer).run()
        if args.direct:
            sock.close()
        else:
            # What the last client still had on its way belongs to the ended session; the
            # next set-up must not take it for a new client.
            time.sleep(0.05)
            while select.select([sock], [], [], 0)[0]:
                sock.recv(2048)
    return 0


if __name__ == "__main__":
    sys.exit(main())
