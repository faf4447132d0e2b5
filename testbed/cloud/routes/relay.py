"""A TCP relay for tests that need a second address on the same port: control "relay"
{"address": "127.0.0.2", "port": p, "target": q} listens on address:p and forwards every
connection to 127.0.0.1:q unchanged (TLS passes through, ended by the target listener).
Only loopback addresses are accepted."""

import socket
import threading


def _pipe(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    finally:
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def register(cloud):
    @cloud.control("relay")
    def relay(args):
        address = args["address"]
        if not address.startswith("127."):
            raise ValueError("relay listens on loopback only")
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((address, int(args["port"])))
        server.listen(16)
        target = int(args["target"])

        def serve():
            while not cloud.stopping.is_set():
                try:
                    conn, _ = server.accept()
                except OSError:
                    return
                try:
                    upstream = socket.create_connection(("127.0.0.1", target))
                except OSError:
                    conn.close()
                    continue
                threading.Thread(target=_pipe, args=(conn, upstream), daemon=True).start()
                threading.Thread(target=_pipe, args=(upstream, conn), daemon=True).start()

        threading.Thread(target=serve, daemon=True).start()
        return {"ok": True}
