# Helpers of the end-to-end runs that drive the reader in a virtual X display with
# xdotool and read the screen back with `import -window root`. Sourced by a script that
# names itself in e2e_name before; e2e_start re-runs that script inside the display.
#
#   e2e_name=NAME; . e2e_lib.sh; e2e_start "$@"   # BUILD_DIR from the command line
#
# Exits 77 (skipped) only when xvfb-run is missing; any other missing tool is a failure.

SKIPPED=77
e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$e2e_here/../.." && pwd)

shot=
build=
tmp=
reader_pid=

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$shot" ] && [ -f "$shot" ]; then
    cp "$shot" "$build/$e2e_name-failed.png" && echo "the last screen: $build/$e2e_name-failed.png" >&2
  fi
  exit 1
}

e2e_finish() {
  # Never leave a reader behind: SIGTERM asks for the normal shutdown, which a reader
  # that hangs never reaches, so only SIGKILL stops it.
  if [ -n "$reader_pid" ] && kill -0 "$reader_pid" 2>/dev/null; then
    kill -KILL "$reader_pid" 2>/dev/null
    echo "--- the reader's output:" >&2
    cat "$tmp/reader.log" >&2
  fi
  [ -n "$tmp" ] && rm -rf "$tmp"
}

# Outside the display: checks the tools and re-runs the calling script in a fresh
# virtual display of the given size (default 640x480, the reader's window). Inside it:
# sets build, tmp, work and shot, and waits until the display answers.
e2e_start() { # [--inside] BUILD_DIR
  if [ "${1:-}" != --inside ]; then
    [ $# -eq 1 ] || fail "usage: $0 BUILD_DIR"
    if ! command -v xvfb-run >/dev/null; then
      echo "xvfb-run is missing: the end-to-end run is skipped"
      exit $SKIPPED
    fi
    for tool in xdotool import convert; do
      command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
    done
    # xvfb-run -a takes the first display number without a lock file, which races with
    # other virtual displays started at the same moment; a random first number keeps
    # parallel runs apart. -noreset: by default the server resets whenever its last
    # client leaves, and a client that connects during the reset is refused.
    exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 ${E2E_SCREEN:-640x480}x24 -noreset" \
      "$0" --inside "$(cd "$1" && pwd)"
  fi
  build=$2
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumivane-$e2e_name.XXXXXX")
  work=$tmp/run
  shot=$tmp/screen.png
  trap e2e_finish EXIT

  # A real X display (not the dummy driver the unit tests use) and no sound device. The
  # front end keeps its objects until exit by design, so a sanitizer build's leak report
  # would only list those.
  unset SDL_VIDEODRIVER
  export SDL_AUDIODRIVER=dummy
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

  # xvfb-run can hand over the display a moment before the server takes connections.
  for _ in $(seq 1 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the virtual display $DISPLAY does not answer"
}

# Starts scripts/run on the sample magazine in $work with the given reader arguments.
e2e_run_reader() { # reader arguments...
  LUMIVANE_BUILD_DIR=$build LUMIVANE_RUN_DIR=$work "$root/scripts/run" "$@" >"$tmp/reader.log" 2>&1 &
  reader_pid=$!
}

# Waits up to 60 s for a window of exactly this title; sets window, win_x and win_y.
e2e_wait_window() { # title
  window=
  for _ in $(seq 1 600); do
    window=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$reader_pid" 2>/dev/null || { cat "$tmp/reader.log" >&2; fail "the reader ended before it showed '$1'"; }
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window titled '$1' within 60 s"
  eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y: the window's place on the screen
  win_x=$X
  win_y=$Y
  # Keys go through the XTEST extension to the window with the input focus.
  xdotool windowfocus "$window" 2>/dev/null
}

# Waits up to 30 s for the window to take this size, then takes its place anew: SDL 1.2
# keeps a window at (0, 0), SDL 1.2 over SDL 2 (sdl12-compat) centres a new one on the
# screen and keeps its corner where it was when it grows.
e2e_wait_size() { # width height
  for _ in $(seq 1 300); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ] && break
    sleep 0.1
  done
  [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ] || fail "the window is $WIDTH x $HEIGHT, not $1 x $2"
  win_x=$X
  win_y=$Y
}

# Waits up to 30 s for the reader to end; fails unless it ends with exit code 0.
e2e_wait_exit() { # what
  for _ in $(seq 1 300); do
    kill -0 "$reader_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$reader_pid" 2>/dev/null && fail "the reader did not end within 30 s of $1"
  wait "$reader_pid"
  local status=$?
  reader_pid=
  [ "$status" -eq 0 ] || { cat "$tmp/reader.log" >&2; fail "the exit code after $1 was $status"; }
}

# How many pixels of the w x h box at (x, y) in the window lie near the colour.
count_near() { # colour x y w h
  convert "$shot" -crop "$4x$5+$((win_x + $2))+$((win_y + $3))" +repage -alpha set \
    -fuzz 10% -transparent "$1" -alpha extract -negate -format '%[fx:round(mean*w*h)]' info:
}
at_least() { # n colour x y w h
  [ "$(count_near "$2" "$3" "$4" "$5" "$6")" -ge "$1" ]
}
none_of() { # colour x y w h
  [ "$(count_near "$1" "$2" "$3" "$4" "$5")" -eq 0 ]
}

# Screens are taken until the check holds (fades and slow sanitizer builds take time) or
# 30 s have passed.
expect() { # what check...
  local what=$1
  shift
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    import -window root "$shot" 2>/dev/null && "$@" && return 0
    kill -0 "$reader_pid" 2>/dev/null || fail "the reader ended while waiting for: $what"
    sleep 0.2
  done
  fail "$what"
}

# Keys as a hand types them, each held a moment before it is let go. Pressed and let go
# in the same instant (xdotool key), a key is at times taken as still held by SDL 1.2 and
# more often by SDL 1.2 over SDL 2 (sdl12-compat), which then repeat it until the next
# key comes. One xdotool process holds it: under load, starting a second one to let it
# go took up to 1.3 s, past the repeat delay the search panel turns on for the run.
press() { # key...
  local key
  for key in "$@"; do
    xdotool keydown "$key" sleep 0.05 keyup "$key"
  done
}

# One pointer or key action, then the pause every action is followed by, so that the
# reader sees each one on its own.
act() { # key KEY... | other xdotool arguments...
  if [ "$1" = key ]; then
    shift
    press "$@"
  else
    xdotool "$@"
  fi
  sleep 0.15
}
click_at() { # x y (in the window)
  act mousemove --window "$window" "$1" "$2"
  act click 1
}
