"""Checks "X-UAC-Signature" on every request under /api/, independently of the client:

    canonical = METHOD "\n" path "\n" [query line "\n"] [hex(sha256(body)) "\n" for POST]
    signed    = "HMAC-SHA256\n" ts "\n" hex(sha256(canonical))
    header    = "UAC1-HMAC-SHA256;" ts ";" urlsafe-b64-unpadded(hmac-sha256(signToken, signed))

The query line is the pairs of the URL's query sorted by key, each percent-encoded keeping
letters, digits and -._~!$&'()*+,;=:/?@ , joined by "&". The body hashed is the bytes received
("{}" for a POST without body). The key is the sign token that belongs to the bearer token of
the request (control "sign-token"; the refresh route registers the tokens it issues), or the
empty text for an unknown or missing bearer token.

A request whose signature does not match is refused with HTTP 401 and the code 40101. The
setting "uacSignature=off" (CloudServer::Options::settings) turns the check off for clients
that do not sign.
"""

import base64
import hashlib
import hmac
import urllib.parse

SAFE = "-._~!$&'()*+,;=:/?@"
MISMATCH_CODE = 40101


def _sha256_hex(data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    return hashlib.sha256(data).hexdigest()


def canonical_text(method, path, query, body):
    text = method.upper() + "\n" + path + "\n"
    pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
    if pairs:
        pairs.sort(key=lambda kv: kv[0].encode("utf-8"))
        text += (
            "&".join(
                urllib.parse.quote(k, safe=SAFE) + "=" + urllib.parse.quote(v, safe=SAFE)
                for k, v in pairs
            )
            + "\n"
        )
    if method.upper() == "POST":
        text += _sha256_hex(body if body else b"{}") + "\n"
    return text


def signature(key, ts, canonical):
    signed = "HMAC-SHA256\n" + ts + "\n" + _sha256_hex(canonical)
    mac = hmac.new(key.encode("utf-8"), signed.encode("utf-8"), hashlib.sha256).digest()
    return base64.urlsafe_b64encode(mac).decode("ascii").rstrip("=")


def register(cloud):
    def sign_tokens():
        return cloud.state.setdefault("signTokens", {})

    cloud.sign_tokens = sign_tokens

    @cloud.control("sign-token")
    def add_sign_token(args):
        with cloud.lock:
            sign_tokens()[args["accessToken"]] = args["signToken"]
        return {"ok": True}

    @cloud.control("canonical")
    def canonical_control(args):
        return {
            "canonical": canonical_text(
                args["method"],
                args["path"],
                args.get("query", ""),
                base64.b64decode(args.get("bodyBase64", "")),
            )
        }

    if cloud.setting("uacSignature", "on") == "off":
        return

    @cloud.add_verifier
    def uac_signature(request):
        if not request.path.startswith("/api/"):
            return None
        header = request.header("X-UAC-Signature")
        refusal = cloud.json_reply(
            {"code": MISMATCH_CODE, "message": "X-UAC-Signature does not match"}, 401
        )
        if header is None:
            return refusal
        parts = header.split(";")
        if len(parts) != 3 or parts[0] != "UAC1-HMAC-SHA256" or not parts[1].isdigit():
            return refusal
        auth = request.header("Authorization") or ""
        token = auth[len("Bearer ") :] if auth.startswith("Bearer ") else ""
        with cloud.lock:
            key = sign_tokens().get(token, "") if token else ""
        expected = signature(
            key, parts[1], canonical_text(request.method, request.path, request.query, request.body)
        )
        if not hmac.compare_digest(expected, parts[2]):
            return refusal
        return None
