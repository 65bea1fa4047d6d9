#!/usr/bin/env bash
# The Windows program end to end under wine64, in a virtual X display: lumivane.exe -h
# prints the banner and usage and exits 0; then, on the sample magazine packed as
# sample.dat with the per-user file lumivane2 under the profile folder (showConfig=false,
# fullscreen=false, verbose=true), a key ends the opening slide show, the main article
# shows in the day theme (read back from the screen), its trace names the display's size
# and the window title, and Esc ends it with exit code 0 and temp\visited.txt listing
# main.txt with CR LF.
# In a folder without a data file it ends with exit code 1 and says so in stderr.txt;
# Ctrl+Return on a link shows in the trace that the link was not copied (no clipboard).
#
#   LUMIVANE_WINE64=... WINEPREFIX=... LUMIVANE_PACK=... lumivane_exe_e2e.sh WINDOWS_BUILD_DIR
#
# WINEPREFIX is the prefix the wine_prefix fixture made fresh; LUMIVANE_PACK the Linux
# build's packing tool. Exits 77 (skipped) only when xvfb-run is missing.
set -u

e2e_name=lumivane_exe_e2e
# Room around the 640 x 480 window, which wine places a little off the corner.
E2E_SCREEN=800x600
. "$(dirname "$0")/../../linux/e2e_lib.sh"
e2e_start "$@"

wine64=${LUMIVANE_WINE64:?}
pack=${LUMIVANE_PACK:?}
export WINEPREFIX=${WINEPREFIX:?}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$wine64")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver

# SDL's start-up code writes the program's output into stdout.txt and stderr.txt beside
# it; a failing run shows their ends.
show_output() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    for f in stdout.txt stderr.txt; do
      [ -f "$work/$f" ] && { echo "--- $f:" >&2; tail -n 30 "$work/$f" >&2; }
    done
  fi
  e2e_finish
}
trap show_output EXIT

# The program's folder is the working folder.
mkdir -p "$work"
cp "$build/SDL/lumivane.exe" "$work/" || fail "lumivane.exe is not built"
"$pack" "$root/sample" "$work/sample.dat" >/dev/null || fail "packing the sample magazine failed"

# A wineserver still up from an earlier program keeps that program's display (or none):
# wait until it is gone, so this run's desktop is the virtual display.
"$wineserver" -w

# -h: banner and usage, exit code 0, nothing else done.
(cd "$work" && "$wine64" lumivane.exe -h) >"$tmp/reader.log" 2>&1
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
  >"$profile/lumivane2"

# A folder without a data file: exit code 1, and the text in its stderr.txt.
mkdir "$tmp/empty"
cp "$work/lumivane.exe" "$tmp/empty/"
(cd "$tmp/empty" && "$wine64" lumivane.exe) >"$tmp/empty.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "lumivane.exe without a data file ended with $status"
grep -q '^No \*\.dat file' "$tmp/empty/stderr.txt" || fail "without a data file stderr.txt holds: $(cat "$tmp/empty/stderr.txt")"
"$wineserver" -w

(cd "$work" && exec "$wine64" lumivane.exe) >"$tmp/reader.log" 2>&1 &
reader_pid=$!
title="The Lumivane Sampler"
e2e_wait_window "(Lumivane 2|$title)"

# The sample's day theme (sample/config.txt), as the Linux end-to-end run checks it.
day_shown() {
  at_least 64 '#efe6d0' 6 146 8 8 &&
    at_least 400 '#1e2433' 40 100 340 200 &&
    at_least 40 '#9b2d1e' 150 52 340 34 &&
    [ -n "$(xdotool search --name "^$title\$" 2>/dev/null)" ]
}
cover_shown() { at_least 48 '#0f5257' 4 146 8 8; }
expect "the cover of the opening slide show" cover_shown
act key Home
expect "the main article in the day theme" day_shown
# The story's link (as in the Linux run), chosen with Down once the pointer is on plain
# text, then Ctrl+Return.
act mousemove --window "$window" 330 180
act key Down
expect "the story's link focused" at_least 40 '#c0392b' 40 372 182 13
act key ctrl+Return

act key Escape
e2e_wait_exit Esc
grep -q '^init_display, width: 640 height: 480' "$work/stdout.txt" || fail "the trace shows no 640 x 480 display"
grep -qF "set_window_title, $title" "$work/stdout.txt" || fail "the trace shows no window title"
grep -qF 'put_to_clipboard: story.txt' "$work/stdout.txt" || fail "the trace shows no put_to_clipboard of story.txt"
grep -qF "out_text, 'No clipboard: the link was not copied'" "$work/stdout.txt" || fail "the status bar never said that the link was not copied"
[ -f "$work/temp/visited.txt" ] || fail "temp\\visited.txt was not written"
grep -qx $'main.txt\r' "$work/temp/visited.txt" || fail "temp\\visited.txt does not list main.txt with CR LF"
echo "lumivane.exe: -h, the sample magazine in the day theme, quit with 0, visited.txt written"
echo "lumivane.exe: no data file ended with 1, Ctrl+Return told of no clipboard"
