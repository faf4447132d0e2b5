"""Several days of alerts with clips for the desktop profile of a running fake cloud, the way
the desk demo (scripts/demo-desk) and its end-to-end tests want them: one short clip per camera
made by ffmpeg (colour bars and a tone as an MPEG transport stream, as the service delivers
clips), handed to the cloud with "nimbrel-clip", and alarms over the last days handed over with
"nimbrel-alarms". Days are the local calendar's, as the client counts them.

    desk_alerts.py --control http://127.0.0.1:PORT --base https://127.0.0.1:PORT/nimbrel \\
                   --clips FOLDER [--ffmpeg ffmpeg] [--today YYYYMMDD]

Prints one line per camera: "ALERTS <deviceId> <number of alarms>"."""

import argparse
import base64
import datetime
import json
import pathlib
import subprocess
import sys
import urllib.request

# Per camera: the days back from today that hold alarms and the kinds they cycle through
# ("5010" motion, "5012" sound, "6010" visitor call); every third motion alert saw a person.
CAMERAS = {
    "CAM-A": {"days": (0, 1, 3, 6), "kinds": ("5010", "5010", "5012")},
    "CAM-B": {"days": (0, 2, 5), "kinds": ("5010", "5012")},
    "BAT-4": {"days": (1, 4), "kinds": ("5010",)},
    "BELL-5": {"days": (0, 1, 2), "kinds": ("6010", "5010")},
}
PER_DAY = 5
# Each camera's clip: its own test picture, so the clips of two cameras tell themselves apart.
PICTURES = {"CAM-A": "smptebars", "CAM-B": "testsrc", "BAT-4": "pal75bars", "BELL-5": "rgbtestsrc"}


def control(url, name, args):
    request = urllib.request.Request(
        "%s/control/%s" % (url, name),
        method="POST",
        data=json.dumps(args).encode(),
        headers={"Content-Type": "application/json"},
    )
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.loads(reply.read() or b"{}")


def make_clip(ffmpeg, picture, target):
    if target.exists() and target.stat().st_size > 0:
        return target.read_bytes()
    partial = target.with_suffix(".part")
    subprocess.run(
        [
            ffmpeg,
            "-v",
            "error",
            "-y",
            "-nostdin",
            "-f",
            "lavfi",
            "-i",
            "%s=size=640x360:rate=15" % picture,
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=440:sample_rate=16000",
            "-t",
            "4",
            "-pix_fmt",
            "yuv420p",
            "-c:v",
            "libx264",
            "-g",
            "15",
            "-c:a",
            "aac",
            "-f",
            "mpegts",
            str(partial),
        ],
        check=True,
        stdin=subprocess.DEVNULL,
    )
    if partial.stat().st_size == 0:
        raise SystemExit("ffmpeg made an empty clip for %s" % target.name)
    partial.rename(target)
    return target.read_bytes()


def alarms_for(did, setup, today, base, clip_name):
    out = []
    for back in setup["days"]:
        day = today - datetime.timedelta(days=back)
        for i in range(PER_DAY):
            when = datetime.datetime.combine(day, datetime.time(8 + 2 * i, (7 * i + 5) % 60))
            kind = setup["kinds"][i % len(setup["kinds"])]
            alarm = {
                "did": did,
                "cdate": day.strftime("%Y%m%d"),
                "ctime": when.strftime("%Y%m%d%H%M%S"),
                "cts": str(int(when.timestamp() * 1000)),
                "type": kind,
                "duration": "4",
                "images": [{"tags": "original", "url": "%s/pics/%s-1.jpg" % (base, did)}],
                "avs": [{"tags": "video", "url": "%s/clips/%s" % (base, clip_name)}],
            }
            if kind == "5010" and i % 3 == 0:
                alarm["cognitives"] = [{"type": "humanoid", "value": "1", "confidence": "90"}]
            out.append(alarm)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--control", required=True, help="the cloud's control address")
    parser.add_argument("--base", required=True, help="the profile's address, up to /nimbrel")
    parser.add_argument("--clips", required=True, help="folder for the clips made")
    parser.add_argument("--ffmpeg", default="ffmpeg")
    parser.add_argument("--today", help="the last day with alerts (default: today)")
    args = parser.parse_args()
    today = (
        datetime.datetime.strptime(args.today, "%Y%m%d").date()
        if args.today
        else datetime.date.today()
    )
    folder = pathlib.Path(args.clips)
    folder.mkdir(parents=True, exist_ok=True)
    alarms = {}
    for did, setup in CAMERAS.items():
        name = "alert-%s.ts" % did
        body = make_clip(args.ffmpeg, PICTURES[did], folder / name)
        control(
            args.control,
            "nimbrel-clip",
            {"name": name, "bodyBase64": base64.b64encode(body).decode()},
        )
        alarms[did] = alarms_for(did, setup, today, args.base.rstrip("/"), name)
    control(args.control, "nimbrel-alarms", {"alarms": alarms})
    for did, list_ in alarms.items():
        print("ALERTS %s %d" % (did, len(list_)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
