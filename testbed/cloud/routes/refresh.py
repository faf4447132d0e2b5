"""The account node query and the token refresh of the request road.

control "account" {"uacNodeUrl", "accessToken", "refreshToken", "signToken"} registers the
signed-in account's tokens (the sign token for the signature check) and the node address that
"v1/account-node-query" answers. "v1/refresh-token" accepts a known refresh token and issues a
new token set (registering its sign token); any other refresh token gets code 1007.
"""

import itertools

_counter = itertools.count(1)


def register(cloud):
    def accounts():
        return cloud.state.setdefault("refreshTokens", {})

    @cloud.control("account")
    def add_account(args):
        with cloud.lock:
            if "uacNodeUrl" in args:
                cloud.state["uacNodeUrl"] = args["uacNodeUrl"]
            if args.get("refreshToken"):
                accounts()[args["refreshToken"]] = True
            if args.get("accessToken"):
                cloud.state.setdefault("signTokens", {})[args["accessToken"]] = args.get(
                    "signToken", ""
                )
        return {"ok": True}

    @cloud.route("/api/v1/account-node-query", method="POST")
    def account_node(request):
        with cloud.lock:
            url = cloud.state.get("uacNodeUrl", "")
        data = (request.json or {}).get("data") or {}
        return {
            "status": "ok",
            "result": {
                "accountExisted": "1",
                "nodeName": "test-node",
                "uacNodeUrl": url,
                "crCode": data.get("crCode", ""),
                "ctCode": data.get("ctCode", ""),
            },
        }

    @cloud.route("/api/v1/refresh-token", method="POST")
    def refresh_token(request):
        data = (request.json or {}).get("data") or {}
        with cloud.lock:
            known = accounts().pop(data.get("refreshToken", ""), None)
            if not known:
                return {"code": 1007, "message": "invalid refresh token"}
            n = next(_counter)
            access, refresh, sign = ("access-r%d" % n, "refresh-r%d" % n, "sign-r%d" % n)
            accounts()[refresh] = True
            cloud.state.setdefault("signTokens", {})[access] = sign
        return {
            "status": "ok",
            "result": {
                "accessToken": access,
                "refreshToken": refresh,
                "signToken": sign,
                "accessExpiresIn": 3600,
                "refreshExpiresIn": 86400,
                "tokenType": "Bearer",
            },
        }
