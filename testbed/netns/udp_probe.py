"""Tiny UDP peer for network-namespace tests (Python 3 standard library only).

  udp_probe.py recv PORT COUNT TIMEOUT
      Binds 0.0.0.0:PORT, prints "ready", then prints "<sender-address> <payload>" for each new
      payload until COUNT different payloads arrived (exit 0) or TIMEOUT seconds passed (exit 1).
  udp_probe.py send ADDRESS PORT PAYLOAD [REPEAT]
      Sends PAYLOAD (broadcast allowed) REPEAT times, 0.1 s apart.
"""
import socket
import sys
import time


def recv(port, count, timeout):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("0.0.0.0", port))
    print("ready", flush=True)
    seen = set()
    deadline = time.monotonic() + timeout
    while len(seen) < count:
        left = deadline - time.monotonic()
        if left <= 0:
            return 1
        sock.settimeout(left)
        try:
            data, (address, _) = sock.recvfrom(2048)
        except socket.timeout:
            return 1
        payload = data.decode("utf-8", "replace")
        if payload not in seen:
            seen.add(payload)
            print(address, payload, flush=True)
    return 0


def send(address, port, payload, repeat):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    for i in range(repeat):
        if i:
            time.sleep(0.1)
        sock.sendto(payload.encode(), (address, port))
    return 0


def main(argv):
    if len(argv) == 5 and argv[1] == "recv":
        return recv(int(argv[2]), int(argv[3]), float(argv[4]))
    if len(argv) in (5, 6) and argv[1] == "send":
        return send(argv[2], int(argv[3]), argv[4], int(argv[5]) if len(argv) == 6 else 1)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
