#!/usr/bin/python3
"""Fake cloud service for the tests.

Listens on 127.0.0.1 only:
  - "pinned":   HTTPS with server.pem (the key clients pin),
  - "unpinned": HTTPS with other.pem (same CA and names, a key nobody pins),
  - "control":  plain HTTP for the test that started it (script replies, read what was
                received, reset, and the commands route modules add).

Every request to the HTTPS listeners is recorded. It is then answered, in this order, by
  1. a scripted reply for its path (set through the control API),
  2. the route registered for its path (modules in routes/, loaded at start),
  3. a JSON 404.
Request-signature verifiers (added by route modules) see every request; their verdict is
recorded with it, and a refusal answers a request that would have gone to a route.

On start it prints one JSON line to stdout: {"port", "unpinnedPort", "controlPort"}. It exits
when its standard input reaches end of file (the test that started it has gone), or on SIGTERM.

Route modules: every routes/<name>.py whose name does not start with "_" is imported in name
order, and its register(cloud) is called with the Cloud object below. See routes/README.md.
"""

import argparse
import base64
import gzip
import importlib.util
import json
import os
import pathlib
import re
import signal
import socket
import ssl
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = pathlib.Path(__file__).resolve().parent


class Reply:
    """One answer. Also the form a scripted reply takes as JSON (see from_json)."""

    def __init__(
        self,
        status=200,
        body=b"",
        headers=None,
        json_body=None,
        delay=0.0,
        gzip_body=False,
        hang=False,
        close=False,
        chunk_size=0,
        chunk_delay=0.0,
        drop_after=None,
        reason=None,
    ):
        if json_body is not None:
            body = json.dumps(json_body, separators=(",", ":"), ensure_ascii=False)
            headers = dict(headers or {})
            headers.setdefault("Content-Type", "application/json; charset=utf-8")
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.status = int(status)
        self.reason = reason
        self.body = bytes(body)
        self.headers = dict(headers or {})
        self.delay = float(delay)  # seconds before anything is sent
        self.gzip = bool(gzip_body)  # send the body gzip-compressed
        self.hang = bool(hang)  # never answer (the connection stays open)
        self.close = bool(close)  # close the connection without any reply
        self.chunk_size = int(chunk_size)  # send the body in pieces of this size ...
        self.chunk_delay = float(chunk_delay)  # ... with this pause between them
        self.drop_after = drop_after  # announce the whole length, close after this many bytes

    @staticmethod
    def from_json(spec):
        """{"status", "headers": {..}, "body": text | "json": value | "bodyBase64": text,
        "delay", "gzip", "hang", "close", "chunkSize", "chunkDelay", "dropAfter", "reason"}"""
        body = spec.get("body", "")
        if "bodyBase64" in spec:
            body = base64.b64decode(spec["bodyBase64"])
        return Reply(
            status=spec.get("status", 200),
            body=body,
            headers=spec.get("headers"),
            json_body=spec.get("json"),
            delay=spec.get("delay", 0),
            gzip_body=spec.get("gzip", False),
            hang=spec.get("hang", False),
            close=spec.get("close", False),
            chunk_size=spec.get("chunkSize", 0),
            chunk_delay=spec.get("chunkDelay", 0),
            drop_after=spec.get("dropAfter"),
            reason=spec.get("reason"),
        )


def json_reply(value, status=200, headers=None):
    return Reply(status=status, json_body=value, headers=headers)


class Request:
    """What a route handler and a verifier see of one request."""

    def __init__(self, listener, method, target, headers, body):
        self.listener = listener
        self.method = method
        split = urllib.parse.urlsplit(target)
        self.path = split.path
        self.query = split.query
        self.params = urllib.parse.parse_qs(split.query, keep_blank_values=True)
        self.headers = headers  # list of (name, value) in arrival order
        self.body = body  # bytes, exactly as received (after de-chunking)
        self._json = None
        self._json_done = False

    def header(self, name, default=None):
        lname = name.lower()
        for k, v in self.headers:
            if k.lower() == lname:
                return v
        return default

    @property
    def json(self):
        """The body parsed as JSON, or None."""
        if not self._json_done:
            self._json_done = True
            try:
                self._json = json.loads(self.body.decode("utf-8")) if self.body else None
            except (ValueError, UnicodeDecodeError):
                self._json = None
        return self._json

    def record(self):
        rec = {
            "listener": self.listener,
            "method": self.method,
            "path": self.path,
            "query": self.query,
            "headers": [[k, v] for k, v in self.headers],
            "body": self.body.decode("utf-8", errors="replace"),
            "bodyBase64": base64.b64encode(self.body).decode("ascii"),
        }
        if self.json is not None:
            rec["json"] = self.json
        return rec


