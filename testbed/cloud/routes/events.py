"""The event service of each camera ("emc" host) and the event portal ("emc-portal" host):
alarm calendars, day lists, the alarm survey and summary, removals, feeder logs, share
relations and system messages, with cover pictures and clip addresses.

The alarms belong to the cameras of the "home" account of devices.py. Days are counted in the
time zone the request names ("tzValue", minutes east of UTC; UTC+8 when absent) from the
cloud's clock, or from the day set by control "events" {"today": "yyyyMMdd"}. Camera c1 has
alarms yesterday and 5 and 9 days before today (with "today" 20230303: 2 March, 26 and
22 February); every other camera has alarms today and two days back. Each alarm day of c1 holds
(day number % 4) + 2 alarms, one every 37 minutes from 00:05 on; other cameras hold 2. Control
"events" {"perDay": N} makes each day of c1 a busy one of N alarms spread over the day.

Covers: "https://<host>/covers/<did>-<ctime>.png" (outside "/api/": pictures carry no signature), a small PNG in one colour per camera
(COVER_COLOURS). Clips: "<clipBase>/<clipName>" for every alarm, where control "events"
{"clipBase", "clipName"} or the settings of the same names name them (default: this cloud's
https address + "/clips", and "clip.mp4"); "/clips/<name>" serves files from the
setting "clipDir".

Every event request is checked by the verifier "event_body": "meta" and "data" objects, and in
"data" each member the operation sends, of its JSON kind (text, integer, list of texts,
object); a refusal answers HTTP 400, code 40001, naming the member. A device path carries the
kind number of types 5 and 6 ("v1/5/alarms-list"); one that does not match the camera's kind
is refused with code 40004.
"""

import datetime
import re
import struct
import zlib

BAD_BODY = 40001
BAD_KIND = 40004

COVER_COLOURS = {
    "c1": (0xD0, 0x30, 0x30),
    "c2": (0x30, 0xA0, 0x30),
    "c3": (0x30, 0x30, 0xD0),
    "c5": (0xC0, 0xC0, 0x30),
    "c6": (0xA0, 0x30, 0xA0),
    "b4": (0x30, 0xA0, 0xA0),
    "w": (0x80, 0x80, 0x80),
}
KINDS = {"c1": 1, "w": 1, "s1": 8, "c3": 3, "c6": 6, "c2": 1, "b4": 4, "c5": 5}
C1_DAYS = (1, 5, 9)
OTHER_DAYS = (0, 2)

TEXT, INT, TEXTS, OBJECT = "text", "integer", "list of texts", "object"
MEMBERS = {
    "alarms-calendar": {"tzValue": TEXT, "deviceId": TEXT, "accessKey": TEXT},
    "feedlogs-list": {"ctime": TEXT, "deviceId": TEXT},
    "alarms-list": {
        "deviceId": TEXT,
        "accessKey": TEXT,
        "tzValue": TEXT,
        "cdate": TEXT,
        "limit": INT,
        "today": INT,
        "todayFirst": INT,
        "ctime": INT,
    },
    "remove-share-rel": {"deviceId": TEXT, "slaveUid": TEXT},
    "alarms-remove": {
        "deviceId": TEXT,
        "accessKey": TEXT,
        "cdate": TEXT,
        "ctss": TEXTS,
        "devTzName": TEXT,
    },
    "sysmsg-status": {"appVendorCode": TEXT},
    "sysmsg-list": {"appVendorCode": TEXT},
    "sysmsg-gotone": {"msgid": TEXT},
    "alarms-summary": {},
    "alarms-survey": {},  # the caller's own dictionary
}
# Operations whose path names the device kind (all but the share relation).
DEVICE_OPS = ("alarms-calendar", "feedlogs-list", "alarms-list", "alarms-remove", "alarms-survey")
PATH = re.compile(r"/api/v1/(?:(\d)/)?([a-z-]+)")


def _kind_ok(value, kind):
    if kind == TEXT:
        return isinstance(value, str)
    if kind == INT:
        return isinstance(value, int) and not isinstance(value, bool)
    if kind == TEXTS:
        return isinstance(value, list) and all(isinstance(v, str) for v in value)
    return isinstance(value, dict)


def _png(rgb, width=64, height=36):
    row = b"\x00" + bytes(rgb) * width
    raw = row * height

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw))
        + chunk(b"IEND", b"")
    )


def _host(request):
    host = request.header("Host") or ""
    return host.partition(":")[0]


