#!/usr/bin/env python3
"""Draws the "playing" mark, images/ostrevanlive/playing.gif: three white bars rising and
falling like a level meter, 48 x 48 pixels on a transparent ground, 12 frames at 10 per second,
looping. The frames are drawn here and encoded by ffmpeg (palette with a transparent entry).

    python3 make-playing-gif.py [output]      (default: images/ostrevanlive/playing.gif)
"""

import math
import os
import subprocess
import sys

SIZE = 48
FRAMES = 12
BAR_WIDTH = 8
GAP = 5
BOTTOM = 38
PHASES = (0.0, 2.1, 4.2)  # each bar runs a third of a cycle behind the one before


def bar_height(frame, phase):
    turn = 2 * math.pi * frame / FRAMES + phase
    return 10 + 18 * (0.5 + 0.5 * math.sin(turn))


def coverage(value):
    return max(0.0, min(1.0, value))


def draw(frame):
    pixels = bytearray(SIZE * SIZE * 4)
    left0 = (SIZE - (3 * BAR_WIDTH + 2 * GAP)) // 2
    for index, phase in enumerate(PHASES):
        left = left0 + index * (BAR_WIDTH + GAP)
        top = BOTTOM - bar_height(frame, phase)
        for y in range(SIZE):
            # Soft top edge: the part of the pixel row the bar covers.
            alpha = coverage(y + 1 - top) if y < BOTTOM else 0.0
            if alpha <= 0.0:
                continue
            for x in range(left, left + BAR_WIDTH):
                at = (y * SIZE + x) * 4
                pixels[at:at + 4] = bytes((255, 255, 255, int(round(255 * alpha))))
    return bytes(pixels)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "images", "ostrevanlive", "playing.gif")
    frames = b"".join(draw(i) for i in range(FRAMES))
    command = [
        "ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
        "-s", "%dx%d" % (SIZE, SIZE), "-r", "10", "-i", "-",
        "-filter_complex",
        "split[a][b];[a]palettegen=reserve_transparent=1:max_colors=16[p];"
        "[b][p]paletteuse=alpha_threshold=96",
        "-loop", "0", output,
    ]
    subprocess.run(command, input=frames, check=True)


if __name__ == "__main__":
    main()
