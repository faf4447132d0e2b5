"""The device list and the per-device services: "v3/device-list" on the account service,
"v1/dev-config" on a configuration service and "v1/fetch-infos" on a device gateway.

Every host name of the service domain reaches this one server, so the configuration services
and gateways are told apart by the request's Host header: "sdc-r1", "sdc-r2", "gw1", "gw2" and
"gw-bad" (a gateway that fails every request with code 2001). Addresses in replies keep the
port the client used.

control "devices" {"account": name} picks the scripted account ("home", the default; "empty").

The "home" account: region r1 serves the own camera c1 (model "Q1"), the base station s1 with
its station camera c3 (kind 3) and station doorbell c6 (kind 6), and the withdrawn share w;
region r2 serves the shared camera c2 (model "W2"), the battery camera b4 (model "B4") whose
configuration entry lacks "emcUrl", and the battery doorbell c5 behind the failing gateway.
s1's entries give its kind-3 cameras gw1 and its kind-6 cameras gw2. Pinned: c2, then c6.

The "demo" account (testbed/world) is the "home" account with every configuration entry whole:
b4's has its "emcUrl" too, so the battery camera has its gateway and keep-alive service.
"""

GATEWAY_FAILURE = 2001

SDC_NAMES = {
    "c1": "r1",
    "s1": "r1",
    "c3": "r1",
    "c6": "r1",
    "w": "r1",
    "c2": "r2",
    "b4": "r2",
    "c5": "r2",
}


def _context(region):
    return '{"config":{"sdcName":"%s","region":"eu"}}' % region


def _home():
    links = [
        {"deviceId": "c1", "deviceType": 1, "aliasName": "Hall", "conType": "0"},
        {"deviceId": "w", "deviceType": 1, "conType": "1", "conStatus": "0"},
        {"deviceId": "s1", "deviceType": 8, "conType": "0"},
        {"deviceId": "c3", "deviceType": 3, "conType": "0"},
        {"deviceId": "c6", "deviceType": 6, "conType": "0"},
        {"deviceId": "c2", "deviceType": 1, "conType": "1", "conStatus": "1"},
        {"deviceId": "b4", "deviceType": 4, "conType": "0"},
        {"deviceId": "c5", "deviceType": 5, "conType": "0"},
    ]
    generals = [
        {"deviceId": "c1", "deviceType": 1, "deviceMode": "Q1"},
        {"deviceId": "w", "deviceType": 1, "deviceMode": "K0"},
        {"deviceId": "s1", "deviceType": 8, "deviceMode": "G1", "slaves": ["c3", "c6"]},
        {"deviceId": "c3", "deviceType": 3, "deviceMode": "S3", "master": "s1"},
        {"deviceId": "c6", "deviceType": 6, "deviceMode": "D6", "master": "s1"},
        {"deviceId": "c2", "deviceType": 1, "deviceMode": "W2"},
        {"deviceId": "b4", "deviceType": 4, "deviceMode": "B4"},
        {"deviceId": "c5", "deviceType": 5, "deviceMode": "B5"},
    ]
    for general in generals:
        general["context"] = _context(SDC_NAMES[general["deviceId"]])
    return {
        "conDevices": links,
        "devGenerals": generals,
        "regions": [{"homeId": "h1", "homeName": "Home", "rooms": "hall", "deviceIds": ["c1"]}],
        "invites": [{"deviceId": "c1", "uid": "u1", "invites": [{"receiverType": "email"}]}],
        "devGroups": [
            {
                "groupid": "g1",
                "name": "Front",
                "dids": [{"slot": "1", "did": "c1"}, {"slot": "2", "did": "c2"}],
            }
        ],
        "devPinners": ["c2", "c6"],
    }


ACCOUNTS = {"home": _home, "demo": _home, "empty": lambda: {}}

# What a live connect needs of a device record: its access key, and the LAN address and probe
# address of a camera inside the test network (10.231.0.0/24 of testbed/netns/netns-run; the
# probe responder is testbed/camera/probe_http.py). The device ids themselves are what the
# simulated camera logs in with at the test rendezvous servers.
LIVE_KEYS = {"c1": "live-key-c1", "c2": "live-key-c2", "s1": "live-key-s1"}
LIVE_LAN = {"c1": 11, "c2": 12, "s1": 13, "c3": 14, "c6": 15, "b4": 16, "c5": 17}


def _lan(did):
    node = LIVE_LAN.get(did)
    if node is None:
        return {}
    address = "10.231.0.%d" % node
    return {"localIp": address, "localDirectProbeUrl": "http://%s:8080/probe" % address}


