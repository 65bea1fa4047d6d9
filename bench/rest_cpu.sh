#!/usr/bin/env bash
# The share of a core the reader uses at rest (the sample magazine's main article, with
# no song, no sound effects, no animation and no scrolling), against the control: an SDL
# 1.2 program that only waits for events (bench_rest_control). Each runs in a virtual X
# display of its own and is measured over SECONDS (default 20) of its user and system
# time, read from /proc, after it has come to rest.
#
#   bench/rest_cpu.sh BUILD_DIR [SECONDS]
#
# For sdl12-compat, a tree built against it and its library folder:
#   LD_LIBRARY_PATH=PREFIX/lib bench/rest_cpu.sh build/sdl12-compat
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [ "${1:-}" != --inside ]; then
  [ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [SECONDS]" >&2; exit 2; }
  for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
  done
  build=$(cd "$1" && pwd)
  for program in linux/lumivane-linux tools/lumivane-pack bench/bench_rest_control; do
    [ -x "$build/$program" ] || { echo "$build/$program is not built" >&2; exit 1; }
  done
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 640x480x24 -noreset" \
    "$0" --inside "$build" "${2:-20}"
fi
build=$2
seconds=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumivane-rest.XXXXXX")
pid=
finish() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap finish EXIT
unset SDL_VIDEODRIVER SDL_AUDIODRIVER

# utime + stime of a process, in clock ticks.
cpu_ticks() { # pid
  # The command name, in parentheses, may hold spaces: the fields count from after it.
  local stat
  stat=$(cat "/proc/$1/stat")
  set -- ${stat##*) }
  echo $((${12} + ${13}))
}

# Waits for a window of that title, lets the program come to rest, then prints the share
# of a core it used over the measured seconds, in per cent with one decimal.
measure() { # title
  for _ in $(seq 1 300); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window showed" >&2; exit 1; }
    sleep 0.1
  done
  sleep 3
  local hz before after
  hz=$(getconf CLK_TCK)
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  echo "$before $after $hz $seconds" | awk '{ printf "%.1f", ($2 - $1) * 100 / ($3 * $4) }'
}

mkdir -p "$tmp/home"
"$build/tools/lumivane-pack" "$root/sample" "$tmp/sample.dat"
fonts=/usr/share/fonts/truetype/dejavu/
cat >"$tmp/home/.lumivane2" <<SETTINGS
fontPaths=$fonts
showConfig=false
effects=false
fullscreen=false
music=false
soundEffects=false
SETTINGS

# The opening slide show is left with a key; the main article then stands still.
(cd "$tmp" && HOME=$tmp/home exec "$build/linux/lumivane-linux" >"$tmp/reader.log" 2>&1) &
pid=$!
for _ in $(seq 1 300); do
  window=$(xdotool search --name "^The Lumivane Sampler\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
xdotool windowfocus "$window" 2>/dev/null || true
xdotool keydown space sleep 0.05 keyup space
sleep 2
reader=$(measure "The Lumivane Sampler")
kill -TERM "$pid"
wait "$pid" || true

"$build/bench/bench_rest_control" &
pid=$!
control=$(measure "rest control")
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=

echo "at rest over $seconds s: the reader $reader% of a core; an SDL program that only waits for events $control%"
