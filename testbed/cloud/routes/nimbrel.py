"""The desktop client's profile of the fake cloud (nimbrel_desk).

Everything lives under the path prefix /nimbrel/, so it never meets the other client's routes:
  /nimbrel/sdc/api/v1/app-startup        start-up portal (unsigned)
  /nimbrel/sdc/api/v1/dev-config         the start-up portal's configuration service
  /nimbrel/uac/api/v1/account-node-query account portal (unsigned)
  /nimbrel/node/v3/outer-challenge       account node: challenge (unsigned)
  /nimbrel/node/v1/signin                account node: sign-in with the sealed password (unsigned)
  /nimbrel/node/v3/signout, /v3/device-list       (signed)
  /nimbrel/region/<name>/v1/dev-config   a region's configuration service (signed)
  /nimbrel/gw/v1/fetch-infos, /v1/snapshot        device gateway (signed)
  /nimbrel/ka/v1/wakeup                  keep-alive service (signed)
  /nimbrel/emc/v1/alarms-survey          event portal (signed)
  /nimbrel/dev-emc/v1[/<type>]/alarms-list, -calendar, -remove   event service (signed)
  GET /nimbrel/clips/<name>              alert clips (unsigned; HEAD gives their length)
  GET /nimbrel/pics/<deviceId>-<n>.jpg   preview pictures (unsigned; routes/nimbrel_pics.py)

Requests of a session are checked the way this client signs them: "Authorization" carries
"Bearer " + the session's access token and "X-UAC-Signature" carries
"UAC1-HMAC-SHA256;<T>;<G>", where G is HMAC-SHA256 keyed by the session's sign token over
"HMAC-SHA256\\n<T>\\n" + hex(SHA-256("POST\\n<path>\\n" + hex(SHA-256(body)) + "\\n")), in
Base64 with the URL-safe alphabet and no padding. The sealed password of the sign-in is opened
with PyNaCl (crypto_box: the server's secret key and the client's public key of the challenge).

Control commands (CloudServer::control):
  nimbrel-accounts  {"accounts": {name: password}}      replaces the accounts
  nimbrel-devices   {"devices": [...]}                  replaces the device fixture
  nimbrel-alarms    {"alarms": {deviceId: [alarm, ...]}} replaces the alarms
  nimbrel-busy-day  {"deviceId", "cdate", "count", "base"} a day of that many alarms
  nimbrel-clip      {"name", "bodyBase64"}              adds a clip
  nimbrel-clip-pace {"chunkSize", "chunkDelay"}         serves clips in pieces with pauses; {}
                    at full speed again
  nimbrel-refuse-remove {"message"} refuses every alarm removal with that message; {} accepts
                    them again
A device of the fixture may carry "capability" and "protectionPlan" members: they are merged
into (or added to) its information record.
  nimbrel-state     {}                                  sessions, opened passwords, wake-ups
"""

import base64
import copy
import datetime
import hashlib
import hmac
import json
import secrets
import time

from nacl.public import Box, PrivateKey, PublicKey

PREFIX = "/nimbrel/"
UNSIGNED = {
    "/nimbrel/sdc/api/v1/app-startup",
    "/nimbrel/uac/api/v1/account-node-query",
    "/nimbrel/node/v3/outer-challenge",
    "/nimbrel/node/v1/signin",
}
CLOCK_SKEW_MS = 5 * 60 * 1000
# The rendezvous servers a device's "stunServers" names: those of testbed/p2p/rendezvous.py
# (inside a private network of testbed/netns). A device of the fixture may name its own.
RENDEZVOUS_SERVERS = "127.0.0.1,127.0.0.2,127.0.0.3"

DEFAULT_ACCOUNTS = {"ann@example.com": "correct horse \u00fc", "15550001111": "phone-pass"}

