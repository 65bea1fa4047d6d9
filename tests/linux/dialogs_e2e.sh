#!/usr/bin/env bash
# End-to-end run of the reader's two dialogs on the bundled sample magazine, in a
# virtual X display driven with xdotool (every action followed by a pause of 150 ms):
# "-c" shows the configuration window, a click on "Effects" and on Start writes the
# per-user configuration and opens the magazine.
#
#   dialogs_e2e.sh BUILD_DIR
#
# Exits 77 (skipped) only when xvfb-run is missing; any other missing tool is a failure.
set -u

e2e_name=dialogs_e2e
. "$(dirname "$0")/e2e_lib.sh"
e2e_start "$@"

# The toolkit's colours (its basic look) and the sample's title bar text.
panel_grey='#b4b4b4' face_grey='#d2d2d2' bar_text='#f2ead6'

# --- The configuration window.
e2e_run_reader -c
e2e_wait_window "Lumivane 2"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 250 ] && [ "$HEIGHT" -eq 207 ] || fail "the configuration window is $WIDTH x $HEIGHT, not 250 x 207"
# The panel's background around its widgets and the face of the Start button.
window_shown() {
  at_least 2000 "$panel_grey" 0 0 250 207 && at_least 1000 "$face_grey" 2 177 120 20
}
expect "the configuration window's panel" window_shown

# The grid's cells are 125 x 25: "Effects" is the left cell of the second row, its
# square 4 pixels in from the left and centred in the row; Start the left cell of the
# eighth row.
click_at 8 37
click_at 62 187
e2e_wait_window "The Lumivane Sampler"
sampler_shown() { at_least 30 "$bar_text" 16 8 400 22; }
expect "the sample magazine after Start" sampler_shown

settings=$work/home/.lumivane2
[ -f "$settings" ] || fail "Start wrote no per-user configuration"
for line in showConfig=true effects=false fullscreen=false mixingFrequency=44100; do
  grep -qx "$line" "$settings" || { cat "$settings" >&2; fail "the per-user configuration lacks $line"; }
done
[ "$(wc -l <"$settings")" -eq 10 ] || { cat "$settings" >&2; fail "the per-user configuration is not ten lines"; }

act key Escape
e2e_wait_exit "Esc"

echo "dialogs: the configuration window shown with -c, Start wrote the per-user configuration"
