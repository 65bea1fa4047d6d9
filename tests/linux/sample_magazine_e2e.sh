#!/usr/bin/env bash
# End-to-end run of the README's first command (scripts/run) on the bundled sample
# magazine, in a virtual X display: the opening slide show starts and a key ends it,
# the main article opens in its first theme with its song, the software cursor follows
# the pointer, Ctrl+2 and Ctrl+1 switch the themes, 0 stops the song and 2 starts the
# second, F1 and Esc open and leave the help page with their sound effects, links are
# followed with the keyboard and the mouse and left with Esc, F2 saves the main article
# with its picture into save/, and Esc (nothing to go back to) quits with exit code 0
# after writing temp/visited.txt; a second run, whose slide show ends on its own, ends
# on SIGTERM the same way.
# In a folder without a data file the reader ends with exit code 1 and its text; with
# tracing on, Ctrl+Return and Ctrl+P tell in the status bar (read from the trace) that
# there is no clipboard and no printer.
# Every check reads the screen back with `import -window root`.
#
#   sample_magazine_e2e.sh BUILD_DIR
#
# Exits 77 (skipped) only when xvfb-run is missing; any other missing tool is a failure.
set -u

e2e_name=sample_magazine_e2e
. "$(dirname "$0")/e2e_lib.sh"
# The screen is exactly the reader's 640 x 480 window, so the window is all there is.
e2e_start "$@"

# SDL's disk driver for sound, in place of the dummy one: it writes what the reader plays
# into a file instead of a device.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$tmp/audio.raw

# The run ended by SIGTERM spends 11 s on a slide show nobody touches, so it goes in a
# virtual display of its own (keys and screens of one display never reach the other),
# started here and running beside the rest, which waits for it at the end.
if [ -n "${E2E_SIGTERM_RUN:-}" ]; then
  # A second run ended by the system (kill, a session's logout) goes through the same
  # shutdown as Esc: exit code 0 and visited.txt written. No key this time: the main
  # article comes when the slide show has shown both its slides (11 s).
  e2e_run_reader
  e2e_wait_window "The Lumivane Sampler"
  kill -TERM "$reader_pid"
  e2e_wait_exit SIGTERM
  grep -qx $'main.txt\r' "$work/temp/visited.txt" || fail "temp/visited.txt does not list main.txt after SIGTERM"
  exit 0
fi
# (The subshell drops the cleanup it inherits, which would empty this run's folder.)
(trap - EXIT; export E2E_SIGTERM_RUN=1; e2e_start "$build") &
sigterm_run=$!
e2e_run_reader

# The window opens with the reader's own title; it becomes the scheme's window title
# once the main article is shown.
title="The Lumivane Sampler"
e2e_wait_window "(Lumivane 2|$title)"

# The themes' colours (config.txt's palettes and the pictures drawn by scripts/sample-pictures).
day_margin='#efe6d0' day_text='#1e2433' day_heading='#9b2d1e'
night_margin='#151a24' night_text='#e6dcc0' night_heading='#f2a541'
bar_text='#f2ead6' cursor='#ff00ff'

# A theme is shown when the left margin (between its ornaments) has the background's
# colour, the body text left of the floating picture and the centred heading at the top
# of the page (which runs from (40, 52), 560 wide) are in the palette's inks, and the
# article's title stands in the title bar.
theme_shown() { # margin text heading
  at_least 64 "$1" 6 146 8 8 &&
    at_least 400 "$2" 40 100 340 200 &&
    at_least 40 "$3" 150 52 340 34 &&
    at_least 30 "$bar_text" 16 8 400 22
}
day_shown() { theme_shown "$day_margin" "$day_text" "$day_heading"; }
night_shown() { theme_shown "$night_margin" "$night_text" "$night_heading"; }

# The opening slide show (sample/config.txt): the cover, then the contents page, each
# stretched over the window.
cover_shown() { at_least 48 '#0f5257' 4 146 8 8 && at_least 1200 '#f6c445' 300 200 40 40; }
expect "the cover of the opening slide show" cover_shown

# Any key ends the show without being carried out (Home would do nothing on the main
# article anyway). Under load the key may come only after the cover's time, on the
# contents slide: whichever slide it ends, the main article follows (the unit tests show
# that a key ends a show; nothing here depends on how soon the key arrives).
press Home
main_after_show() { day_shown && [ -n "$(xdotool search --name "^$title\$" 2>/dev/null)" ]; }
expect "the main article in the day theme after a key ended the slide show" main_after_show

