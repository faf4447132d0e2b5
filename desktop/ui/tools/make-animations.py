#!/usr/bin/env python3
"""Draws the client's GIF animations into images/ostrevanlive/. The frames are drawn here, pixel
by pixel, and encoded by ffmpeg (a palette with a transparent entry, looping):

  playing.gif  three white bars rising and falling like a level meter, 48 x 48, 12 frames at
               10 per second (the mark over the picture of what plays)
  login.gif    twelve green dots in a ring, a strong one going round with a trail fading to
               white (the page behind it),
               128 x 128, 12 frames at 12 per second (the login screen's busy mark)

    python3 make-animations.py [folder]      (default: ../resources/images/ostrevanlive)
"""

import math
import os
import subprocess
import sys


def coverage(value):
    return max(0.0, min(1.0, value))


def encode(path, size, rate, frames):
    command = [
        "ffmpeg",
        "-v",
        "error",
        "-y",
        "-f",
        "rawvideo",
        "-pix_fmt",
        "rgba",
        "-s",
        "%dx%d" % (size, size),
        "-r",
        str(rate),
        "-i",
        "-",
        "-filter_complex",
        "split[a][b];[a]palettegen=reserve_transparent=1:max_colors=32[p];"
        "[b][p]paletteuse=alpha_threshold=96",
        "-loop",
        "0",
        path,
    ]
    subprocess.run(command, input=b"".join(frames), check=True)


def playing_frame(frame, count=12, size=48):
    bar_width, gap, bottom = 8, 5, 38
    phases = (0.0, 2.1, 4.2)  # each bar runs a third of a cycle behind the one before
    pixels = bytearray(size * size * 4)
    left0 = (size - (3 * bar_width + 2 * gap)) // 2
    for index, phase in enumerate(phases):
        left = left0 + index * (bar_width + gap)
        height = 10 + 18 * (0.5 + 0.5 * math.sin(2 * math.pi * frame / count + phase))
        top = bottom - height
        for y in range(size):
            alpha = coverage(y + 1 - top) if y < bottom else 0.0  # soft top edge
            if alpha <= 0.0:
                continue
            for x in range(left, left + bar_width):
                at = (y * size + x) * 4
                pixels[at : at + 4] = bytes((255, 255, 255, int(round(255 * alpha))))
    return bytes(pixels)


def busy_frame(frame, count=12, size=128):
    ring, dot = 44.0, 9.0
    green = (0x00, 0xAA, 0x4F)
    pixels = bytearray(size * size * 4)
    centre = size / 2.0
    for index in range(count):
        # The bright dot is `frame`; those behind it fade.
        behind = (frame - index) % count
        strength = max(0.18, 1.0 - behind / 8.0)
        angle = 2 * math.pi * index / count - math.pi / 2
        cx, cy = centre + ring * math.cos(angle), centre + ring * math.sin(angle)
        for y in range(int(cy - dot - 1), int(cy + dot + 2)):
            for x in range(int(cx - dot - 1), int(cx + dot + 2)):
                edge = coverage(dot + 0.5 - math.hypot(x + 0.5 - cx, y + 0.5 - cy))
                if edge <= 0.0:
                    continue
                at = (y * size + x) * 4
                # GIF transparency is on or off: the trail fades toward the page's white.
                shade = tuple(int(round(c * strength + 255 * (1 - strength))) for c in green)
                pixels[at : at + 4] = bytes(shade + (int(round(255 * edge)),))
    return bytes(pixels)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = (
        sys.argv[1]
        if len(sys.argv) > 1
        else os.path.join(here, os.pardir, "resources", "images", "ostrevanlive")
    )
    encode(os.path.join(folder, "playing.gif"), 48, 10, [playing_frame(i) for i in range(12)])
    encode(os.path.join(folder, "login.gif"), 128, 12, [busy_frame(i) for i in range(12)])


if __name__ == "__main__":
    main()
