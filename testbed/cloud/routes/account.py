"""Account service of the fake cloud: the account portal's node queries, the outer and inner
challenges, sign-in with a sealed password, token refresh, and every registration, password,
verification, device, sharing and group operation of the account service.

Every request body on these paths must be {"meta": {...}, "data": {...}}; "data" is checked
against DATA_SPECS below (member names, kinds text/number/Boolean, nesting, no member left over
or missing) by a verifier, so the check also covers the account-node query and the token refresh,
whose routes belong to the request road's module (refresh.py). A body that does not match is
refused with code 1100 and a message naming what was wrong.

Token sets issued here are registered with the road's modules: their refresh tokens with the
refresh route, their sign tokens with the signature check.

Challenges: each one makes a fresh X25519 key pair for the service and one for the client and
hands out the service's public key and the client's secret key (standard Base64). A sealed
password (URL-safe Base64 with padding, like its nonce) is opened with PyNaCl using the secret
key of the service and the public key of the client of a challenge not used yet; the challenge
is then used up. Every opened password is kept (control "opened").

Controls:
  add-account {username, password}   an account that can sign in
  account-record {username}           {"password": ...} or null
  set-node {url}                      the "uacNodeUrl" the node queries answer ("": no address)
  opened {}                           [{"path", "member", "text"}] of every opened password,
                                      "text" null when the sealed text did not open
"""

import base64
import re
import secrets
import threading

from nacl.exceptions import CryptoError
from nacl.public import Box, PrivateKey, PublicKey

TEXT, NUMBER, BOOL, OBJECT, ANY = "text", "number", "Boolean", "object", "any"


class Optional:
    def __init__(self, kind):
        self.kind = kind


class ListOf:
    def __init__(self, kind):
        self.kind = kind


class OneOf:
    def __init__(self, *kinds):
        self.kinds = kinds


# The "data" members of each operation. A dict is a nested object with exactly these members;
# OBJECT is any object, ANY_MAP marks operations that send the caller's map unchanged.
ANY_MAP = "caller's map"
EMPTY = {}

AGENT = {"agentName": TEXT, "agentToken": TEXT}

