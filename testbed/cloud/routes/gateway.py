"""Per-device services of the fake cloud: every operation of a device gateway (live-stream
token, upload and download credentials, settings), the keep-alive service's "v1/wakeup", the
configuration service's "v1/wipe-data" and the capability service's "v1/capability".
("v1/dev-config" and "v1/fetch-infos" are answered by devices.py; their bodies are checked here.)

Services are told apart by the request's Host header (first label): gateways "gw..."
("gw-bad" fails every operation with code 2001 "gateway unavailable"), keep-alive services
"keep...", configuration services "sdc-...", capability services "cap...". A request that
reaches another kind of service gets HTTP 404.

Every body is checked by a verifier against SPECS below: the envelope form ("device": meta with
"deviceId"; "plain": meta without it; "bare" also allows any object without an envelope), the
meta members and the data members (names, kinds text/number/Boolean, nesting, nothing missing or
left over). A body that does not match is refused with code 1100 "bad body: ...".

Controls:
  gateway-token {deviceId, result}   the "v1/live-sec-token" result for a device (default: a
                                     token naming reqServer "p2p.<domain>" and local/WAN URLs)
  gateway-wakeup {deviceId, value}   the wake-up answer's "value" for a device (default true)
  local-accounts {}                  [{"deviceId", "username", "password"}] of every local
                                     account set, the password Base64-decoded here
"""

import base64
import binascii
import importlib.util
import pathlib
import threading

_account = None