def _data(request):
    body = request.json if isinstance(request.json, dict) else {}
    data = body.get("data")
    return data if isinstance(data, dict) else {}


def register(cloud):
    def today(offset_minutes):
        with cloud.lock:
            fixed = cloud.state.get("eventsToday")
        if fixed:
            return datetime.datetime.strptime(fixed, "%Y%m%d").date()
        now = datetime.datetime.now(datetime.timezone.utc)
        return (now + datetime.timedelta(minutes=offset_minutes)).date()

    def offset_of(data):
        try:
            return int(str(data.get("tzValue", "480")))
        except ValueError:
            return 480

    def alarm_days(did, offset):
        first = today(offset)
        back = C1_DAYS if did == "c1" else OTHER_DAYS
        return [first - datetime.timedelta(days=n) for n in back]

    def clip_url(request):
        with cloud.lock:
            base = cloud.state.get("clipBase") or cloud.setting("clipBase")
            name = cloud.state.get("clipName") or cloud.setting("clipName", "clip.mp4")
        base = base or "https://%s/clips" % (request.header("Host") or "")
        return "%s/%s" % (base.rstrip("/"), name)

    def alarms_of(request, did, day):
        with cloud.lock:
            removed = set(cloud.state.get("eventsRemoved", ()))
            busy = cloud.state.get("eventsPerDay") if did == "c1" else None
        count = busy or ((day.toordinal() % 4) + 2 if did == "c1" else 2)
        out = []
        for i in range(count):
            # A busy day's alarms are spread over the whole day, to the second.
            seconds = i * 86400 // count if busy else (5 + 37 * i) * 60
            when = datetime.datetime.combine(
                day, datetime.time(seconds // 3600, seconds // 60 % 60, seconds % 60)
            )
            ctime = when.strftime("%Y%m%d%H%M%S")
            cts = str(int(when.replace(tzinfo=datetime.timezone.utc).timestamp() * 1000))
            if (did, cts) in removed:
                continue
            cover = "https://%s/covers/%s-%s.png" % (request.header("Host") or "", did, ctime)
            out.append(
                {
                    "did": did,
                    "ats": "0" if i == 0 else "1",
                    "ctime": ctime,
                    "cdate": day.strftime("%Y%m%d"),
                    "cts": cts,
                    "duration": "12",
                    "images": [
                        {"tags": "thumbnail", "url": cover},
                        {"tags": "original", "url": cover + "?original"},
                    ],
                    "avs": [{"tags": "video", "url": clip_url(request)}],
                    "cognitives": [{"value": "1", "confidence": 90, "type": "humanoid"}],
                    "triggerSource": 2 if KINDS.get(did) in (5, 6) else 1,
                }
            )
        return out

    def latest(request, did):
        offset = 480
        for day in alarm_days(did, offset):
            alarms = alarms_of(request, did, day)
            if alarms:
                return alarms[-1]
        return None

    @cloud.add_verifier
    def event_body(request):
        m = PATH.fullmatch(request.path)
        if not m or m.group(2) not in MEMBERS:
            return None
        body = request.json
        if (
            not isinstance(body, dict)
            or not isinstance(body.get("meta"), dict)
            or not isinstance(body.get("data"), dict)
        ):
            return cloud.json_reply({"code": BAD_BODY, "message": "meta and data objects"}, 400)
        data = body["data"]
        for name, kind in MEMBERS[m.group(2)].items():
            if name not in data or not _kind_ok(data[name], kind):
                return cloud.json_reply(
                    {"code": BAD_BODY, "message": "%s must be a %s" % (name, kind)}, 400
                )
        op, number = m.group(2), m.group(1)
        if _host(request).startswith("emc.") and op in DEVICE_OPS + ("remove-share-rel",):
            did = data.get("deviceId")
            if did is None:
                aclids = data.get("aclids") or [{}]
                did = aclids[0].get("deviceId") if isinstance(aclids[0], dict) else None
            kind = KINDS.get(did)
            wanted = str(kind) if kind in (5, 6) and op != "remove-share-rel" else None
            if number != wanted:
                return cloud.json_reply(
                    {"code": BAD_KIND, "message": "path does not fit kind %s" % kind}, 400
                )
        return None

    @cloud.control("events")
    def events_control(args):
        with cloud.lock:
            if "today" in args:
                cloud.state["eventsToday"] = args["today"]
            if "perDay" in args:
                cloud.state["eventsPerDay"] = args["perDay"]
            for key in ("clipBase", "clipName"):
                if key in args:
                    cloud.state[key] = args[key]
        return {"ok": True}

    @cloud.route_pattern(r"/api/v1/(?:\d/)?alarms-calendar", method="POST")
    def calendar(request, _):
        data = _data(request)
        days = alarm_days(data["deviceId"], offset_of(data)) if data["deviceId"] in KINDS else []
        return {"status": "ok", "result": {"cdates": [d.strftime("%Y%m%d") for d in days]}}

    @cloud.route_pattern(r"/api/v1/(?:\d/)?alarms-list", method="POST")
    def day_list(request, _):
        data = _data(request)
        did, cdate = data["deviceId"], data["cdate"]
        alarms = []
        if did in KINDS and cdate in [
            d.strftime("%Y%m%d") for d in alarm_days(did, offset_of(data))
        ]:
            day = datetime.datetime.strptime(cdate, "%Y%m%d").date()
            alarms = list(reversed(alarms_of(request, did, day)))
        position = alarms[-1] if alarms else {}
        return {
            "status": "ok",
            "result": {
                "alarms": alarms,
                "cts": position.get("cts", ""),
                "ctime": position.get("ctime", ""),
            },
        }

    @cloud.route_pattern(r"/api/v1/(?:\d/)?alarms-(survey|summary)", method="POST")
    def survey(request, _):
        data = _data(request)
        ids = [
            entry.get("deviceId") for entry in data.get("aclids") or [] if isinstance(entry, dict)
        ] or [d for d in KINDS if d != "s1"]
        alarms = [a for a in (latest(request, did) for did in ids if did in KINDS) if a]
        return {"status": "ok", "result": {"alarms": alarms}}

    @cloud.route_pattern(r"/api/v1/(?:\d/)?alarms-remove", method="POST")
    def remove(request, _):
        data = _data(request)
        with cloud.lock:
            removed = cloud.state.setdefault("eventsRemoved", [])
            removed.extend((data["deviceId"], cts) for cts in data["ctss"])
        return {"ok": 1}

    @cloud.route_pattern(r"/api/v1/(?:\d/)?feedlogs-list", method="POST")
    def feed_logs(request, _):
        data = _data(request)
        return {
            "status": "ok",
            "result": {
                "ctime": data["ctime"],
                "feedLogs": [{"ctime": data["ctime"], "type": "manual", "num": 2}],
            },
        }

    @cloud.route("/api/v1/remove-share-rel", method="POST")
    def remove_share(request):
        return {"status": "ok", "result": {"value": True}}

    messages = [
        {
            "_id": "m1",
            "title": "Cloud storage",
            "content": "Try it",
            "cts": "1678017599999",
            "images": [{"_id": "i1", "url": "https://example.test/m1.png"}],
            "acts": [{"_id": "a1", "url": "app://mallHome", "tags": "web"}],
        },
        {"_id": "m2", "title": "Notice", "content": "Maintenance", "cts": "0", "acts": []},
    ]

    @cloud.route("/api/v1/sysmsg-status", method="POST")
    def sysmsg_status(request):
        return {"status": "ok", "result": {"status": "1", "latest": "m1"}}

    @cloud.route("/api/v1/sysmsg-list", method="POST")
    def sysmsg_list(request):
        return {"status": "ok", "result": {"messages": messages}}

    @cloud.route("/api/v1/sysmsg-gotone", method="POST")
    def sysmsg_gotone(request):
        msgid = _data(request)["msgid"]
        found = [m for m in messages if m["_id"] == msgid]
        if not found:
            return {"code": 40404, "message": "no such message"}
        return {"status": "ok", "result": {"message": found[0]}}

    @cloud.route_pattern(r"/covers/(\w+)-(\d{14})\.png")
    def cover(request, match):
        rgb = COVER_COLOURS.get(match.group(1), (0x60, 0x60, 0x60))
        return cloud.Reply(200, _png(rgb), {"Content-Type": "image/png"})

    @cloud.route_pattern(r"/clips/([\w.-]+)")
    def clip(request, match):
        folder = cloud.setting("clipDir")
        if not folder or match.group(1).startswith("."):
            return cloud.json_reply({"code": 404, "message": "no clip"}, 404)
        try:
            with open("%s/%s" % (folder, match.group(1)), "rb") as f:
                return cloud.Reply(200, f.read(), {"Content-Type": "video/mp4"})
        except OSError:
            return cloud.json_reply({"code": 404, "message": "no clip"}, 404)