DATA_SPECS = {
    # sign-in, tokens, device list
    "v1/account-node-query": {
        "username": TEXT,
        "crCode": TEXT,
        "ctCode": TEXT,
        "accountType": TEXT,
        "ext": Optional(OBJECT),
    },
    "v1/base-node-query": {"crCode": TEXT, "ctCode": TEXT},
    "v3/outer-challenge": {
        "username": TEXT,
        "action": TEXT,
        **AGENT,
        "vendor": TEXT,
        "origin": TEXT,
    },
    "v3/inner-challenge": {
        "username": TEXT,
        "action": TEXT,
        **AGENT,
        "appVendorCode": TEXT,
        "origin": TEXT,
        "accountType": TEXT,
    },
    "v1/signin": {
        "username": TEXT,
        "password": TEXT,
        "nonce": TEXT,
        **AGENT,
        "osName": TEXT,
        "modelName": TEXT,
        "clientId": TEXT,
        "clientSecret": TEXT,
        "grantType": TEXT,
        "scope": TEXT,
        "vendor": TEXT,
        "origin": TEXT,
    },
    "v1/refresh-token": {
        "osName": TEXT,
        **AGENT,
        "refreshToken": TEXT,
        "accessToken": TEXT,
        "origin": TEXT,
        "modelName": Optional(TEXT),
    },
    "v3/device-list": EMPTY,
    # registration, passwords, verification
    "v1/fast-signin": {
        "allyName": TEXT,
        "allyToken": TEXT,
        **AGENT,
        "modelName": TEXT,
        "crCode": TEXT,
        "ctCode": TEXT,
    },
    "v2/signup": {
        "username": TEXT,
        "password": TEXT,
        "nonce": TEXT,
        **AGENT,
        "vendor": TEXT,
        "origin": TEXT,
        "crCode": TEXT,
        "ctCode": TEXT,
    },
    "v2/sms-signup": {
        "appVendorCode": TEXT,
        "origin": TEXT,
        **AGENT,
        "username": TEXT,
        "password": TEXT,
        "nonce": TEXT,
        "verifyCode": TEXT,
        "crCode": TEXT,
        "ctCode": TEXT,
    },
    "v2/signup-check": {"username": TEXT},
    "v2/verifycode": {"username": TEXT, "action": TEXT},
    "v2/account-active": {"username": TEXT, "verifyCode": TEXT},
    "v3/change-password": {
        "password": TEXT,
        "nonce": TEXT,
        **AGENT,
        "osName": TEXT,
        "modelName": TEXT,
        "newPassword": TEXT,
        "refreshToken": TEXT,
    },
    "v2/reset-password": {
        "password": TEXT,
        "nonce": TEXT,
        **AGENT,
        "username": TEXT,
        "vendor": TEXT,
        "origin": TEXT,
    },
    "v2/sms-reset-password": {
        "password": TEXT,
        "nonce": TEXT,
        **AGENT,
        "username": TEXT,
        "vendor": TEXT,
        "origin": TEXT,
        "appVendorCode": TEXT,
        "verifyCode": TEXT,
    },
    "v3/email-bind-check": {"email": TEXT},
    "v3/email-bind-req": {
        "email": TEXT,
        **AGENT,
        "modelName": TEXT,
        "identType": TEXT,
        "allyCode": TEXT,
        "needVerify": TEXT,
        "needPwd": TEXT,
        "pwdParam": Optional({"password": TEXT, "nonce": TEXT}),
    },
    "v3/email-bind-verify": {"email": TEXT, "verifyCode": TEXT, **AGENT, "modelName": TEXT},
    "v3/signout": {
        **AGENT,
        "osName": TEXT,
        "modelName": TEXT,
        "refreshToken": TEXT,
        "vendor": TEXT,
    },
    "v3/fast-logout": {"allyName": TEXT, "allyToken": TEXT, "refreshToken": TEXT},
    "v3/logout": {
        "username": TEXT,
        "password": TEXT,
        "nonce": TEXT,
        **AGENT,
        "osName": TEXT,
        "modelName": TEXT,
        "clientId": TEXT,
        "clientSecret": TEXT,
        "refreshToken": TEXT,
        "vendor": TEXT,
    },
    # devices, sharing, groups
    "v3/req-bind": {**AGENT, "deviceId": Optional(TEXT), "prodName": Optional(TEXT)},
    "v3/bind-status": {"deviceId": TEXT},
    "v3/check-bind": {"bindToken": TEXT},
    "v3/change-alias-name": {"deviceId": TEXT, "name": TEXT},
    "v3/unbind": {"deviceId": TEXT, "deviceType": TEXT},
    "v3/share-camera": {"deviceId": TEXT},
    "v1/group/add": {"name": TEXT},
    "v1/group/del": {"groupid": TEXT},
    "v1/group/sync": {
        "group": OneOf(
            {
                "groupid": Optional(TEXT),
                "name": Optional(TEXT),
                "dids": Optional(ListOf({"slot": Optional(TEXT), "did": Optional(TEXT)})),
            },
            TEXT,
        )
    },
    "v1/group/rename": {"groupid": TEXT, "name": TEXT},
    "v1/group/add-entry": {"groupid": TEXT, "slot": TEXT, "did": TEXT},
    "v1/group/del-entry": {"groupid": TEXT, "slot": TEXT},
    "v3/bind-invite-camera": {"inviteCode": TEXT},
    "v3/unbind-invite-camera": {"deviceId": TEXT},
    "v1/delete-share-entry": {"deviceId": TEXT, "inviteCode": TEXT},
    "v3/delete-share-all": {"deviceId": TEXT},
    "v3/disable-share-entry": {"deviceId": TEXT, "receiverUid": TEXT},
    "v3/enable-share-entry": {"deviceId": TEXT, "receiverUid": TEXT},
    "v1/get-share-info": {"deviceId": TEXT},
    "v1/pinner/add": {"did": TEXT},
    "v1/pinner/del": {"did": TEXT},
    "v3/add-share-entry": ANY_MAP,
    "v1/set-share-entry": ANY_MAP,
    "v3/del-share-entry": ANY_MAP,
    "v3/receive-sharing": ANY_MAP,
    "v3/delete-sharing": ANY_MAP,
    "v3/share-sending-info": ANY_MAP,
    "v3/share-receiving-info": ANY_MAP,
}

