"""A generic echo: any method on "/api/v1/echo" (and any path below it) answers with what it
received: {"status": "ok", "result": {"method", "path", "query", "data", "authorization"}}.
"authorization" is only whether the request carried one."""


def register(cloud):
    def echo(request, match=None):
        return {
            "status": "ok",
            "result": {
                "method": request.method,
                "path": request.path,
                "query": request.query,
                "data": request.json,
                "authorization": request.header("Authorization") is not None,
            },
        }

    cloud.route("/api/v1/echo", echo)
    cloud.route_pattern(r"/api/v1/echo/.*", echo)