# A device: its list entry, general record, configuration and information, in short form.
DEFAULT_DEVICES = [
    {
        "deviceId": "CAM-A",
        "aliasName": "Front door",
        "deviceType": 1,
        "sdcName": "eu",
        "onlineStatus": "2",
        "deviceMode": "ZQ-C1",
    },
    {
        "deviceId": "CAM-B",
        "aliasName": "Garden",
        "deviceType": 2,
        "sdcName": None,
        "onlineStatus": "2",
        "deviceMode": "ZQ-P2",
        "conType": 1,
        "conStatus": 1,
    },
    {
        "deviceId": "BAT-4",
        "aliasName": "Gate",
        "deviceType": 4,
        "sdcName": "eu",
        "onlineStatus": "2",
        "deviceMode": "ZQ-B4",
        "vendorCode": "GTV",
    },
    {
        "deviceId": "OFF-1",
        "aliasName": "Cellar",
        "deviceType": 1,
        "sdcName": "eu",
        "onlineStatus": "1",
        "deviceMode": "ZQ-C1",
    },
    {
        "deviceId": "BELL-5",
        "aliasName": "Doorbell",
        "deviceType": 5,
        "sdcName": None,
        "onlineStatus": "2",
        "deviceMode": "ZQ-D5",
    },
]


def b64(data):
    return base64.b64encode(data).decode("ascii")


def expected_signature(sign_token, timestamp, path, body):
    canonical = (
        b"POST\n"
        + path.encode("utf-8")
        + b"\n"
        + hashlib.sha256(body).hexdigest().encode("ascii")
        + b"\n"
    )
    to_sign = (
        b"HMAC-SHA256\n"
        + timestamp.encode("ascii")
        + b"\n"
        + hashlib.sha256(canonical).hexdigest().encode("ascii")
    )
    mac = hmac.new(sign_token.encode("utf-8"), to_sign, hashlib.sha256).digest()
    return base64.urlsafe_b64encode(mac).decode("ascii").rstrip("=")