def _host(request):
    """(name, port) of the Host header: "gw1.zqcloud.test:443" gives ("gw1", "443")."""
    host = request.header("Host") or ""
    name, _, port = host.partition(":")
    return name.split(".")[0], port


def _url(request, name, path="/api"):
    _, port = _host(request)
    domain = (request.header("Host") or "").partition(":")[0].split(".", 1)[-1]
    return "https://%s.%s:%s%s" % (name, domain, port, path)


def _summary(request, device_id, whole=False):
    """The configuration entry of a device of the "home" account ("demo": `whole`)."""
    gateways = {
        "c1": "gw1",
        "s1": "gw1",
        "c2": "gw2",
        "b4": "gw2",
        "c5": "gw-bad",
        "c3": "gw-unused",
        "c6": "gw-unused",
    }
    if device_id not in gateways:
        return None
    entry = {
        "deviceId": device_id,
        "gatewayUrl": _url(request, gateways[device_id]),
        "devGatewayUrl": _url(request, "dgw-" + device_id),
        "tunnelUrl": "tunnel-" + device_id,
        "cloudStorUrl": _url(request, "stor"),
        "stunServers": "stun-" + device_id,
        "appKeepAliveUrl": _url(request, "keep"),
        "emcUrl": _url(request, "emc"),
    }
    if whole:
        # The demo world's cameras log in to the test bed's rendezvous servers.
        entry["stunServers"] = "127.0.0.1,127.0.0.2,127.0.0.3"
    if device_id == "b4" and not whole:
        del entry["emcUrl"]
    if device_id == "s1":
        entry["subDevConfigs"] = {
            "3.appGatewayUrl": _url(request, "gw1"),
            "6.appGatewayUrl": _url(request, "gw2"),
            "appEmcUrl": _url(request, "emc-sub"),
            "3.devGatewayUrl": _url(request, "dgw-s1-3"),
        }
    return entry


def _devices(request):
    data = (request.json or {}).get("data") or {}
    devices = data.get("devices")
    return devices if isinstance(devices, list) else []


def register(cloud):
    @cloud.control("devices")
    def pick_account(args):
        with cloud.lock:
            cloud.state["devicesAccount"] = args.get("account", "home")
        return {"ok": True}

    @cloud.route("/api/v3/device-list", method="POST")
    def device_list(request):
        with cloud.lock:
            name = cloud.state.get("devicesAccount", "home")
        return {"status": "ok", "result": ACCOUNTS[name]()}

    @cloud.route("/api/v1/dev-config", method="POST")
    def dev_config(request):
        name, _ = _host(request)
        if not name.startswith("sdc-"):
            return cloud.json_reply({"code": 404, "message": "no configuration service"}, 404)
        region = name[len("sdc-") :]
        with cloud.lock:
            whole = cloud.state.get("devicesAccount") == "demo"
        entries = []
        for device in _devices(request):
            device_id = device.get("deviceId")
            # A base station named for its camera answers wherever it is asked.
            if SDC_NAMES.get(device_id) not in (region, None) and device.get("deviceType") != "8":
                continue
            entry = _summary(request, device_id, whole)
            if entry is not None:
                entries.append(entry)
        return {"status": "ok", "result": {"devices": entries}}

    @cloud.route("/api/v1/fetch-infos", method="POST")
    def fetch_infos(request):
        name, _ = _host(request)
        if name == "gw-bad":
            return {"code": GATEWAY_FAILURE, "message": "gateway unavailable"}
        if not name.startswith("gw"):
            return cloud.json_reply({"code": 404, "message": "no gateway"}, 404)
        infos = []
        for device in _devices(request):
            did = device.get("did")
            infos.append(
                {
                    "did": did,
                    "info": {
                        "base": {
                            "deviceId": did,
                            "onlineStatus": 2,
                            "fwVersion": "1.0." + str(did),
                            "accessKey": LIVE_KEYS.get(did, "key-" + str(did)),
                        },
                        "networkConfig": dict(
                            {"netLinkType": "WIFI", "wifiSignal": 70}, **_lan(did)
                        ),
                        "capability": {
                            "privLiveStream": "1",
                            "qualities": "1:SD,2:HD",
                            "ptz": "1",
                            "mic": True,
                            "speaker": True,
                        },
                        "timeConfig": {"tzName": "Europe/Berlin", "tzValue": "60", "dst": "0"},
                        "livePolicy": {"p2p": "1", "relay": "1", "rtmp": "0", "upnp": "0"},
                    },
                }
            )
        return {"status": "ok", "result": {"infos": infos}}

    cloud.on_reset(lambda: None)
