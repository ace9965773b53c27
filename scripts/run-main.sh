#!/usr/bin/env bash
# Runs the main job: vandra on the sample problem in examples/, from the repository root.
# With a desktop (DISPLAY set and answering) the program simply starts there. Without one it
# runs under a private Xvfb with a scratch workspace, opens the 3D View, writes a screenshot
# of both windows to build/vandra-sample.png, ends the program and its server, and then
# prints the sample's contents with specprobe.
#   run-main.sh [BUILD]                     as above (BUILD defaults to build)
#   run-main.sh BUILD --screenshot FILE     only the screenshot, always under a private Xvfb,
#                                           written to FILE (docs/vandra-sample.png for
#                                           `make screenshot`)
set -euo pipefail
build=${1:-build}
shot=
if [ "${2:-}" = --screenshot ]; then
  shot=${3:?run-main: --screenshot needs a file name}
elif [ -n "${2:-}" ]; then
  echo "Usage: $0 [BUILD [--screenshot FILE]]" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
sample=examples/sample/sample.psp

if [ -z "$shot" ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$build/app/vandra" "$sample"
fi

[ -n "$shot" ] || echo "run-main: no X display answers; running vandra under a private Xvfb" >&2
scratch=$(mktemp -d)
xvfb_pid=
vandra_pid=
cleanup() {
  [ -n "$vandra_pid" ] && kill "$vandra_pid" 2>/dev/null && wait "$vandra_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The server picks a free display number and writes it to the pipe.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 number <&3 || { echo "run-main: Xvfb did not start" >&2; exit 1; }
exec 3<&-
export DISPLAY=":$number"

# A workspace that exists already, so that the first start asks nothing.
mkdir -p "$scratch/home" "$scratch/tovak" "$scratch/data/probspec"
HOME="$scratch/home" TOVAK_DIR="$scratch/tovak" TOVAK_DATA_DIR="$scratch/data" \
  "$build/app/vandra" "$sample" &
vandra_pid=$!

window_id() { xwininfo -root -tree 2>/dev/null | awk -v name="$1" '$0 ~ name && !found {print $1; found = 1}'; }
# Clicks in the window: at a point from its top left, or ("bottom" and a percentage of its
# width) on its bottom button row.
click_in() {
  local info x y w h
  info=$(xwininfo -id "$1")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
  if [ "$2" = bottom ]; then
    # The OK button: alone in the middle, or left of Cancel.
    xdotool mousemove $((x + w * $3 / 100)) $((y + h - 14)) click 1
  else
    xdotool mousemove $((x + $2)) $((y + $3)) click 1
  fi
}
# The sample's own cross-file check findings come up in the "Errors" dialog: its OK goes on.
main=
for _ in $(seq 1 150); do
  main=$(window_id '"Vandra [|] Tovak Foundry - sample.psp"')
  [ -n "$main" ] && break
  id=$(window_id '"Errors"')
  [ -n "$id" ] && click_in "$id" bottom 36
  id=$(window_id '"Warnings"')
  [ -n "$id" ] && click_in "$id" bottom 50
  sleep 0.2
done
[ -n "$main" ] || { echo "run-main: the main window did not come up" >&2; exit 1; }

# Press "3D View...": the button sits at the top left of the window, below the menu bar.
click_in "$main" 30 48
view=
for _ in $(seq 1 150); do
  view=$(window_id '"3D View"')
  [ -n "$view" ] && xwininfo -id "$view" | grep -q IsViewable && break
  view=
  sleep 0.2
done
[ -n "$view" ] || { echo "run-main: the 3D View did not come up" >&2; exit 1; }
# Its first frames are drawn once it is mapped.
sleep 2
# The picture holds both windows and nothing of the empty screen around them.
bounds() {
  local info
  info=$(xwininfo -id "$1")
  awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
       /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, x + w, y + h}' <<<"$info"
}
read -r ax ay ar ab < <(bounds "$main")
read -r bx by br bb < <(bounds "$view")
left=$((ax < bx ? ax : bx)); top=$((ay < by ? ay : by))
right=$((ar > br ? ar : br)); bottom=$((ab > bb ? ab : bb))
png=${shot:-$build/vandra-sample.png}
mkdir -p "$(dirname "$png")"
/usr/bin/import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$png"
echo "$png"

kill "$vandra_pid" 2>/dev/null || true
wait "$vandra_pid" 2>/dev/null || true
vandra_pid=
cleanup
trap - EXIT
[ -n "$shot" ] && exit 0
exec "$build/specprobe/specprobe" info "$sample"
