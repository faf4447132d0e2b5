#!/usr/bin/python3
"""RTSP test peer: serves a camera-like stream (H.264 video, G.711 A-law audio)
at rtsp://127.0.0.1:<port>/cam with GStreamer's RTSP server.

Usage: rtsp_server.py [--port N] [--clip FILE]   (N = 0 picks a free port)
With --clip, the video is that H.264 Annex B file instead (played once, paced by its own
timing; no audio).
Prints "PORT <n>" on standard output once it listens, then runs until it is
terminated. It binds to 127.0.0.1 only.
"""
import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

PIPELINE = (
    "( videotestsrc is-live=true pattern=ball "
    "! video/x-raw,width=320,height=240,framerate=25/1 "
    "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 bframes=0 "
    "! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1 "
    "audiotestsrc is-live=true wave=sine freq=440 "
    "! audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay1 pt=8 )"
)

CLIP_PIPELINE = "( filesrc location=%s ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=1 )"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--clip")
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(CLIP_PIPELINE % args.clip if args.clip else PIPELINE)
    factory.set_shared(True)
    server.get_mount_points().add_factory("/cam", factory)
    if server.attach(None) == 0:
        print("ERROR attach failed", flush=True)
        return 1
    print("PORT %d" % server.get_bound_port(), flush=True)

    loop = GLib.MainLoop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