META_SPEC = {
    "locale": TEXT,
    "localtz": NUMBER,
    "appVendorCode": TEXT,
    "appCountryCode": TEXT,
    "appName": TEXT,
    "osName": TEXT,
    "appVersion": TEXT,
    "agentName": TEXT,
}

# The sealed members of the password operations: (member path inside "data", nonce path).
SEALED = {
    "v1/signin": [("password", "nonce")],
    "v2/signup": [("password", "nonce")],
    "v2/sms-signup": [("password", "nonce")],
    "v3/change-password": [("password", "nonce"), ("newPassword", "nonce")],
    "v2/reset-password": [("password", "nonce")],
    "v2/sms-reset-password": [("password", "nonce")],
    "v3/email-bind-req": [("pwdParam.password", "pwdParam.nonce")],
    "v3/logout": [("password", "nonce")],
}

SHARE_ENTRY = {
    "createTs": "1700000000",
    "member": "1",
    "deviceId": "DEV1",
    "sendStatus": "1",
    "senderName": "owner@example.test",
    "senderUid": "u-1",
    "senderType": "email",
    "rcvStatus": "0",
    "receiverName": "friend@example.test",
    "receiverUid": "u-2",
    "receiverType": "email",
    "url": "https://share.zqcloud.test/s/1",
    "inviteCode": "INV-1",
    "optStatus": "0",
    "validTs": "1800000000",
    "ext": "",
}

# Results of the operations whose reply carries a record.
RESULTS = {
    "v3/device-list": {
        "conDevices": [],
        "devGenerals": [],
        "regions": [],
        "invites": [],
        "devGroups": [],
        "devPinners": [],
    },
    "v3/req-bind": {"token": "bind-token-1", "expireSec": 600},
    "v3/bind-status": {
        "deviceId": "DEV1",
        "oriAccount": {"account": "a@example.test"},
        "retCode": 0,
    },
    "v3/check-bind": {"deviceId": "DEV1", "oriAccount": {}, "retCode": 1},
    "v3/share-camera": {"shareurl": "https://share.zqcloud.test/s/DEV1"},
    "v1/get-share-info": {"userinvite": {"inviteCode": "INV-1", "deviceId": "DEV1"}},
    "v3/add-share-entry": SHARE_ENTRY,
    "v3/email-bind-check": {
        "curAccount": {"isAccount": True, "hasDevice": False},
        "emailAccount": {"isAccount": False, "hasDevice": False},
    },
}
LIST_RESULTS = {
    "v3/share-sending-info": [SHARE_ENTRY],
    "v3/share-receiving-info": [SHARE_ENTRY, dict(SHARE_ENTRY, inviteCode="INV-2")],
}

WRONG_PASSWORD = (1002, "The account or password is incorrect")

URL_SAFE_PADDED = re.compile(r"^(?:[A-Za-z0-9_-]{4})*(?:[A-Za-z0-9_-]{2}==|[A-Za-z0-9_-]{3}=)?$")


def url_safe_padded(text):
    """The bytes of URL-safe Base64 text with padding, or None for any other form."""
    if not isinstance(text, str) or not URL_SAFE_PADDED.match(text):
        return None
    return base64.urlsafe_b64decode(text.encode("ascii"))


def b64(data):
    return base64.b64encode(bytes(data)).decode("ascii")


