#!/usr/bin/env bash
# End-to-end run of the reader's two dialogs on the bundled sample magazine, in a
# virtual X display driven with xdotool (every action followed by a pause of 150 ms):
# "-c" shows the configuration window, a click on "Effects" and on Start writes the
# per-user configuration and opens the magazine; there F7 opens the search dialog, a
# typed beginning lists its words, a word picked lists its articles, and an article
# picked with Ok opens with the word's hits marked.
#
#   dialogs_e2e.sh BUILD_DIR
#
# Exits 77 (skipped) only when xvfb-run is missing; any other missing tool is a failure.
set -u

e2e_name=dialogs_e2e
. "$(dirname "$0")/e2e_lib.sh"
# Room for the magazine's 640 x 480 window wherever the configuration window's corner
# stood, centred or not.
E2E_SCREEN=${E2E_SCREEN:-1280x800} e2e_start "$@"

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

# The magazine opens in the same window, grown to 640 x 480, with its opening slide show
# (sample/config.txt), whose cover ends on any key; the window takes the magazine's
# title with the main article.
e2e_wait_size 640 480
cover_shown() { at_least 48 '#0f5257' 4 146 8 8 && at_least 1200 '#f6c445' 300 200 40 40; }
expect "the cover of the opening slide show after Start" cover_shown

settings=$work/home/.lumivane2
[ -f "$settings" ] || fail "Start wrote no per-user configuration"
for line in showConfig=true effects=false fullscreen=false mixingFrequency=44100; do
  grep -qx "$line" "$settings" || { cat "$settings" >&2; fail "the per-user configuration lacks $line"; }
done
[ "$(wc -l <"$settings")" -eq 10 ] || { cat "$settings" >&2; fail "the per-user configuration is not ten lines"; }

# --- The search dialog, in the magazine the window started.
act key Home
e2e_wait_window "The Lumivane Sampler"
# The main article: the day theme's margin, its heading's ink and the title bar's text.
main_shown() {
  at_least 64 '#efe6d0' 6 146 8 8 && at_least 40 '#9b2d1e' 150 52 340 34 && at_least 30 "$bar_text" 16 8 400 22
}
expect "the main article after the slide show" main_shown

# The 200 x 300 panel centred on the 640 x 480 window, at (220, 90): the text field on
# top, one line high; the word list down to y 240; the article list; "Ok" and "Cancel"
# side by side in the bottom row, from y 369.
list_white='#ffffff' text_black='#000000' selection='#9696ff' find_colour='#ff9a2e'
act key F7
dialog_shown() {
  at_least 10000 "$list_white" 222 112 180 250 && at_least 1500 "$face_grey" 222 371 195 17 &&
    at_least 50 "$text_black" 222 112 100 120
}
expect "the search dialog listing every word after F7" dialog_shown
none_of "$text_black" 222 242 180 120 || fail "the article list is not empty when the dialog opens"

# The words beginning "noteb" are "notebook" and "notebooks", both of the short story.
click_at 320 100
act type --delay 150 noteb
two_words() {
  at_least 20 "$text_black" 222 112 100 15 && at_least 20 "$text_black" 222 127 100 15 &&
    none_of "$text_black" 222 143 180 90
}
expect "two words after typing 'noteb'" two_words
click_at 300 118
one_article() { at_least 50 "$text_black" 222 242 180 15 && none_of "$text_black" 222 258 180 100; }
expect "the story in the article list after picking 'notebook'" one_article
click_at 300 248
expect "the story picked" at_least 1000 "$selection" 222 242 180 15
click_at 270 379

# The story, with "notebook" marked in the day theme's find colour in its first three
# paragraphs (where the main article has only text), and the dialog gone.
story_shown() {
  at_least 600 "$find_colour" 30 110 340 90 && none_of "$face_grey" 222 371 195 17
}
expect "the short story with its hits after Ok" story_shown

# Back to the main article, then out.
act key Escape
expect "the main article again after Esc" main_shown
act key Escape
e2e_wait_exit "Esc"

echo "dialogs: configuration window shown with -c and written by Start; F7 found 'notebook' and opened the story with its hits"