class Cloud:
    """State shared by the listeners, the control API and the route modules."""

    # Reply helpers for route modules: cloud.Reply(...), cloud.json_reply(value, status).
    Reply = Reply
    json_reply = staticmethod(json_reply)

    def __init__(self, options):
        self.options = options  # the parsed command line; modules may read their own --set values
        self.settings = dict(options.settings)
        self.lock = threading.RLock()
        self.stopping = threading.Event()
        self.state = {}  # free for route modules; cleared on reset
        self._requests = []
        self._scripts = {}  # path -> [ {"reply": Reply, "times": n|None, "method": m|None} ]
        self._routes = {}  # (method or None, path) -> handler
        self._patterns = []  # (method or None, compiled regex, handler)
        self._verifiers = []
        self._controls = {}
        self._reset_hooks = []

    # ---- what route modules use -------------------------------------------------------------
    def route(self, path, handler=None, method=None):
        """Registers handler(request) -> Reply | dict | list for a path (any method unless
        method is given). A dict or list becomes a JSON 200 reply. Usable as a decorator."""

        def add(fn):
            with self.lock:
                self._routes[(method.upper() if method else None, path)] = fn
            return fn

        return add(handler) if handler else add

    def route_pattern(self, regex, handler=None, method=None):
        """Like route, for every path that fully matches regex; handler(request, match)."""

        def add(fn):
            with self.lock:
                self._patterns.append((method.upper() if method else None, re.compile(regex), fn))
            return fn

        return add(handler) if handler else add

    def add_verifier(self, fn):
        """fn(request) -> None when the request passes (or is none of its business), else a
        Reply that refuses it. The verifier's name and verdict are recorded with the request."""
        with self.lock:
            self._verifiers.append(fn)
        return fn

    def control(self, name, fn=None):
        """Adds the control command POST /control/<name>: fn(args) -> JSON value."""

        def add(f):
            with self.lock:
                self._controls[name] = f
            return f

        return add(fn) if fn else add

    def on_reset(self, fn):
        with self.lock:
            self._reset_hooks.append(fn)
        return fn

    def setting(self, key, default=None):
        """A value given on the command line as --set key=value."""
        return self.settings.get(key, default)

    # ---- used by the listeners and the control API ------------------------------------------
    def script(self, path, spec):
        entry = {
            "reply": Reply.from_json(spec),
            "times": spec.get("times"),
            "method": spec.get("method", "").upper() or None,
            "listener": spec.get("listener"),
        }
        with self.lock:
            self._scripts.setdefault(path, []).append(entry)

    def take_script(self, request):
        with self.lock:
            entries = self._scripts.get(request.path, [])
            for i, e in enumerate(entries):
                if e["method"] and e["method"] != request.method:
                    continue
                if e["listener"] and e["listener"] != request.listener:
                    continue
                if e["times"] is not None:
                    e["times"] -= 1
                    if e["times"] <= 0:
                        del entries[i]
                return e["reply"]
        return None

    def find_route(self, request):
        with self.lock:
            for key in ((request.method, request.path), (None, request.path)):
                if key in self._routes:
                    return lambda r, fn=self._routes[key]: fn(r)
            for method, regex, fn in self._patterns:
                if method and method != request.method:
                    continue
                m = regex.fullmatch(request.path)
                if m:
                    return lambda r, fn=fn, m=m: fn(r, m)
        return None

    def verify(self, request):
        with self.lock:
            verifiers = list(self._verifiers)
        verdicts, refusal = [], None
        for fn in verifiers:
            try:
                result = fn(request)
            except Exception as e:  # a broken verifier refuses rather than waves through
                traceback.print_exc()
                result = json_reply({"code": -1, "message": "verifier failed: %s" % e}, 500)
            name = getattr(fn, "__name__", "verifier")
            verdicts.append({"verifier": name, "ok": result is None})
            if result is not None and refusal is None:
                refusal = result
        return verdicts, refusal

    def record(self, rec):
        with self.lock:
            self._requests.append(rec)

    def requests(self, path=None):
        with self.lock:
            return [r for r in self._requests if path is None or r["path"] == path]

    def reset(self):
        with self.lock:
            self._requests.clear()
            self._scripts.clear()
            self.state.clear()
            hooks = list(self._reset_hooks)
        for fn in hooks:
            fn()

    def run_control(self, name, args):
        with self.lock:
            fn = self._controls.get(name)
        if fn is None:
            return None
        return fn(args)


class ServiceHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ZQFakeCloud/1.0"

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        if os.environ.get("ZQ_CLOUD_VERBOSE"):
            sys.stderr.write("cloud %s: %s\n" % (self.server.name, fmt % args))

    def _read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            data = bytearray()
            while True:
                line = self.rfile.readline(65537)
                size = int(line.split(b";", 1)[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(65537) not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(data)
                data += self.rfile.read(size)
                self.rfile.readline(65537)
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _handle(self):
        cloud = self.server.cloud
        body = self._read_body()
        request = Request(
            self.server.name, self.command, self.path, list(self.headers.items()), body
        )
        rec = request.record()
        verdicts, refusal = cloud.verify(request)
        if verdicts:
            rec["verification"] = verdicts
        cloud.record(rec)

        reply = cloud.take_script(request)
        if reply is None:
            route = cloud.find_route(request)
            if route is not None:
                if refusal is not None:
                    reply = refusal
                else:
                    try:
                        reply = route(request)
                    except Exception as e:
                        traceback.print_exc()
                        reply = json_reply({"code": -1, "message": "route failed: %s" % e}, 500)
                    if isinstance(reply, (dict, list)):
                        reply = json_reply(reply)
                    elif reply is None:
                        reply = Reply(status=204)
            else:
                reply = json_reply({"code": 404, "message": "no route for " + request.path}, 404)
        self._send(reply)

    def _send(self, reply):
        if reply.delay > 0:
            if self.server.cloud.stopping.wait(reply.delay):
                self.close_connection = True
                return
        if reply.hang:
            # Never answer: hold the connection until the server stops.
            self.server.cloud.stopping.wait()
            self.close_connection = True
            return
        if reply.close:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        body = reply.body
        headers = dict(reply.headers)
        if reply.gzip:
            body = gzip.compress(body)
            headers["Content-Encoding"] = "gzip"
        self.send_response(reply.status, reply.reason)
        for k, v in headers.items():
            self.send_header(k, v)
        if self.command != "HEAD" and reply.status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        else:
            body = b""
        self.end_headers()
        limit = len(body) if reply.drop_after is None else min(len(body), int(reply.drop_after))
        step = reply.chunk_size if reply.chunk_size > 0 else max(limit, 1)
        sent = 0
        while sent < limit:
            piece = body[sent : min(sent + step, limit)]
            self.wfile.write(piece)
            self.wfile.flush()
            sent += len(piece)
            if reply.chunk_delay > 0 and sent < limit:
                if self.server.cloud.stopping.wait(reply.chunk_delay):
                    break
        if reply.drop_after is not None:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = _handle


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        if os.environ.get("ZQ_CLOUD_VERBOSE"):
            sys.stderr.write("cloud control: %s\n" % (fmt % args))

    def _reply(self, status, value):
        data = json.dumps(value).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        cloud = self.server.cloud
        split = urllib.parse.urlsplit(self.path)
        params = urllib.parse.parse_qs(split.query)
        if split.path == "/control/ping":
            return self._reply(200, {"ok": True})
        if split.path == "/control/requests":
            return self._reply(200, cloud.requests(params.get("path", [None])[0]))
        return self._reply(404, {"error": "unknown control " + split.path})

    def do_POST(self):
        cloud = self.server.cloud
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            args = json.loads(raw.decode("utf-8")) if raw else {}
        except ValueError as e:
            return self._reply(400, {"error": "bad JSON: %s" % e})
        path = urllib.parse.urlsplit(self.path).path
        try:
            if path == "/control/script":
                cloud.script(args["path"], args.get("reply", {}))
                return self._reply(200, {"ok": True})
            if path == "/control/reset":
                cloud.reset()
                return self._reply(200, {"ok": True})
            if path.startswith("/control/"):
                result = cloud.run_control(path[len("/control/") :], args)
                if result is not None or path[len("/control/") :] in cloud._controls:
                    return self._reply(200, result)
        except Exception as e:
            traceback.print_exc()
            return self._reply(500, {"error": "%s: %s" % (type(e).__name__, e)})
        return self._reply(404, {"error": "unknown control " + path})


# How long a connection may take to finish its TLS handshake, as a real server bounds it.
HANDSHAKE_SECONDS = 30


class Listener(ThreadingHTTPServer):
    daemon_threads = True
    # A fixed port (the demo's) is free again at once after the previous run, despite its
    # connections in TIME_WAIT; two live listeners still cannot share it.
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, name, cloud, handler, tls_context=None, port=0):
        self.name = name
        self.cloud = cloud
        self.tls_context = tls_context
        super().__init__(("127.0.0.1", port), handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, on the connection's own thread, so a client that
        # connects and says nothing (or fails the handshake) never blocks the accept loop.
        if self.tls_context is not None:
            try:
                request.settimeout(HANDSHAKE_SECONDS)
                request = self.tls_context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except TimeoutError:
                # The client sees only a lost connection; say here which side gave up.
                sys.stderr.write(
                    "cloud %s: gave up the TLS handshake with %s:%d after %d s\n"
                    % (self.name, client_address[0], client_address[1], HANDSHAKE_SECONDS)
                )
                return
            except (ssl.SSLError, OSError):
                return
        try:
            super().finish_request(request, client_address)
        except (ConnectionError, ssl.SSLError, TimeoutError):
            pass

    def handle_error(self, request, client_address):
        if os.environ.get("ZQ_CLOUD_VERBOSE"):
            super().handle_error(request, client_address)


def tls_context(certs, name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(str(certs / (name + ".pem")), str(certs / (name + ".key")))
    ctx.set_alpn_protocols(["http/1.1"])
    return ctx


def load_routes(cloud, folder):
    for path in sorted(folder.glob("*.py")):
        if path.name.startswith("_"):
            continue
        spec = importlib.util.spec_from_file_location("zqcloud_routes_" + path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        register = getattr(module, "register", None)
        if register is None:
            raise RuntimeError("%s has no register(cloud)" % path)
        register(cloud)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--certs", required=True, help="folder made by make-certs.sh")
    parser.add_argument(
        "--routes",
        default=str(HERE / "routes"),
        help="folder of route modules (default: routes/ beside this file)",
    )
    parser.add_argument(
        "--set",
        dest="settings",
        action="append",
        default=[],
        type=lambda s: tuple(s.split("=", 1)) if "=" in s else (s, ""),
        help="key=value handed to route modules (cloud.setting(key))",
    )
    parser.add_argument(
        "--port",
        type=int,
        default=0,
        help="port of the pinned listener (default: one the OS picks); the demo "
        "uses a fixed one",
    )
    parser.add_argument(
        "--control-port",
        type=int,
        default=0,
        help="port of the control listener (default: one the OS picks)",
    )
    options = parser.parse_args()

    certs = pathlib.Path(options.certs)
    cloud = Cloud(options)
    load_routes(cloud, pathlib.Path(options.routes))

    try:
        listeners = [
            Listener("pinned", cloud, ServiceHandler, tls_context(certs, "server"), options.port),
            Listener("unpinned", cloud, ServiceHandler, tls_context(certs, "other")),
            Listener("control", cloud, ControlHandler, port=options.control_port),
        ]
    except OSError as e:
        sys.stderr.write(
            "cloud: cannot listen on 127.0.0.1 (port %d, control port %d): %s\n"
            % (options.port, options.control_port, e.strerror or e)
        )
        sys.exit(1)
    for listener in listeners:
        threading.Thread(
            target=listener.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True
        ).start()

    done = threading.Event()

    def stop(*_):
        done.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()

    sys.stdout.write(
        json.dumps(
            {
                "port": listeners[0].server_address[1],
                "unpinnedPort": listeners[1].server_address[1],
                "controlPort": listeners[2].server_address[1],
            }
        )
        + "\n"
    )
    sys.stdout.flush()

    while not done.wait(0.5):
        pass
    cloud.stopping.set()
    for listener in listeners:
        listener.shutdown()
        listener.server_close()
    # Handler threads may still be parked in a never-answer reply; they are daemons.
    os._exit(0)


if __name__ == "__main__":
    main()
