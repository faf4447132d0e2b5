#!/usr/bin/python3
"""A send the network refuses is a lost datagram for the Python peers.

An nftables drop on the output hook makes sendto fail with EPERM. The reference peer of the
data channel (drw_peer.py, which the Python cameras use) and the devices' and rendezvous
servers' senders (p2p_codec.send_datagram) must go on as if the datagram were lost: here the
peer's socket refuses every send for a while, as such a rule does, and the peer still delivers
and echoes every byte once sends pass again.
"""

import argparse
import errno
import hashlib
import os
import socket
import struct
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import drw_peer  # noqa: E402
import p2p_codec  # noqa: E402


class RefusingSocket:
    """A real UDP socket whose sends fail with EPERM while `refuse` is set."""

    def __init__(self, sock):
        self.sock = sock
        self.refuse = False
        self.refused = 0

    def sendto(self, data, to):
        if self.refuse:
            self.refused += 1
            raise PermissionError(errno.EPERM, os.strerror(errno.EPERM))
        return self.sock.sendto(data, to)

    def __getattr__(self, name):
        return getattr(self.sock, name)


class RefusedSendTest(unittest.TestCase):
    def test_send_datagram_reports_a_refused_send_as_lost(self):
        sock = RefusingSocket(socket.socket(socket.AF_INET, socket.SOCK_DGRAM))
        self.addCleanup(sock.sock.close)
        sock.refuse = True
        self.assertFalse(p2p_codec.send_datagram(sock, b"x", ("127.0.0.1", 9)))
        sock.refuse = False
        self.assertTrue(p2p_codec.send_datagram(sock, b"x", ("127.0.0.1", 9)))

        class Broken:
            def sendto(self, data, to):
                raise OSError(errno.EBADF, "bad descriptor")

        # A fault of the peer itself is not a lost datagram.
        with self.assertRaises(OSError):
            p2p_codec.send_datagram(Broken(), b"x", ("127.0.0.1", 9))

    def test_echo_peer_survives_refused_sends_and_delivers_everything(self):
        peer = drw_peer.Peer(argparse.Namespace(echo=True, idle=30.0))
        refusing = RefusingSocket(peer.sock)
        peer.sock = refusing
        port = refusing.sock.getsockname()[1]
        failure = []

        def serve():
            try:
                peer.run()
            except BaseException as e:  # noqa: BLE001 - the test reports it
                failure.append(e)

        client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        client.bind(("127.0.0.1", 0))
        client.settimeout(0.05)
        self.addCleanup(client.close)
        refusing.refuse = True
        runner = threading.Thread(target=serve, daemon=True)
        runner.start()

        blocks = [bytes([i]) * 200 for i in range(8)]
        sent = b"".join(blocks)
        echoed = bytearray()
        acked = set()
        echo_index = 0
        deadline = time.monotonic() + 60
        lifted_at = time.monotonic() + 1.0
        while time.monotonic() < deadline and (len(echoed) < len(sent) or len(acked) < 8):
            if refusing.refuse and time.monotonic() > lifted_at:
                refusing.refuse = False
            for i, block in enumerate(blocks):
                if i not in acked:
                    payload = bytes([0xD1, 0]) + struct.pack(">H", i) + block
                    client.sendto(drw_peer.datagram(drw_peer.MSG_DRW, payload), ("127.0.0.1", port))
            try:
                while True:
                    dgram, _ = client.recvfrom(4096)
                    kind, payload = dgram[1], dgram[4:]
                    if kind == drw_peer.MSG_DRW_ACK and payload[0] == 0xD1:
                        count = struct.unpack(">H", payload[2:4])[0]
                        for k in range(count):
                            acked.add(struct.unpack(">H", payload[4 + 2 * k : 6 + 2 * k])[0])
                    elif kind == drw_peer.MSG_DRW and payload[1] == 0:
                        index = struct.unpack(">H", payload[2:4])[0]
                        if index > echo_index:
                            continue  # not acknowledged: the peer sends it again
                        if index == echo_index:
                            echoed += payload[4:]
                            echo_index += 1
                        ack = bytes([0xD1, 0]) + struct.pack(">HH", 1, index)
                        client.sendto(
                            drw_peer.datagram(drw_peer.MSG_DRW_ACK, ack), ("127.0.0.1", port)
                        )
            except socket.timeout:
                pass
            self.assertFalse(failure, "the peer died on a refused send: %r" % failure)
        client.sendto(drw_peer.datagram(drw_peer.MSG_CLOSE, b""), ("127.0.0.1", port))
        runner.join(30)
        self.assertFalse(failure, "the peer died on a refused send: %r" % failure)
        self.assertFalse(runner.is_alive())
        self.assertGreater(refusing.refused, 0, "no send was refused: the test proved nothing")
        self.assertEqual(len(acked), 8)
        self.assertEqual(bytes(echoed), sent)
        self.assertEqual(peer.channels[0].sha.hexdigest(), hashlib.sha256(sent).hexdigest())


if __name__ == "__main__":
    unittest.main()
