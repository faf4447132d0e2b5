"""The start-up portal: "v1/app-startup" and "v1/timezones".

control "startup" {"result": {...}} sets the start-up record returned (default: an empty
appConfig); a result of null answers {"ok": 1}, a success without a record.
"""


def register(cloud):
    @cloud.control("startup")
    def set_startup(args):
        with cloud.lock:
            cloud.state["startup"] = args.get("result")
        return {"ok": True}

    @cloud.route("/api/v1/app-startup", method="POST")
    def app_startup(request):
        with cloud.lock:
            result = cloud.state.get("startup", {"appConfig": {}})
        if result is None:
            return {"ok": 1}
        return {"status": "ok", "result": result}

    @cloud.route("/api/v1/timezones", method="POST")
    def timezones(request):
        data = (request.json or {}).get("data") or {}
        return {
            "status": "ok",
            "result": {
                "version": data.get("version", "") or "1",
                "timeZones": [{"tzId": "Europe/Paris", "offset": 60}],
                "tzDistricts": [],
            },
        }