def _load_account():
    # The body-check helpers of the account service's module, loaded (not registered) again.
    global _account
    if _account is None:
        path = pathlib.Path(__file__).with_name("account.py")
        spec = importlib.util.spec_from_file_location("zqcloud_gateway_bodycheck", path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        _account = module
    return _account


GATEWAY_FAILURE = (2001, "gateway unavailable")


def _specs(a):
    TEXT, NUMBER, BOOL = a.TEXT, a.NUMBER, a.BOOL
    Optional, ListOf, OneOf = a.Optional, a.ListOf, a.OneOf
    texts = lambda *names: {name: TEXT for name in names}  # noqa: E731
    window = {
        "no": TEXT,
        "enable": TEXT,
        "respondMode": TEXT,
        "startTime": TEXT,
        "endTime": TEXT,
        "weekDays": ListOf(TEXT),
    }
    auto_policy = {"enable": TEXT, "lightingDur": TEXT, "triggersOn": ListOf(TEXT)}
    time_policy = {
        "no": TEXT,
        "enable": TEXT,
        "startTime": TEXT,
        "endTime": TEXT,
        "toggle": TEXT,
        "weekDays": ListOf(TEXT),
    }
    any_map = a.ANY_MAP
    # path: (service, form, data spec)
    return {
        # device records and addresses
        "v1/fetch-infos": (
            "gateway",
            "bare",
            {
                "devices": ListOf(
                    {"did": TEXT, "dtype": TEXT, "scopes": ListOf(TEXT), "isShare": BOOL}
                )
            },
        ),
        "v1/dev-config": (
            "sdc",
            "plain",
            {"devices": ListOf({"deviceId": TEXT, "deviceType": TEXT})},
        ),
        "v1/wipe-data": ("sdc", "plain", {"dids": ListOf(TEXT)}),
        "v1/capability": (
            "cap",
            "plain",
            {"deviceId": Optional(TEXT), "deviceMode": Optional(TEXT)},
        ),
        # live stream, wake-up, resources
        "v1/live-sec-token": ("gateway", "device", texts("reqType", "quality")),
        "v1/wakeup": (
            "keep",
            "device",
            OneOf(texts("deviceId"), texts("deviceId", "deviceMode", "vendorCode")),
        ),
        "v1/upload-token": ("gateway", "device", texts("resourceType")),
        "v1/upload-notify": (
            "gateway",
            "device",
            texts("resourceType", "resourceId", "storageMode", "fileName", "viewAngle", "context"),
        ),
        "v1/download-token": ("gateway", "device", texts("deviceId", "storageMode")),
        # detection
        "v1/move-monitor-config": (
            "gateway",
            "device",
            {
                "enable": TEXT,
                "genAlarmThumb": NUMBER,
                "susceptiveness": TEXT,
                "policies": ListOf(window),
            },
        ),
        "v1/action-detect-config": ("gateway", "device", any_map),
        "v1/pir-config": (
            "gateway",
            "device",
            {"lingerDuration": NUMBER, "detectionRange": NUMBER, "level": TEXT},
        ),
        "v1/detections-config": (
            "gateway",
            "device",
            {"susceptiveness": NUMBER, "fullViewport": TEXT, "areas": Optional(ListOf(TEXT))},
        ),
        # lights and siren
        "v1/white-light-config": ("gateway", "device", {"lightMode": NUMBER}),
        "v1/floodlight-control": ("gateway", "device", texts("toggle", "brightness")),
        "v1/floodlight-config": (
            "gateway",
            "device",
            {
                "toggle": TEXT,
                "brightness": TEXT,
                "autoPolicy": Optional(auto_policy),
                "timePolicies": Optional(ListOf(time_policy)),
            },
        ),
        "v1/siren-control": ("gateway", "device", texts("toggle")),
        "v1/siren-config": (
            "gateway",
            "device",
            {"toggle": TEXT, "autoPolicy": Optional(auto_policy)},
        ),
        # picture and light
        "v1/night-vision-config": ("gateway", "device", texts("nightMode")),
        "v1/lighting-freq-config": ("gateway", "device", {"freqValue": NUMBER}),
        "v1/indicator-light-config": ("gateway", "device", texts("enable")),
        # network and access
        "v1/onvif-config": ("gateway", "device", texts("enable", "port", "verify")),
        "v1/local-account-config": (
            "gateway",
            "device",
            texts("deviceId", "username", "password", "_encode"),
        ),
        "v1/wlan-online-set": ("gateway", "device", texts("ssid", "password")),
        "v1/wlan-online-result": ("gateway", "device", texts("ssid")),
        "v1/pelco-config": ("gateway", "device", texts("protocol", "baudRate")),
        "v1/rtsp-config": ("gateway", "device", texts("enable", "port", "verify")),
        # recording and storage
        "v1/local-stor-config": (
            "gateway",
            "device",
            {
                **texts(
                    "enable",
                    "nasPath",
                    "playUrlRoot",
                    "quality",
                    "storageType",
                    "triggerMode",
                    "writeMode",
                ),
                "policies": ListOf(dict(window, format=TEXT)),
            },
        ),
        "v1/cloud-stor-config": (
            "gateway",
            "device",
            {
                "enable": TEXT,
                "expireAt": TEXT,
                "policies": ListOf(
                    {
                        "no": TEXT,
                        "enable": TEXT,
                        "startTime": TEXT,
                        "endTime": TEXT,
                        "weekDays": ListOf(TEXT),
                    }
                ),
            },
        ),
        "v1/snapshot": ("gateway", "device", texts("deviceId")),
        "v1/cloud-stor-plan": ("gateway", "device", any_map),
        "v1/tfcard-format": ("gateway", "device", {}),
        "v1/tfcard-unmount": ("gateway", "device", texts("label")),
        "v1/resource-reauth": (
            "gateway",
            "device",
            texts("did", "url", "resourceType", "storageMode"),
        ),
        # the camera as a whole
        "v1/alias-name": ("gateway", "plain", texts("aliasName", "deviceId")),
        "v1/label-config": ("gateway", "plain", texts("alias", "deviceId")),
        "v1/remove": ("gateway", "device", {}),
        "v1/restart": ("gateway", "device", {}),
        "v1/reset": ("gateway", "device", {}),
        "v1/upgrade-confirm": ("gateway", "device", texts("version")),
        "v1/sub-pairing-mode": ("gateway", "device", {}),
        # picture, PTZ and privacy
        "v1/audio-config": ("gateway", "device", texts("micEnable", "speakerVolume")),
        "v1/orientation-config": ("gateway", "device", texts("orientationValue")),
        "v1/ptz-control": ("gateway", "device", texts("action")),
        "v1/view-angle-config": ("gateway", "device", texts("viewAngle", "name")),
        "v1/view-angle-removal": ("gateway", "device", {"viewAngles": ListOf(TEXT)}),
        "v1/view-angle-turn": ("gateway", "device", texts("viewAngle")),
        "v1/private-region-config": (
            "gateway",
            "device",
            {"enable": TEXT, "areas": Optional(ListOf(TEXT))},
        ),
        # hibernation
        "v1/hibernate-config": ("gateway", "device", texts("enable")),
        "v1/auto-hibernate-config": (
            "gateway",
            "device",
            {
                "enable": TEXT,
                "timePolicies": ListOf(
                    {
                        "no": TEXT,
                        "enable": TEXT,
                        "startTime": TEXT,
                        "endTime": TEXT,
                        "weekDays": ListOf(TEXT),
                    }
                ),
            },
        ),
        # pet feeder
        "v1/feed-timing-config": (
            "gateway",
            "device",
            {
                "timings": ListOf(
                    {
                        name: Optional(TEXT)
                        for name in (
                            "no",
                            "enable",
                            "type",
                            "startTime",
                            "repeatWeeks",
                            "onceTimestamp",
                            "feedQuantity",
                            "feedUnit",
                        )
                    }
                )
            },
        ),
        "v1/feed-manual-ctrl": ("gateway", "device", texts("feedQuantity")),
        # time
        "v1/time-config": (
            "gateway",
            "device",
            {"tzName": TEXT, "tzValue": TEXT, "autoAdjust": TEXT, "tzDistrict": Optional(TEXT)},
        ),
    }


# Results of the operations answered with a record; the others get an empty result.
SUCCESS = {"value": True}
RESULTS = {
    "v1/wakeup": SUCCESS,
    "v1/pir-config": SUCCESS,
    "v1/detections-config": SUCCESS,
    "v1/action-detect-config": SUCCESS,
    "v1/white-light-config": SUCCESS,
    "v1/floodlight-control": SUCCESS,
    "v1/floodlight-config": SUCCESS,
    "v1/siren-control": SUCCESS,
    "v1/siren-config": SUCCESS,
    "v1/lighting-freq-config": SUCCESS,
    "v1/indicator-light-config": SUCCESS,
    "v1/wlan-online-set": SUCCESS,
    "v1/pelco-config": SUCCESS,
    "v1/rtsp-config": SUCCESS,
    "v1/private-region-config": SUCCESS,
    "v1/hibernate-config": SUCCESS,
    "v1/auto-hibernate-config": SUCCESS,
    "v1/feed-timing-config": SUCCESS,
    "v1/feed-manual-ctrl": SUCCESS,
    "v1/upgrade-confirm": {},
    "v1/resource-reauth": {
        "url": "https://snap.zqcloud.test/s/1?sig=renewed",
        "resourceType": "snapshot",
    },
    "v1/time-config": {
        "value": "ok",
        "data": {"autoAdjust": "1", "tzName": "Europe/Paris", "tzValue": "60"},
    },
    "v1/upload-token": {
        "resourceType": "snapshot",
        "resourceId": "rsc-1",
        "storageMode": "obs",
        "context": "ctx-1",
        "uploadToken": "upload-secret-7c1e",
        "uploadUrl": "https://upload.zqcloud.test/put/rsc-1",
        "viewAngle": "va1",
        "uploadTokenExpire": 3600,
    },
    "v1/download-token": {
        "region": "eu-1",
        "endpoint": "obs.zqcloud.test",
        "url": "https://obs.zqcloud.test/b",
        "name": "bucket",
        "id": "b-1",
        "label": "rec",
        "accessKeyId": "AKID-secret-51d0",
        "accessKeySecret": "AKS-secret-9e2b",
        "stsToken": "sts-secret-44aa",
        "tokenExpire": "1800000000",
    },
    "v1/capability": {
        "capability": {"siren": True, "floodlight": True},
        "deviceMode": "Q1",
        "vendorCode": "zq",
    },
}


def _host(request):
    host = (request.header("Host") or "").partition(":")[0]
    name, _, domain = host.partition(".")
    return name, domain


def _serves(service, name):
    if service == "gateway":
        return name.startswith("gw")
    if service == "keep":
        return name.startswith("keep")
    if service == "sdc":
        return name.startswith("sdc-")
    return name.startswith("cap")


def register(cloud):
    a = _load_account()
    specs = _specs(a)
    lock = threading.Lock()
    meta_device = dict(a.META_SPEC, deviceId=a.TEXT)

    def state():
        return cloud.state.setdefault("gateway", {"tokens": {}, "wakeups": {}, "accounts": []})

    def body_problems(request, path):
        _, form, spec = specs[path]
        body = request.json
        if not isinstance(body, dict):
            return ["body: not a JSON object"]
        if form == "bare" and "meta" not in body:
            return []
        problems = []
        a.check_object(
            body.get("meta"), meta_device if form == "device" else a.META_SPEC, "meta", problems
        )
        data = body.get("data")
        if spec is a.ANY_MAP:
            if not isinstance(data, dict):
                problems.append("data: not an object")
        else:
            a.check_kind(data, spec, "data", problems)
        for name in body:
            if name not in ("meta", "data"):
                problems.append("%s: not expected" % name)
        if form == "device" and isinstance(body.get("meta"), dict) and isinstance(data, dict):
            if "deviceId" in data and data["deviceId"] != body["meta"].get("deviceId"):
                problems.append("data.deviceId: not the device of meta")
        return problems

    @cloud.add_verifier
    def gateway_body(request):
        path = request.path[len("/api/") :] if request.path.startswith("/api/") else None
        if path not in specs:
            return None
        problems = body_problems(request, path)
        if not problems:
            return None
        return cloud.json_reply({"code": 1100, "message": "bad body: " + "; ".join(problems)})

    def handle(request, path):
        service = specs[path][0]
        name, domain = _host(request)
        if not _serves(service, name):
            return cloud.json_reply({"code": 404, "message": "no %s service" % service}, 404)
        if name == "gw-bad":
            return {"code": GATEWAY_FAILURE[0], "message": GATEWAY_FAILURE[1]}
        body = request.json
        meta = body.get("meta") or {}
        data = body.get("data") or {}
        device = meta.get("deviceId")
        with lock:
            s = state()
            if path == "v1/live-sec-token":
                token = s["tokens"].get(device)
                if token is None:
                    token = {
                        "reqType": data["reqType"],
                        "reqServer": "p2p." + domain,
                        "stream": {
                            "quality": data["quality"],
                            "localUrl": "rtsp://cam.local/%s" % device,
                            "wanUrl": "rtsp://wan.%s/%s" % (domain, device),
                        },
                        "token": "live-secret-%s" % device,
                        "encrytMode": "1",
                        "sessionKey": "session-secret-%s" % device,
                    }
                return {"status": "ok", "result": token}
            if path == "v1/wakeup":
                value = s["wakeups"].get(data["deviceId"], True)
                return {"status": "ok", "result": {"value": value}}
            if path == "v1/local-account-config":
                try:
                    password = base64.b64decode(data["password"], validate=True).decode("utf-8")
                except (binascii.Error, UnicodeDecodeError):
                    password = None
                s["accounts"].append(
                    {"deviceId": device, "username": data["username"], "password": password}
                )
            if path == "v1/resource-reauth":
                return {"status": "ok", "result": dict(RESULTS[path], did=data["did"])}
            if path == "v1/wlan-online-result":
                return {
                    "status": "ok",
                    "result": {
                        "ssid": data["ssid"],
                        "result": 1,
                        "setTs": "1700000000",
                        "notifyTs": "1700000005",
                    },
                }
        return {"status": "ok", "result": RESULTS.get(path, {})}

    for path in specs:
        if path in ("v1/fetch-infos", "v1/dev-config"):
            continue
        cloud.route(
            "/api/" + path, (lambda p: lambda request: handle(request, p))(path), method="POST"
        )

    @cloud.control("gateway-token")
    def gateway_token(args):
        with lock:
            state()["tokens"][args["deviceId"]] = args["result"]
        return {"ok": True}

    @cloud.control("gateway-wakeup")
    def gateway_wakeup(args):
        with lock:
            state()["wakeups"][args["deviceId"]] = bool(args["value"])
        return {"ok": True}

    @cloud.control("local-accounts")
    def local_accounts(args):
        with lock:
            return list(state()["accounts"])
