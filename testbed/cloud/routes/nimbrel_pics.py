"""Preview pictures of the desktop client's profile (nimbrel.py): the "snapshotUrl" of a
device's information record points here.

  GET /nimbrel/pics/<deviceId>-<n>.jpg   the device's preview picture (unsigned), a 96x54 JPEG
                                         of colour bars; 404 for a device the profile does not
                                         hold

Every preview number of a device serves the same picture.
"""

import base64

PREVIEW_JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAgAAAQABAAD//gAQTGF2YzU5LjM3LjEwMAD/2wBDAAgQEBMQExYWFhYWFhoYGhsbGxoaGhobGxsd"
    "HR0iIiIdHR0bGx0dICAiIiUmJSMjIiMmJigoKDAwLi44ODpFRVP/xACeAAACAwEBAQAAAAAAAAAAAAAGBQcDAgAIBAEA"
    "AwEBAQEAAAAAAAAAAAAABwYEBQMAAhAAAQAFBggNBQEAAAAAAAAAADIEEQIBgUIDMRLBg2KjouMUBhOxs8MF4TVkFURh"
    "URYi4iGCYyQjEQAABQAGBwYGAwEAAAAAAAAAAwIRASEEMROyBYJzUTM0MhIiscKBQYPwcUNEQgbB4XIU/8AAEQgANgBg"
    "AwEiAAIRAAMRAP/aAAwDAQACEQMRAD8APyp9GJaVPoxI6xuTdWvDI+otgLxasTZbhkLVibLcJeV8YVp4FCHMuEM0caQt"
    "F76URgL30oj5mm5TrIwqAxRaKQeCEHjpkX1/b8YLX639z7XjFT6MRcMX0Yi46Zpvk6uMSgWkWBcsTZbhaMlibLcLR8yv"
    "gytPGoDHMuLM0cCR6pKn0YlpU+jEGdY3JurXhkSxbAXi1Ymy3DIWrE2W4S8r4wrTwKEOZcIZo40haL30ojAXvpRHzNNy"
    "nWRhUBii0Ug8EIPHTIvr+34wWv1v7n2vGKn0Yi4YvoxFx0zTfJ1cYlAtIsC5Ymy3C0ZLE2W4Wj5lfBlaeNQGOZcWZo4E"
    "iVfc3Zcroyp/ab4x/lyujAk4wTEVYxCk3DdSZh7xdDwwX4PmPj+gT+5uy5XRn1UfPOtt/wAbFhk9rW/hD0Jq2e6rV8Jx"
    "r4aCmTVavVjoWkt5S/5K9YmNsjU7BqWNReIVEOh5S/rHaTTRNI8165iZ3QDSxztu6V53dNYyf5QxSStsvBYfkiEBlMJL"
    "rhSXT00vbM2PG2B8zUKktMdFXu523hiqNlKg575/Tn/QGOp4+b0kW0qEZOETEJaIqClQX+cRM+T7eocYKNqkz/ym3HU3"
    "X2IM6ms53ZqbLXErrlDq9A/SNtWbP2Yyt6EK2x9QG1zEzugQmoVkx8weqFKimIb4Zto1ia5XC0ss+8l3e7LTRsaIEhc3"
    "KXe+8+e53VmbbtW2+brGWfOsJ/bPaslpCFo1mSwqtHEohCFdKYdoZM2y/rEzaJDFScuVrpVNs2WQ3o0AwOOONALI9N7P"
    "dVq+E418NAL2e6rV8Jxr4aGGvmV85G+jlT8o7hCG2XgsPyRCBN+2XgsPyRCAw1fdJ8++Rqo5YHz0qEZOETDmlQjJwiYz"
    "K1zx/n+ZExlvkONQrMmoVmaJx0azJqNZk8PD/9k="
)


def register(cloud):
    def known(did):
        with cloud.lock:
            state = cloud.state.get("nimbrel")
            if state is None:
                return False  # no record of the profile has been handed out yet
            return any(dev.get("deviceId") == did for dev in state.get("devices", []))

    @cloud.route_pattern(r"/nimbrel/pics/([\w-]+)-(\d+)\.jpg", method="GET")
    def preview(request, match):
        if not known(match.group(1)):
            return cloud.Reply(404, b"no such picture", {"Content-Type": "text/plain"})
        return cloud.Reply(200, PREVIEW_JPEG, {"Content-Type": "image/jpeg"})
