#!/usr/bin/python3
"""A camera's local probe address: a plain-HTTP responder for tests of the LAN probe.

Binds --bind (address, port 0 = any), prints "READY <port>", and answers POST by path:

  /ok        {"result": {"deviceId": <--did>}}
  /other     {"result": {"deviceId": "SOMEONE-ELSE"}}
  /noresult  {"code": 0}
  /notjson   a text body
  /slow      the /ok answer after --slow seconds
  /redirect  302 to /ok on this server

Each request is appended to --record as one JSON line (path, content type, body as text); the
body is the test's, never a real key.
"""

import argparse
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--did", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--slow", type=float, default=3.0)
    args = parser.parse_args()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def reply(self, status, body, headers=()):
            data = body.encode()
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8", "replace")
            with open(args.record, "a") as f:
                f.write(
                    json.dumps(
                        {
                            "path": self.path,
                            "type": self.headers.get("Content-Type", ""),
                            "body": body,
                        }
                    )
                    + "\n"
                )
            ok = json.dumps({"result": {"deviceId": args.did}})
            if self.path == "/ok":
                self.reply(200, ok)
            elif self.path == "/other":
                self.reply(200, json.dumps({"result": {"deviceId": "SOMEONE-ELSE"}}))
            elif self.path == "/noresult":
                self.reply(200, json.dumps({"code": 0}))
            elif self.path == "/notjson":
                self.reply(200, "hello")
            elif self.path == "/slow":
                time.sleep(args.slow)
                self.reply(200, ok)
            elif self.path == "/redirect":
                self.reply(302, "", [("Location", "/ok")])
            else:
                self.reply(404, "")

    server = ThreadingHTTPServer((args.bind, 0), Handler)
    server.daemon_threads = True
    print("READY %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