def register(cloud):
    def st():
        with cloud.lock:
            return _state()

    def _state():
        s = cloud.state.get("nimbrel")
        if s is None:
            s = {
                "accounts": dict(DEFAULT_ACCOUNTS),
                "devices": copy.deepcopy(DEFAULT_DEVICES),
                "alarms": {},
                "clips": {},
                "challenges": {},  # agentToken -> keys of the pending challenge
                "sessions": {},  # accessToken -> session
                "opened": [],  # sign-in attempts: the password the server opened
                "wakeups": [],
                "snapshots": {},  # deviceId -> preview number
            }
            cloud.state["nimbrel"] = s
        return s

    def base(request):
        return "https://" + request.header("Host", "127.0.0.1")

    def ok(result=None):
        reply = {"status": "ok"}
        if result is not None:
            reply["result"] = result
        return reply

    def fail(message, code=400, status=200):
        return cloud.json_reply({"status": "error", "code": code, "message": message}, status)

    def data(request):
        body = request.json
        if not isinstance(body, dict) or "meta" not in body or "data" not in body:
            return None
        return body["data"]

    def session(request):
        auth = request.header("Authorization", "")
        if not auth.startswith("Bearer "):
            return None
        return st()["sessions"].get(auth[len("Bearer ") :])

    # ---- signature check of every signed request of this profile ------------------------------
    @cloud.add_verifier
    def nimbrel_signature(request):
        if not request.path.startswith(PREFIX) or request.method != "POST":
            return None
        if not request.header("x-agent-token"):
            return fail("missing agent token", 401, 401)
        if request.path in UNSIGNED:
            if request.header("Authorization") or request.header("X-UAC-Signature"):
                return fail("unexpected credentials before sign-in", 401, 401)
            return None
        sess = session(request)
        if sess is None:
            return fail("unknown access token", 1008, 401)
        parts = (request.header("X-UAC-Signature") or "").split(";")
        if len(parts) != 3 or parts[0] != "UAC1-HMAC-SHA256" or not parts[1].isdigit():
            return fail("malformed signature header", 401, 401)
        if abs(int(parts[1]) - int(time.time() * 1000)) > CLOCK_SKEW_MS:
            return fail("signature time stamp out of range", 401, 401)
        want = expected_signature(sess["signToken"], parts[1], request.path, request.body)
        if not hmac.compare_digest(want, parts[2]):
            return fail("signature mismatch", 401, 401)
        return None

    # ---- sign-in chain ------------------------------------------------------------------------
    @cloud.route("/nimbrel/sdc/api/v1/app-startup", method="POST")
    def app_startup(request):
        root = base(request)
        return ok(
            {
                "appConfig": {
                    "emcPortalUrl": root + "/nimbrel/emc",
                    "agreementUrl": root + "/nimbrel/pages/terms.html",
                    "privacyUrl": root + "/nimbrel/pages/privacy.html",
                    "curAppVersionValue": 10203,
                },
                "multiSdc": [
                    {
                        "name": "eu",
                        "defaultOpt": "1",
                        "serverOpt": "eu",
                        "regionOpts": ["DE", "FR"],
                        "devUrl": root + "/nimbrel/region/eu",
                        "appUrl": root + "/nimbrel/region/eu",
                        "portalMgrUrl": root + "/nimbrel/region/eu",
                    },
                    {"name": "us", "regionOpts": ["US"], "appUrl": root + "/nimbrel/region/us"},
                ],
            }
        )

    @cloud.route("/nimbrel/uac/api/v1/account-node-query", method="POST")
    def account_node(request):
        d = data(request) or {}
        name = d.get("username")
        return ok(
            {
                "accountExisted": name in st()["accounts"],
                "nodeName": "node-1",
                "uacNodeUrl": base(request) + "/nimbrel/node",
                "crCode": d.get("crCode"),
                "ctCode": d.get("ctCode"),
            }
        )

    @cloud.route("/nimbrel/node/v3/outer-challenge", method="POST")
    def challenge(request):
        d = data(request) or {}
        if d.get("action") != "signin" or not d.get("agentToken"):
            return fail("bad challenge request")
        server = PrivateKey.generate()
        client = PrivateKey.generate()
        st()["challenges"][d["agentToken"]] = {
            "username": d.get("username"),
            "serverSecret": bytes(server),
            "clientPublic": bytes(client.public_key),
        }
        return ok(
            {
                "serverPubKey": b64(bytes(server.public_key)),
                "clientPubKey": b64(bytes(client.public_key)),
                "clientSecretKey": b64(bytes(client)),
            }
        )

    @cloud.route("/nimbrel/node/v1/signin", method="POST")
    def signin(request):
        d = data(request) or {}
        keys = st()["challenges"].pop(d.get("agentToken"), None)
        if keys is None or keys["username"] != d.get("username"):
            return fail("no challenge for this agent")
        try:
            nonce = base64.b64decode(d["nonce"], validate=True)
            sealed = base64.b64decode(d["password"], validate=True)
            box = Box(PrivateKey(keys["serverSecret"]), PublicKey(keys["clientPublic"]))
            password = box.decrypt(sealed, nonce).decode("utf-8")
        except Exception as e:  # a box that does not open is a wrong password to the client
            st()["opened"].append({"username": d.get("username"), "error": str(e)})
            return fail("The account or the password is wrong", 1002)
        st()["opened"].append(
            {
                "username": d.get("username"),
                "password": password,
                "nonceBytes": len(nonce),
                "sealedBytes": len(sealed),
            }
        )
        expected = ("windows", "password", "PC", "scope")
        got = tuple(d.get(k) for k in ("osName", "grantType", "origin", "scope"))
        if got != expected:
            return fail("unexpected sign-in members %r" % (got,))
        if st()["accounts"].get(d.get("username")) != password:
            return fail("The account or the password is wrong", 1002)
        access = "at-" + secrets.token_hex(12)
        sess = {
            "username": d["username"],
            "accessToken": access,
            "refreshToken": "rt-" + secrets.token_hex(12),
            "signToken": "st-" + secrets.token_urlsafe(18),
            "agentToken": d.get("agentToken"),
        }
        st()["sessions"][access] = sess
        return ok(
            {
                "accessToken": access,
                "refreshToken": sess["refreshToken"],
                "scope": "scope",
                "tokenType": "bearer",
                "accessExpiresIn": 7200,
                "refreshExpiresIn": "2592000",
                "signToken": sess["signToken"],
                "uid": 4711,
                "alias": d["username"].split("@")[0],
                "pushEnable": True,
                "ident": {
                    "nodeName": "node-1",
                    "uacNodeUrl": base(request) + "/nimbrel/node",
                    "region": "DE",
                    "continent": "EU",
                    "status": 1,
                },
            }
        )

    @cloud.route("/nimbrel/node/v3/signout", method="POST")
    def signout(request):
        sess = session(request)
        d = data(request) or {}
        if sess is None or d.get("refreshToken") != sess["refreshToken"]:
            return fail("unknown refresh token")
        st()["sessions"].pop(sess["accessToken"], None)
        return ok()

    # ---- devices ------------------------------------------------------------------------------
    def device(did):
        for dev in st()["devices"]:
            if dev["deviceId"] == did:
                return dev
        return None

    @cloud.route("/nimbrel/node/v3/device-list", method="POST")
    def device_list(request):
        con, gen = [], []
        for dev in st()["devices"]:
            con.append(
                {
                    "deviceId": dev["deviceId"],
                    "aliasName": dev["aliasName"],
                    "deviceType": dev["deviceType"],
                    "shares": 0,
                    "conType": dev.get("conType", 0),
                    "conStatus": dev.get("conStatus", 1),
                    "bindStatus": "1",
                    "conTs": 1700000000000,
                }
            )
            config = {"sdcName": dev["sdcName"]} if dev.get("sdcName") else {}
            general = {
                "master": "ann",
                "deviceId": dev["deviceId"],
                "deviceType": dev["deviceType"],
                "deviceMode": dev["deviceMode"],
                "prodName": "Cam",
                "context": dev.get("context", json.dumps({"config": config})),
                "activeTime": 1700000000000,
            }
            if dev.get("vendorCode"):
                general["vendorCode"] = dev["vendorCode"]
            gen.append(general)
        return ok({"conDevices": con, "devGenerals": gen})

    def dev_config(request, service):
        d = data(request) or {}
        root = base(request)
        out = []
        for entry in d.get("devices", []):
            dev = device(entry.get("deviceId"))
            if dev is None or (dev.get("sdcName") or "portal") != service:
                continue
            if (
                entry.get("deviceType") != dev["deviceType"]
                or entry.get("deviceMode") != dev["deviceMode"]
            ):
                return fail("device %s sent with the wrong type or mode" % dev["deviceId"])
            out.append(
                {
                    "devSdcUrl": root + "/nimbrel/region/" + service,
                    "sdcName": service,
                    "deviceId": dev["deviceId"],
                    "deviceType": dev["deviceType"],
                    "_uts": "1",
                    "appKeepAliveUrl": root + "/nimbrel/ka",
                    "devEmcUrl": root + "/nimbrel/dev-emc",
                    "stunServers": dev.get("stunServers", RENDEZVOUS_SERVERS),
                    "gatewayUrl": root + "/nimbrel/gw",
                    "emcUrl": root + "/nimbrel/dev-emc",
                }
            )
        return ok({"devices": out})

    @cloud.route("/nimbrel/sdc/api/v1/dev-config", method="POST")
    def portal_dev_config(request):
        return dev_config(request, "portal")

    @cloud.route_pattern(r"/nimbrel/region/(\w+)/v1/dev-config", method="POST")
    def region_dev_config(request, match):
        return dev_config(request, match.group(1))

    def with_device_extras(dev, info):
        info["capability"].update(dev.get("capability", {}))
        if "protectionPlan" in dev:
            info["protectionPlan"] = dev["protectionPlan"]

    def info_of(request, dev):
        did = dev["deviceId"]
        n = st()["snapshots"].get(did, 1)
        out = {
            "did": did,
            "dtype": dev["deviceType"],
            "deviceId": did,
            "deviceType": dev["deviceType"],
            "info": {
                "base": {
                    "deviceId": did,
                    "aliasName": dev["aliasName"],
                    "accessKey": "ak-" + did,
                    "onlineStatus": dev["onlineStatus"],
                    "deviceMode": dev["deviceMode"],
                    "deviceType": dev["deviceType"],
                    "snapshotUrl": "%s/nimbrel/pics/%s-%d.jpg" % (base(request), did, n),
                    "chargeStatus": 1 if dev["deviceType"] in (4, 5) else 0,
                    "batteryCapacity": 80,
                },
                "capability": {
                    "qualities": "1:640x360:15:SD,2:1280x720:15:HD",
                    "ptz": "1" if dev["deviceType"] == 2 else "0",
                },
                "timeConfig": {"tzValue": "480", "tzName": "Asia/Shanghai"},
                "networkConfig": {"netLinkType": "WiFi", "wifiSignal": 3},
            },
        }
        with_device_extras(dev, out["info"])
        return out

    @cloud.route("/nimbrel/gw/v1/fetch-infos", method="POST")
    def fetch_infos(request):
        d = data(request) or {}
        infos = []
        for entry in d.get("devices", []):
            dev = device(entry.get("did"))
            if dev is None:
                continue
            if entry.get("isShare") is not (dev.get("conType") == 1):
                return fail("wrong isShare for " + dev["deviceId"])
            infos.append(info_of(request, dev))
        return ok({"infos": infos})

    @cloud.route("/nimbrel/gw/v1/snapshot", method="POST")
    def snapshot(request):
        d = data(request) or {}
        did = d.get("deviceId")
        if device(did) is None:
            return fail("unknown device")
        st()["snapshots"][did] = st()["snapshots"].get(did, 1) + 1
        return ok()

    @cloud.route("/nimbrel/ka/v1/wakeup", method="POST")
    def wakeup(request):
        d = data(request) or {}
        st()["wakeups"].append(d)
        return ok()

    # ---- alarms -------------------------------------------------------------------------------
    def alarms_of(did):
        return st()["alarms"].setdefault(did, [])

    def check_device_access(d):
        dev = device(d.get("deviceId"))
        if dev is None or d.get("accessKey") != "ak-" + dev["deviceId"]:
            return None
        return dev

    @cloud.route("/nimbrel/emc/v1/alarms-survey", method="POST")
    def alarms_survey(request):
        d = data(request) or {}
        if base(request) + "/nimbrel/dev-emc" not in d.get("devEmcUrls", []):
            return ok({"alarms": []})
        latest = []
        for did in sorted(st()["alarms"]):
            alarms = sorted(st()["alarms"][did], key=lambda a: a.get("cts", ""))
            if alarms:
                latest.append(alarms[-1])
        return ok({"alarms": latest})

    @cloud.route_pattern(
        r"/nimbrel/dev-emc/v1(?:/(\d+))?/alarms-(list|calendar|remove)", method="POST"
    )
    def alarm_ops(request, match):
        d = data(request) or {}
        dev = check_device_access(d)
        if dev is None:
            return fail("unknown device or access key")
        kind = str(dev["deviceType"]) if dev["deviceType"] in (5, 6) else None
        if match.group(1) != kind:
            return fail("alarm path of the wrong device kind")
        alarms = alarms_of(dev["deviceId"])
        op = match.group(2)
        if op == "list":
            day = [a for a in alarms if a.get("cdate") == d.get("cdate")]
            return ok({"alarms": sorted(day, key=lambda a: a.get("cts", ""), reverse=True)})
        if op == "calendar":
            return ok({"cdates": sorted({a.get("cdate") for a in alarms if a.get("cdate")})})
        refusal = st().get("refuseRemove")
        if refusal is not None:
            return fail(refusal)
        gone = set(d.get("ctss", []))
        st()["alarms"][dev["deviceId"]] = [
            a for a in alarms if not (a.get("cdate") == d.get("cdate") and a.get("cts") in gone)
        ]
        return ok()

    @cloud.route_pattern(r"/nimbrel/clips/([\w.-]+)", method="GET")
    def clip(request, match):
        body = st()["clips"].get(match.group(1))
        if body is None:
            return cloud.Reply(404, b"no such clip", {"Content-Type": "text/plain"})
        pace = st().get("clipPace") or {}
        return cloud.Reply(
            200,
            body,
            {"Content-Type": "video/mp2t"},
            chunk_size=int(pace.get("chunkSize", 0)),
            chunk_delay=float(pace.get("chunkDelay", 0.0)),
        )

    # The clip's headers alone, with the length its GET carries.
    @cloud.route_pattern(r"/nimbrel/clips/([\w.-]+)", method="HEAD")
    def clip_head(request, match):
        body = st()["clips"].get(match.group(1))
        if body is None:
            return cloud.Reply(404, b"", {"Content-Type": "text/plain"})
        return cloud.Reply(
            200, b"", {"Content-Type": "video/mp2t", "Content-Length": str(len(body))}
        )

    # ---- control ------------------------------------------------------------------------------
    @cloud.control("nimbrel-accounts")
    def set_accounts(args):
        st()["accounts"] = dict(args.get("accounts", {}))
        return {"ok": True}

    @cloud.control("nimbrel-devices")
    def set_devices(args):
        st()["devices"] = list(args.get("devices", []))
        return {"ok": True}

    @cloud.control("nimbrel-alarms")
    def set_alarms(args):
        st()["alarms"] = {k: list(v) for k, v in args.get("alarms", {}).items()}
        return {"ok": True}

    @cloud.control("nimbrel-busy-day")
    def busy_day(args):
        """A busy camera's day: "count" alarms of "deviceId" on "cdate" (yyyyMMdd), spread over
        the day, shaped as desk_alerts.py writes them (a picture, a clip, a recognition result
        now and then); replaces that device's alarms."""
        did, cdate, count = args["deviceId"], args["cdate"], int(args["count"])
        day = datetime.datetime.strptime(cdate, "%Y%m%d")
        base = args["base"].rstrip("/")
        alarms = []
        for i in range(count):
            when = day + datetime.timedelta(seconds=i * 86400 // count)
            alarm = {
                "did": did,
                "cdate": cdate,
                "ctime": when.strftime("%Y%m%d%H%M%S"),
                "cts": str(int(when.timestamp() * 1000)),
                "type": "5010",
                "duration": "4",
                "images": [{"tags": "original", "url": "%s/pics/%s-1.jpg" % (base, did)}],
                "avs": [{"tags": "video", "url": "%s/clips/%s.ts" % (base, did)}],
            }
            if i % 3 == 0:
                alarm["cognitives"] = [{"type": "humanoid", "value": "1", "confidence": "90"}]
            alarms.append(alarm)
        st()["alarms"][did] = alarms
        return {"ok": True}

    @cloud.control("nimbrel-clip")
    def add_clip(args):
        st()["clips"][args["name"]] = base64.b64decode(args.get("bodyBase64", ""))
        return {"ok": True}

    # Clips served slowly: {"chunkSize": bytes, "chunkDelay": seconds}; {} for full speed.
    @cloud.control("nimbrel-clip-pace")
    def clip_pace(args):
        st()["clipPace"] = {k: args[k] for k in ("chunkSize", "chunkDelay") if k in args}
        return {"ok": True}

    @cloud.control("nimbrel-refuse-remove")
    def refuse_remove(args):
        st()["refuseRemove"] = (args or {}).get("message")
        return {"ok": True}

    @cloud.control("nimbrel-state")
    def state(args):
        s = st()
        return {
            "sessions": list(s["sessions"].values()),
            "opened": s["opened"],
            "wakeups": s["wakeups"],
            "alarms": s["alarms"],
            "snapshots": s["snapshots"],
        }