# The cursor is drawn by the reader (its hot spot is the arrow's tip at (1, 1)); the X
# server's own pointer never shows in a screen read back.
xdotool mousemove --window "$window" 200 300
expect "the cursor at (200, 300)" at_least 20 "$cursor" 199 299 16 24
xdotool mousemove --window "$window" 330 180
cursor_moved() {
  at_least 20 "$cursor" 329 179 16 24 && none_of "$cursor" 199 299 16 24
}
expect "the cursor moved to (330, 180) and gone from (200, 300)" cursor_moved

press ctrl+2
expect "the night theme after Ctrl+2" night_shown
press ctrl+1
expect "the day theme after Ctrl+1" day_shown

# What the reader plays goes into audio.raw (16-bit stereo) as SDL's disk driver writes
# it. The loudest sample among the last 16 KiB written (93 ms) tells whether a song is
# heard; the loudest since a mark whether a short effect was.
loudest() { # tail's byte argument
  tail -c "$1" "$tmp/audio.raw" 2>/dev/null | od -An -t d2 -v |
    awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }'
}
audio_written() { stat -c %s "$tmp/audio.raw"; }
await_sound() { # what loud|silent
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    level=$(loudest 16384)
    if [ "$2" = loud ]; then [ "$level" -gt 2000 ] && return 0; else [ "$level" -lt 64 ] && return 0; fi
    kill -0 "$reader_pid" 2>/dev/null || fail "the reader ended while waiting for: $1"
    sleep 0.2
  done
  fail "$1 (the loudest recent sample is $level)"
}
# The main article starts song 1, the module; 0 stops it, fading out.
await_sound "song 1 playing with the main article" loud
press 0
await_sound "silence after 0 stopped the song" silent

# The help page opens with the theme's enter sound and goes with its back sound. The
# main article shows its picture (the harbour's dark shore) where the help page has a
# table. Keys pressed while a page fades in are dropped, so each waits for the page.
shore='#1b2a3a'
main_shown() { day_shown && at_least 1500 "$shore" 420 210 180 15; }
# (The help page's short heading is too small for day_shown's heading check.)
help_shown() {
  at_least 64 "$day_margin" 6 146 8 8 && at_least 400 "$day_text" 40 100 340 200 &&
    ! at_least 300 "$shore" 420 210 180 15 # a few pixels of the help's dark text
}
mark=$(audio_written)
press F1
expect "the help page after F1" help_shown
# The sound reaches the file a moment after the page: waited for, not slept on.
deadline=$((SECONDS + 30))
while level=$(loudest +$((mark + 1))); [ "$level" -le 2000 ] && [ "$SECONDS" -lt "$deadline" ]; do
  kill -0 "$reader_pid" 2>/dev/null || fail "the reader ended while waiting for the enter sound"
  sleep 0.1
done
[ "$level" -gt 2000 ] || fail "no enter sound with the help page (the loudest sample since F1 is $level)"
press Escape
expect "the main article again after Esc" main_shown
sleep 1

# 2 starts song 2, the Ogg song.
press 2
await_sound "song 2 playing after 2" loud

# Links: the main article ends with two, "The keeper of the harbour light" (story.txt) on
# the line at y 372 and "Help" (help.txt) below it. A link with the focus is drawn in the
# theme's selected ink and its description fills the status bar; a visited one (Help,
# since F1 above) in the visited ink. The main article shows its picture (the lamp's
# light), the others none.
selected_ink='#c0392b' visited_ink='#6b4f8a' lamp='#fff3b0'
story_link="40 372 182 13"
help_link="40 386 28 12"
picture_shown() { at_least 100 "$lamp" 445 122 30 30; }
other_article() { none_of "$lamp" 420 107 180 120 && at_least 200 "$day_text" 40 100 540 200; }
story_focused() {
  at_least 40 "$selected_ink" $story_link && at_least 10 "$visited_ink" $help_link &&
    at_least 30 "$bar_text" 16 454 608 20
}
press Down
expect "the story's link focused by Down, its description in the status bar" story_focused
press Return
expect "the story opened by Return" other_article
press Escape
main_again_story_focused() { picture_shown && at_least 40 "$selected_ink" $story_link; }
expect "back in the main article with the story's link focused" main_again_story_focused

