#!/usr/bin/env bash
# cmake --install puts the program, its resources, a desktop entry and the icon where a desktop
# finds them; the desktop entry passes desktop-file-validate and names what was installed.
#   install-test.sh BUILD_DIR DESKTOP_ID
set -euo pipefail
build=$1
id=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
usr=$dest/usr
fail() { echo "install-test: $*" >&2; exit 1; }

[ -x "$usr/bin/ZQCameraDemo" ] || fail "no program in bin/"
entry=$usr/share/applications/$id.desktop
[ -f "$entry" ] || fail "no desktop entry $id.desktop"
icon=$usr/share/icons/hicolor/scalable/apps/$id.svg
[ -f "$icon" ] || fail "no icon $id.svg in the hicolor theme"
for f in strings/en.json countrycode.json images/loginIcon-OVN.svg animations/OVN_quor_loading.json; do
  [ -f "$usr/share/ZQCameraDemo/$f" ] || fail "resource $f not installed"
done
[ ! -e "$usr/share/ZQCameraDemo/countrycode" ] || fail "the country file's generator was installed"

report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

value() { sed -n "s/^$1=//p" "$entry" | head -1; }
[ "$(value Type)" = Application ] || fail "Type is not Application"
[ "$(value Name)" = Ostrevanlive ] || fail "Name is '$(value Name)'"
[ "$(value Icon)" = "$id" ] || fail "Icon '$(value Icon)' is not the installed icon's name"
exec_word=$(value Exec | cut -d' ' -f1)
[ -x "$usr/bin/$exec_word" ] || fail "Exec '$exec_word' is not the installed program"

# The icon is an SVG picture, not an empty or broken file.
/usr/bin/python3 - "$icon" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag.endswith("svg"), root.tag
PY
# The installed program stands alone: started from the install (offscreen, in a private runtime
# folder), it opens or looks up nothing in the source or build tree (the build's test-bed certificates
# included). It has started once it listens for a second start in its runtime folder.
source=$(cd "$(dirname "$0")/../../.." && pwd)
build_abs=$(cd "$build" && pwd)
run=$dest/run
mkdir -m 700 "$run"
XDG_RUNTIME_DIR=$run QT_QPA_PLATFORM=offscreen \
  strace -f -qq -e trace=open,openat,openat2,stat,newfstatat,access -o "$dest/trace" \
  "$usr/bin/ZQCameraDemo" >"$dest/program.log" 2>&1 &
program=$!
for _ in $(seq 600); do
  [ -n "$(find "$run" -type s 2>/dev/null)" ] && break
  kill -0 $program 2>/dev/null || break
  sleep 0.1
done
started=$(find "$run" -type s 2>/dev/null)
# The program is strace's child: ended, it ends its tracer too.
for child in $(pgrep -P $program); do kill "$child" 2>/dev/null || true; done
wait $program 2>/dev/null || true
[ -n "$started" ] || fail "the installed program did not start: $(cat "$dest/program.log")"
read_trees=$(grep -E "\"($source|$build_abs)/" "$dest/trace" | head -5 || true)
[ -z "$read_trees" ] || fail "the installed program reads its build trees: $read_trees"
echo "install-test: ok"