def check_kind(value, kind, where, problems):
    if isinstance(kind, Optional):
        kind = kind.kind
    if isinstance(kind, OneOf):
        for k in kind.kinds:
            trial = []
            check_kind(value, k, where, trial)
            if not trial:
                return
        problems.append("%s: no accepted form" % where)
        return
    if isinstance(kind, ListOf):
        if not isinstance(value, list):
            problems.append("%s: not a list" % where)
            return
        for i, item in enumerate(value):
            check_kind(item, kind.kind, "%s[%d]" % (where, i), problems)
        return
    if isinstance(kind, dict):
        check_object(value, kind, where, problems)
        return
    ok = {
        TEXT: lambda v: isinstance(v, str),
        NUMBER: lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
        BOOL: lambda v: isinstance(v, bool),
        OBJECT: lambda v: isinstance(v, dict),
        ANY: lambda v: True,
    }[kind](value)
    if not ok:
        problems.append("%s: not %s" % (where, kind))


def check_object(value, spec, where, problems):
    if not isinstance(value, dict):
        problems.append("%s: not an object" % where)
        return
    for name, kind in spec.items():
        if name not in value:
            if not isinstance(kind, Optional):
                problems.append("%s.%s: missing" % (where, name))
            continue
        check_kind(value[name], kind, "%s.%s" % (where, name), problems)
    for name in value:
        if name not in spec:
            problems.append("%s.%s: not expected" % (where, name))


def member(data, dotted):
    value = data
    for part in dotted.split("."):
        if not isinstance(value, dict) or part not in value:
            return None
        value = value[part]
    return value