xdotool mousemove --window "$window" 50 391
help_hovered() {
  at_least 10 "$selected_ink" $help_link && at_least 40 "$visited_ink" $story_link &&
    none_of "$selected_ink" $story_link
}
expect "the help link focused by the pointer, the story's link visited" help_hovered
# A press and a release a moment apart, as a hand makes them.
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1
expect "the help page opened by a click" other_article
press Escape
expect "back in the main article" picture_shown

# F2 saves the article shown into save/: the page with its links pointing at the other
# articles' pages, and a copy of its picture.
press F2
for _ in $(seq 1 300); do
  [ -s "$work/save/main.htm" ] && [ -s "$work/save/harbour.jpg" ] && break
  sleep 0.1
done
[ -f "$work/save/main.htm" ] || fail "F2 wrote no save/main.htm"
head -c 14 "$work/save/main.htm" | cmp -s - <(printf '<html><body>\r\n') || fail "save/main.htm does not start with the default header"
tail -c 16 "$work/save/main.htm" | cmp -s - <(printf '</body></html>\r\n') || fail "save/main.htm does not end with the default footer"
for want in '<img src="harbour.jpg" align="right">' '<a href="story.htm">The keeper of the' \
  '<a href="help.htm">Help</a>' '<table width=92% border="1">'; do
  grep -qF "$want" "$work/save/main.htm" || fail "save/main.htm lacks $want"
done
cmp -s "$work/save/harbour.jpg" "$root/sample/harbour.jpg" || fail "save/harbour.jpg is not the article's picture"

press Escape
e2e_wait_exit Esc
[ -f "$work/temp/visited.txt" ] || fail "temp/visited.txt was not written"
for article in main story help; do
  grep -qx "$article.txt"$'\r' "$work/temp/visited.txt" || fail "temp/visited.txt does not list $article.txt"
done

# scripts/run writes every key of the per-user file.
grep -q "No entry for keyword" "$tmp/reader.log" && fail "the reader missed keys of its settings: $(grep "No entry" "$tmp/reader.log")"

# A folder without a data file: the reader says so on standard error and ends with 1.
mkdir "$tmp/empty"
(cd "$tmp/empty" && HOME=$work/home exec "$build/linux/lumivane-linux") >/dev/null 2>"$tmp/empty.err"
status=$?
[ "$status" -eq 1 ] || fail "without a data file the exit code was $status"
grep -qx 'No \*\.dat file' "$tmp/empty.err" || fail "without a data file the reader said: $(cat "$tmp/empty.err")"

# With tracing on (the per-user setting verbose), Ctrl+Return on the story's link and
# Ctrl+P: the front end has no clipboard and no printer, and the status texts traced
# say so. The trace reaches the log when the reader ends.
sed -i 's/^verbose=false$/verbose=true/' "$work/home/.lumivane2"
(cd "$work" && HOME=$work/home exec "$build/linux/lumivane-linux") >"$tmp/reader.log" 2>&1 &
reader_pid=$!
e2e_wait_window "(Lumivane 2|$title)"
# The pointer, still on the Help link, would choose it: it goes onto plain text.
xdotool mousemove --window "$window" 330 180
expect "the cover of the opening slide show, traced" cover_shown
press Home
expect "the main article, traced" main_shown
press Down
expect "the story's link focused, traced" at_least 40 "$selected_ink" $story_link
press ctrl+Return ctrl+p Escape
e2e_wait_exit "Esc, traced"
grep -qx 'put_to_clipboard: story.txt' "$tmp/reader.log" || fail "the trace shows no put_to_clipboard of story.txt"
for text in 'No clipboard: the link was not copied' 'Printing is not available'; do
  grep -qF "out_text, '$text'" "$tmp/reader.log" || fail "the status bar never showed '$text'"
done
for text in 'Link copied to clipboard' 'Article sent to printer'; do
  grep -qF "$text" "$tmp/reader.log" && fail "the status bar claimed '$text'"
done
# The run ended by SIGTERM (in its own display) has said what went wrong, if anything.
wait "$sigterm_run" || fail "the run ended by SIGTERM failed"
echo "sample magazine: no data file ended with 1, Ctrl+Return and Ctrl+P told of no clipboard and no printer"
echo "sample magazine: slide show ended by a key, opened, cursor followed, themes switched, songs stopped and changed, effects heard, links followed by keys and mouse, saved, quit with 0, ended by SIGTERM with 0"
