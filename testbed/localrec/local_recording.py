#!/usr/bin/env python3
"""A camera's own memory-card recording service on the local network, for tests that run in a
private network namespace (testbed/netns/netns-run).

  local_recording.py --address A [--port 80] --record FILE --ready FILE

Listens on A:port (plain HTTP, as cameras serve it) and on A:port+1 (a place a redirect could
send a request to). Every request that arrives on either is appended to the record file as one
JSON line {"port", "method", "path", "query", "params" (decoded), "headers": [[name, value]...], "json"}. The ready
file is written once both listen.

Answers (POST, path below any root such as "/api"):
  .../v1/group-list      {"status": "ok", "result": {"groups": [one segment]}}
  .../v1/group-calendar  {"status": "ok", "result": {"cdates": ["20240601"]}}
  .../v1/remove-groups   {"ok": 1}
A path that starts with "/redirect/" is answered with 307 to the second listener instead.
Standard library only; it runs until it is killed.
"""

import argparse
import json
import socketserver
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

REPLIES = {
    "v1/group-list": {
        "status": "ok",
        "result": {
            "groups": [
                {
                    "groupId": "sd-1",
                    "tsStart": "1717000000000",
                    "tsEnd": "1717000060000",
                    "m3u8Url": "http://camera/sd-1.m3u8",
                }
            ]
        },
    },
    "v1/group-calendar": {"status": "ok", "result": {"cdates": ["20240601"]}},
    "v1/remove-groups": {"ok": 1},
}


class Server(ThreadingHTTPServer):
    def server_bind(self):
        # HTTPServer would look its own name up, which a private network cannot answer.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--record", required=True)
    parser.add_argument("--ready", required=True)
    args = parser.parse_args()
    lock = threading.Lock()
    second = args.port + 1

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def reply(self, status, body, headers=()):
            data = json.dumps(body).encode()
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            raw = self.rfile.read(length)
            try:
                body = json.loads(raw)
            except ValueError:
                body = None
            parts = urlsplit(self.path)
            entry = {
                "port": self.server.server_address[1],
                "method": "POST",
                "path": parts.path,
                "query": parts.query,
                "params": parse_qs(parts.query),
                "headers": [[k, v] for k, v in self.headers.items()],
                "json": body,
            }
            with lock, open(args.record, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")
            if parts.path.startswith("/redirect/"):
                target = "http://%s:%d/stolen" % (args.address, second)
                self.reply(307, {"moved": target}, [("Location", target)])
                return
            for name, answer in REPLIES.items():
                if parts.path.endswith("/" + name):
                    self.reply(200, answer)
                    return
            self.reply(404, {"code": 404, "message": "no such operation"})

        do_GET = do_POST

    servers = [Server((args.address, port), Handler) for port in (args.port, second)]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(args.ready, "w", encoding="utf-8") as out:
        out.write("ready\n")
    threading.Event().wait()


if __name__ == "__main__":
    main()