def register(cloud):
    lock = threading.RLock()

    def state():
        return cloud.state.setdefault(
            "account", {"accounts": {}, "challenges": [], "opened": [], "tokens": {}, "node": None}
        )

    def ok(result=None):
        return {"status": "ok", "result": result if result is not None else {}}

    def fail(code, message):
        return {"code": code, "message": message}

    def token_set(username):
        s = state()
        access, refresh = "at-" + secrets.token_hex(16), "rt-" + secrets.token_hex(16)
        sign = "st-" + secrets.token_hex(16)
        s["tokens"][refresh] = username
        with cloud.lock:
            cloud.state.setdefault("refreshTokens", {})[refresh] = True
            cloud.state.setdefault("signTokens", {})[access] = sign
        ident = {"status": "1"}
        ident["email" if "@" in username else "phone"] = username
        if s["node"]:
            ident["uacNodeUrl"] = s["node"]
        return {
            "accessToken": access,
            "refreshToken": refresh,
            "signToken": sign,
            "accessExpiresIn": 3600,
            "refreshExpiresIn": 2592000,
            "tokenType": "bearer",
            "scope": "all",
            "uid": "uid-" + username,
            "ident": ident,
        }

    def open_sealed(path, data):
        """Opens every sealed member of the request with one unused challenge. Returns
        ({member: text or None}, challenge or None)."""
        members = SEALED.get(path, [])
        if not members:
            return {}, None
        s = state()
        candidates = [c for c in reversed(s["challenges"]) if not c["used"]]
        texts = {}
        used = None
        for challenge in candidates:
            box = Box(challenge["server"], challenge["client_public"])
            trial = {}
            for sealed_at, nonce_at in members:
                sealed, nonce = member(data, sealed_at), member(data, nonce_at)
                if sealed is None:
                    continue
                raw, nonce_raw = url_safe_padded(sealed), url_safe_padded(nonce)
                try:
                    if raw is None or nonce_raw is None or len(nonce_raw) != Box.NONCE_SIZE:
                        raise ValueError("not URL-safe padded Base64")
                    trial[sealed_at] = box.decrypt(raw, nonce_raw).decode("utf-8")
                except (CryptoError, ValueError, TypeError):
                    trial = None
                    break
            if trial is not None and trial:
                texts, used = trial, challenge
                challenge["used"] = True
                break
        for sealed_at, _ in members:
            if member(data, sealed_at) is not None:
                s["opened"].append(
                    {"path": path, "member": sealed_at, "text": texts.get(sealed_at)}
                )
        return texts, used

    def body_problems(request, path):
        body = request.json
        problems = []
        if not isinstance(body, dict):
            return ["body: not a JSON object"]
        check_object(body.get("meta"), META_SPEC, "meta", problems)
        data = body.get("data")
        spec = DATA_SPECS[path]
        if spec is ANY_MAP:
            if not isinstance(data, dict):
                problems.append("data: not an object")
        else:
            check_object(data, spec, "data", problems)
        for name in body:
            if name not in ("meta", "data"):
                problems.append("%s: not expected" % name)
        return problems

    @cloud.add_verifier
    def account_body(request):
        path = request.path[len("/api/") :] if request.path.startswith("/api/") else None
        if path not in DATA_SPECS:
            return None
        problems = body_problems(request, path)
        if not problems:
            return None
        return cloud.json_reply(fail(1100, "bad body: " + "; ".join(problems)))

    def handle(request, path):
        data = request.json["data"]
        with lock:
            s = state()
            texts, challenge = open_sealed(path, data)
            accounts = s["accounts"]

            if path in ("v3/outer-challenge", "v3/inner-challenge"):
                server, client = PrivateKey.generate(), PrivateKey.generate()
                s["challenges"].append(
                    {
                        "username": data["username"],
                        "action": data["action"],
                        "server": server,
                        "client_public": client.public_key,
                        "used": False,
                    }
                )
                return ok(
                    {
                        "serverPubKey": b64(server.public_key),
                        "clientPubKey": b64(client.public_key),
                        "clientSecretKey": b64(client),
                    }
                )

            if path == "v1/base-node-query":
                node = {
                    "accountExisted": "0",
                    "nodeName": "fake-node",
                    "mgrNodeUrl": "",
                    "crCode": data["crCode"],
                    "ctCode": data["ctCode"],
                }
                if s["node"]:
                    node["uacNodeUrl"] = s["node"]
                return ok(node)

            if path == "v1/signin":
                account = accounts.get(data["username"])
                if account is None or texts.get("password") != account["password"]:
                    return fail(*WRONG_PASSWORD)
                return ok(token_set(data["username"]))

            if path == "v1/fast-signin":
                return ok(token_set("ally:" + data["allyName"]))

            if path in ("v2/signup", "v2/sms-signup"):
                if data["username"] in accounts:
                    return fail(1003, "The account already exists")
                if "password" not in texts:
                    return fail(1100, "The password could not be read")
                accounts[data["username"]] = {"password": texts["password"]}
                return ok()

            if path == "v3/change-password":
                name = challenge["username"] if challenge else None
                account = accounts.get(name)
                if account is None or texts.get("password") != account["password"]:
                    return fail(*WRONG_PASSWORD)
                account["password"] = texts["newPassword"]
                return ok()

            if path in ("v2/reset-password", "v2/sms-reset-password"):
                account = accounts.get(data["username"])
                if account is None or "password" not in texts:
                    return fail(1015, "The account does not exist")
                account["password"] = texts["password"]
                return ok()

            if path == "v3/logout":
                account = accounts.get(data["username"])
                if account is None or texts.get("password") != account["password"]:
                    return fail(*WRONG_PASSWORD)
                del accounts[data["username"]]
                return ok()

            if path in ("v3/email-bind-req", "v3/email-bind-verify"):
                return ok(token_set(data["email"]))

            if path in LIST_RESULTS:
                return ok(LIST_RESULTS[path])
            return ok(RESULTS.get(path))

    # The node query and the token refresh are answered by refresh.py.
    for path in DATA_SPECS:
        if path in ("v1/account-node-query", "v1/refresh-token"):
            continue
        cloud.route(
            "/api/" + path, (lambda p: lambda request: handle(request, p))(path), method="POST"
        )

    @cloud.control("add-account")
    def add_account(args):
        with lock:
            state()["accounts"][args["username"]] = {"password": args["password"]}
        return {"ok": True}

    @cloud.control("account-record")
    def account(args):
        with lock:
            return state()["accounts"].get(args["username"])

    @cloud.control("set-node")
    def set_node(args):
        with lock:
            state()["node"] = args.get("url") or None
        with cloud.lock:
            cloud.state["uacNodeUrl"] = args.get("url") or ""
        return {"ok": True}

    @cloud.control("opened")
    def opened(args):
        with lock:
            return list(state()["opened"])
