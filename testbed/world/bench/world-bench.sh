#!/usr/bin/env bash
# The demo's timings in one run, in a world of its own, with the real home window on Xvfb:
# sign-in to the camera list shown, selecting a connected camera to its first picture on screen,
# and, beside them, ffmpeg connecting to the test bed's RTSP server and decoding the same clip's
# first frame (probing cut; its own work, mostly the session's set-up, so no ratio is made).
# Prints the line "BENCH <json>" among the logs.
#
#   testbed/world/bench/world-bench.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
certs="$build/testbed/cloud/certs"
[ -f "$certs/pinned-key.txt" ] || "$root/testbed/cloud/make-certs.sh" "$certs" >/dev/null
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
exec /usr/bin/python3 "$root/testbed/world/world.py" --certs "$certs" -- \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$build/testbed/world/testbed_world_bench"
