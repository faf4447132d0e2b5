"""Store portal and per-device cloud-recording service of the fake cloud.

Store portal ("v4/plan-list-ext", "v4/order-list-ex", "v4/order-rel-device",
"v4/order-unrel-device", "v4/order-reqnew", "v2/order-cancel", "v2/paypal-cancel",
"v2/paypal-return", "v1/order-remove", "v1/transaction-list", "v1/order-reqnew-chn",
"v1/trial-order-reqnew-chn") and cloud recording ("v1/group-list", "v1/group-list-ex",
"v1/group-calendar", "v1/group-calendar-ex", "v1/remove-groups", each also with a device kind
5 or 6 after the version: "v1/5/group-list").

Every body must be {"meta": {...}, "data": {...}}; a verifier checks "data" against SHAPES below
(member names, kinds, nesting, nothing missing or left over) and refuses a mismatch with code
1100 and a message naming what was wrong.

Replies: {"status": "ok", "result": ...} with the result set by control "store-result"
{path, result} (path without the kind, "v1/group-list"), else a small default; a result of
null answers {"ok": 1}.
"""

import re

TEXT, NUMBER = "text", "number"


class Opt:
    def __init__(self, kind):
        self.kind = kind


class Nullable:
    def __init__(self, kind):
        self.kind = kind


class ListOf:
    def __init__(self, kind, exactly=None):
        self.kind, self.exactly = kind, exactly


ANY_OBJECT = "any object"

META = {
    "locale": TEXT,
    "localtz": NUMBER,
    "appVendorCode": TEXT,
    "appCountryCode": TEXT,
    "appName": TEXT,
    "osName": TEXT,
    "appVersion": TEXT,
    "agentName": TEXT,
}
KEYED = {"deviceId": TEXT, "accessKey": TEXT, "tzValue": TEXT}
SPAN_END = {"groupId": Nullable(TEXT), "tsStart": Nullable(NUMBER), "tsEnd": Nullable(NUMBER)}
DAY = {"dayStartTs": Nullable(NUMBER), "dayEndTs": Nullable(NUMBER)}

SHAPES = {
    "v4/plan-list-ext": {"supportDevTypeName": TEXT, "saleRegion": NUMBER},
    "v4/order-list-ex": {
        "status": ListOf(TEXT),
        "supportDevTypeName": TEXT,
        "masterUid": Opt(TEXT),
    },
    "v4/order-rel-device": ANY_OBJECT,
    "v4/order-unrel-device": {"orderId": TEXT, "did": TEXT},
    "v4/order-reqnew": ANY_OBJECT,
    "v2/order-cancel": {"orderId": TEXT},
    "v2/paypal-cancel": {"context": TEXT, "orderId": TEXT},
    "v2/paypal-return": {"context": TEXT, "orderId": TEXT},
    "v1/order-remove": {"orderId": TEXT},
    "v1/transaction-list": {"orderId": TEXT, "refresh": TEXT},
    "v1/order-reqnew-chn": ANY_OBJECT,
    "v1/trial-order-reqnew-chn": ANY_OBJECT,
    "v1/group-list": {**KEYED, "dayStartTs": NUMBER, "dayEndTs": NUMBER},
    "v1/group-list-ex": {"masterUid": TEXT, **KEYED, "dayStartTs": NUMBER, "dayEndTs": NUMBER},
    "v1/group-calendar": KEYED,
    "v1/group-calendar-ex": {"masterUid": TEXT, **KEYED},
    "v1/remove-groups": {
        **KEYED,
        "start": SPAN_END,
        "end": SPAN_END,
        "relDays": ListOf(DAY, exactly=1),
    },
}

