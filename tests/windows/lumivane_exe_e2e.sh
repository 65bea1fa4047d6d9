#!/usr/bin/env bash
# The Windows program end to end under wine64, in a virtual X display: lumivane.exe -h
# prints the banner and usage and exits 0; then, on the sample magazine packed as
# sample.dat with the per-user file lumivane2 under the profile folder (showConfig=false,
# fullscreen=false, verbose=true), a key ends the opening slide show, the main article
# shows in the day theme (read back from the screen), its trace names the display's size
# and the window title, and Esc ends it with exit code 0 and temp\visited.txt listing
# main.txt with CR LF.
#
#   lumivane_exe_e2e.sh WINDOWS_BUILD_DIR WINE64 WINEPREFIX PACK_TOOL
#
# The prefix is the one the wine_prefix fixture made fresh. Exits 77 (skipped) only when
# xvfb-run is missing.
set -u

SKIPPED=77
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${shot:-}" ] && [ -f "$shot" ]; then
    cp "$shot" "$build/lumivane_exe_e2e-failed.png" && echo "the last screen: $build/lumivane_exe_e2e-failed.png" >&2
  fi
  if [ -n "${work:-}" ]; then
    for f in stdout.txt stderr.txt; do
      [ -f "$work/$f" ] && { echo "--- $f:" >&2; tail -n 30 "$work/$f" >&2; }
    done
  fi
  exit 1
}

if [ "${1:-}" != --inside ]; then
  [ $# -eq 4 ] || fail "usage: $0 WINDOWS_BUILD_DIR WINE64 WINEPREFIX PACK_TOOL"
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is missing: the Windows end-to-end run is skipped"
    exit $SKIPPED
  fi
  for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
  done
  # A random first display number keeps parallel virtual displays apart; -noreset keeps
  # the server from refusing a client that connects while it resets.
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s '-screen 0 800x600x24 -noreset' "$0" --inside "$@"
fi

# --- Inside the virtual display.
build=$(cd "$2" && pwd)
wine64=$3
export WINEPREFIX=$4
pack=$5
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The virtual display, not the dummy video driver the unit tests use; no sound device.
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
wineserver=$(dirname "$wine64")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
# A wineserver still up from an earlier program keeps that program's display (or none):
# wait until it is gone, so this run's desktop is the virtual display.
"$wineserver" -w
work=$build/e2e-run
shot=$work/screen.png
rm -rf "$work" && mkdir -p "$work"
reader_pid=
finish() {
  if [ -n "$reader_pid" ] && kill -0 "$reader_pid" 2>/dev/null; then
    kill -KILL "$reader_pid" 2>/dev/null
  fi
}
trap finish EXIT

# The program's folder is the working folder: SDL's start-up code writes stdout.txt and
# stderr.txt beside the program.
cp "$build/windows/lumivane.exe" "$work/" || fail "lumivane.exe is not built"
"$pack" "$root/sample" "$work/sample.dat" >/dev/null || fail "packing the sample magazine failed"

# -h: banner and usage, exit code 0, nothing else started.
(cd "$work" && "$wine64" lumivane.exe -h) >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] || fail "lumivane.exe -h ended with $status"
grep -q '^Version 2\.0\.22' "$work/stdout.txt" || fail "-h printed no banner"
grep -q $'^\t-a X, -article X\tshow article X instead of default' "$work/stdout.txt" || fail "-h printed no usage"
[ ! -e "$work/temp" ] || fail "-h made the temp folder"
"$wineserver" -w

# Wine gives programs the prefix's own profile folder as USERPROFILE, whatever the Unix
# environment says: the per-user file goes there.
profile=$WINEPREFIX/drive_c/users/$(id -un)
[ -d "$profile" ] || fail "the prefix has no profile folder $profile"
printf 'showConfig=false\nfullscreen=false\nverbose=true\nfontPaths=Z:\\usr\\share\\fonts\\truetype\\dejavu\\\n' \
  > "$profile/lumivane2"

for _ in $(seq 1 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
(cd "$work" && exec "$wine64" lumivane.exe) >"$work/wine.log" 2>&1 &
reader_pid=$!

title="The Lumivane Sampler"
window=
for _ in $(seq 1 600); do
  window=$(xdotool search --name "^(Lumivane 2|$title)\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$reader_pid" 2>/dev/null || fail "lumivane.exe ended before it opened its window"
  sleep 0.1
done
[ -n "$window" ] || fail "no window within 60 s"

count_near() { # colour x y w h, in the window
  eval "$(xdotool getwindowgeometry --shell "$window")"
  convert "$shot" -crop "$4x$5+$((X + $2))+$((Y + $3))" +repage -alpha set \
    -fuzz 10% -transparent "$1" -alpha extract -negate -format '%[fx:round(mean*w*h)]' info:
}
at_least() { [ "$(count_near "$2" "$3" "$4" "$5" "$6")" -ge "$1" ]; }
expect() { # what check...
  local what=$1
  shift
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    import -window root "$shot" 2>/dev/null && "$@" && return 0
    kill -0 "$reader_pid" 2>/dev/null || fail "lumivane.exe ended while waiting for: $what"
    sleep 0.3
  done
  fail "$what"
}

# The sample's day theme (sample/config.txt, as the Linux end-to-end run checks it).
day_shown() {
  at_least 64 '#efe6d0' 6 146 8 8 &&
    at_least 400 '#1e2433' 40 100 340 200 &&
    at_least 40 '#9b2d1e' 150 52 340 34 &&
    [ -n "$(xdotool search --name "^$title\$" 2>/dev/null)" ]
}
cover_shown() { at_least 48 '#0f5257' 4 146 8 8; }
expect "the cover of the opening slide show" cover_shown
xdotool windowfocus "$window" 2>/dev/null
xdotool key Home
expect "the main article in the day theme" day_shown

xdotool key Escape
for _ in $(seq 1 300); do
  kill -0 "$reader_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$reader_pid" 2>/dev/null && fail "lumivane.exe did not quit within 30 s of Esc"
wait "$reader_pid"
status=$?
reader_pid=
[ "$status" -eq 0 ] || fail "lumivane.exe's exit code was $status"
grep -q '^init_display, width: 640 height: 480' "$work/stdout.txt" || fail "the trace shows no 640 x 480 display"
grep -qF "set_window_title, $title" "$work/stdout.txt" || fail "the trace shows no window title"
[ -f "$work/temp/visited.txt" ] || fail "temp\\visited.txt was not written"
grep -qx $'main.txt\r' "$work/temp/visited.txt" || fail "temp\\visited.txt does not list main.txt with CR LF"
echo "lumivane.exe: -h, the sample magazine in the day theme, quit with 0, visited.txt written"