DEFAULTS = {
    "v4/plan-list-ext": {
        "usedTrials": 0,
        "plans": [
            {
                "_id": "tier-1",
                "level": 1,
                "monthly": {
                    "serviceMonths": 1,
                    "unit": "month",
                    "price": {"currency": "$", "curAmount": "2.99"},
                },
            }
        ],
    },
    "v4/order-list-ex": {"orders": [{"_id": "order-1", "status": "1"}], "usedTrials": 1},
    "v4/order-rel-device": {"value": True},
    "v4/order-unrel-device": None,
    "v4/order-reqnew": {"payMode": "paypal", "paypal": {"orderId": "order-2"}},
    "v2/order-cancel": {"value": True},
    "v2/paypal-cancel": {"value": True},
    "v2/paypal-return": {"value": True},
    "v1/order-remove": {"value": True},
    "v1/transaction-list": {"transactions": [{"transactionId": "t-1"}]},
    "v1/order-reqnew-chn": {"payMode": "alipay", "alipay": {"gatewayUrl": "https://pay.test"}},
    "v1/trial-order-reqnew-chn": {"payMode": "trial"},
    "v1/group-list": {"groups": [{"groupId": "g-1", "tsStart": "1", "tsEnd": "2"}]},
    "v1/group-list-ex": {"groups": []},
    "v1/group-calendar": {"cdates": ["20240601"]},
    "v1/group-calendar-ex": {"cdates": []},
    "v1/remove-groups": None,
}

KIND_PATH = re.compile(r"^(v\d+)/[56]/(.*)$")


def problems_of(value, kind, where, out):
    if isinstance(kind, Opt):
        kind = kind.kind
    if isinstance(kind, Nullable):
        if value is None:
            return
        kind = kind.kind
    if kind is ANY_OBJECT:
        if not isinstance(value, dict):
            out.append("%s: not an object" % where)
    elif isinstance(kind, ListOf):
        if not isinstance(value, list):
            out.append("%s: not a list" % where)
            return
        if kind.exactly is not None and len(value) != kind.exactly:
            out.append("%s: %d entries" % (where, len(value)))
        for i, item in enumerate(value):
            problems_of(item, kind.kind, "%s[%d]" % (where, i), out)
    elif isinstance(kind, dict):
        if not isinstance(value, dict):
            out.append("%s: not an object" % where)
            return
        for name, sub in kind.items():
            if name in value:
                problems_of(value[name], sub, "%s.%s" % (where, name), out)
            elif not isinstance(sub, Opt):
                out.append("%s.%s: missing" % (where, name))
        out.extend("%s.%s: not expected" % (where, name) for name in value if name not in kind)
    elif kind == TEXT and not isinstance(value, str):
        out.append("%s: not text" % where)
    elif kind == NUMBER and (isinstance(value, bool) or not isinstance(value, (int, float))):
        out.append("%s: not a number" % where)


def operation(path):
    """The operation of a request path ("/api/v1/5/group-list" -> "v1/group-list"), or None."""
    if not path.startswith("/api/"):
        return None
    name = path[len("/api/") :]
    m = KIND_PATH.match(name)
    if m:
        name = m.group(1) + "/" + m.group(2)
    return name if name in SHAPES else None


def register(cloud):
    def results():
        return cloud.state.setdefault("store", {})

    @cloud.add_verifier
    def store_body(request):
        name = operation(request.path)
        if name is None:
            return None
        body, out = request.json, []
        if not isinstance(body, dict):
            out.append("body: not a JSON object")
        else:
            problems_of(body.get("meta"), META, "meta", out)
            problems_of(body.get("data"), SHAPES[name], "data", out)
            out.extend("%s: not expected" % k for k in body if k not in ("meta", "data"))
        if not out:
            return None
        return cloud.json_reply({"code": 1100, "message": "bad body: " + "; ".join(out)})

    def answer(request):
        name = operation(request.path)
        with cloud.lock:
            result = results().get(name, DEFAULTS[name])
        if result is None:
            return {"ok": 1}
        return {"status": "ok", "result": result}

    for name in SHAPES:
        cloud.route("/api/" + name, answer)
        if name.startswith("v1/") and "group" in name:
            for kind in ("5", "6"):
                cloud.route("/api/v1/%s/%s" % (kind, name[len("v1/") :]), answer)

    @cloud.control("store-result")
    def store_result(args):
        with cloud.lock:
            results()[args["path"]] = args.get("result")
        return {"ok": True}
