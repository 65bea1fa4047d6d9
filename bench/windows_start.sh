#!/usr/bin/env bash
# Start-up time of the Windows program under wine against the Linux program, side by
# side in one run on this machine: from the start to the main article's window title
# (set when the article is opened, right before its first page flip), on the sample
# magazine without its opening slide show, in a virtual X display, without sound.
# Wine's own start is measured apart with a Windows program that does nothing, and taken
# off the Windows figure before the ratio. Every Windows run starts wine cold (no
# wineserver of the prefix left running): a program started while the last one's
# session winds down waits for it, which would measure wine rather than the program.
# Run by hand after scripts/test (it uses build/gcc and build/windows):
#
#   bench/windows_start.sh [RUNS]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-5}

if [ "${INSIDE_XVFB:-}" != yes ]; then
  exec env INSIDE_XVFB=yes xvfb-run -a -n $((100 + RANDOM % 800)) -s '-screen 0 800x600x24 -noreset' "$0" "$@"
fi

linux=$root/build/gcc/linux/lumivane-linux
windows=$root/build/windows/SDL/lumivane.exe
pack=$root/build/gcc/tools/lumivane-pack
wine64=/usr/lib/wine/wine64
for f in "$linux" "$windows" "$pack" "$wine64"; do
  [ -x "$f" ] || { echo "bench: $f is missing (run scripts/test first)" >&2; exit 1; }
done

work=$(mktemp -d "$root/build/bench-windows-start.XXXXXX")
wineserver=/usr/lib/wine/wineserver
trap '"$wineserver" -k >/dev/null 2>&1; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy HOME=$work/home WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME" "$work/magazine" "$work/linux" "$work/windows"
cp -r sample/. "$work/magazine/"
# The opening slide show would wait for a key: the main article comes first. Without the
# cross-fade, too: under wine the title reaches the X server only when the program next
# reads its messages, which during a fade is after it, so the fade's 400 ms would count
# for the Windows program alone.
sed -i "s/ open=opening//; s/ fading=[0-9]*/ fading=0/" "$work/magazine/config.txt"
"$pack" "$work/magazine" "$work/linux/sample.dat" >/dev/null
cp "$work/linux/sample.dat" "$windows" "$work/windows/"
printf 'showConfig=false\nfullscreen=false\n' > "$HOME/.lumivane2"
"$wine64" wineboot --init >/dev/null 2>&1
"$wineserver" -w
printf 'showConfig=false\nfullscreen=false\n' > "$WINEPREFIX/drive_c/users/$(id -un)/lumivane2"
printf 'int main(void) { return 0; }\n' > "$work/nothing.c"
x86_64-w64-mingw32-gcc -O2 "$work/nothing.c" -o "$work/windows/nothing.exe"
# For the breakdown: an SDL program that opens the reader's titled 640 x 480 window and
# only waits, built against the same SDL.
cat > "$work/window.c" <<'C'
#include <SDL.h>
int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    SDL_Surface* screen = SDL_SetVideoMode(640, 480, 32, SDL_SWSURFACE);
    SDL_WM_SetCaption("The Lumivane Sampler", 0);
    SDL_Flip(screen);
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {}
        SDL_Delay(5);
    }
}
C
deps=$(scripts/build-windows-deps)
# shellcheck disable=SC2046
x86_64-w64-mingw32-gcc-posix -O2 "$work/window.c" -o "$work/windows/window.exe" -static \
  $(PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig pkg-config --static --cflags --libs sdl)

now_ms() { date +%s%3N; }
title="The Lumivane Sampler"

# Milliseconds from the start of the command to the main article's window title; the
# program is then ended.
time_to_title() { # folder command...
  local folder=$1 start pid elapsed=
  shift
  "$wineserver" -w
  start=$(now_ms)
  (cd "$folder" && exec "$@") >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if xdotool search --name "^$title\$" >/dev/null 2>&1; then
      elapsed=$(($(now_ms) - start))
      break
    fi
    sleep 0.01
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # Nothing of the run may linger into the next.
  while xdotool search --name "^$title\$" >/dev/null 2>&1; do sleep 0.05; done
  echo "${elapsed:?the main article never showed}"
}

time_nothing() {
  local start
  "$wineserver" -w
  start=$(now_ms)
  (cd "$work/windows" && "$wine64" nothing.exe) >/dev/null 2>&1
  echo $(($(now_ms) - start))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# A first run finishes the prefix's set-up.
time_nothing >/dev/null
l=() w=() n=() b=()
for _ in $(seq 1 "$runs"); do
  l+=("$(time_to_title "$work/linux" "$linux")")
  n+=("$(time_nothing)")
  b+=("$(time_to_title "$work/windows" "$wine64" window.exe)")
  w+=("$(time_to_title "$work/windows" "$wine64" lumivane.exe)")
done
linux_ms=$(printf '%s\n' "${l[@]}" | median)
nothing_ms=$(printf '%s\n' "${n[@]}" | median)
window_ms=$(printf '%s\n' "${b[@]}" | median)
windows_ms=$(printf '%s\n' "${w[@]}" | median)
beyond=$((windows_ms - nothing_ms))
printf 'start to the main article, median of %d runs:\n' "$runs"
printf '  lumivane-linux (native)        %6d ms\n' "$linux_ms"
printf '  wine start (nothing.exe)       %6d ms\n' "$nothing_ms"
printf '  lumivane.exe under wine        %6d ms\n' "$windows_ms"
printf '  lumivane.exe beyond wine start %6d ms  = %s x the Linux program (target: at most 1.5)\n' "$beyond" \
  "$(awk -v a="$beyond" -v b="$linux_ms" 'BEGIN {printf "%.2f", a / b}')"
printf 'breakdown: an SDL program only opening the titled window under wine %d ms; lumivane.exe beyond it %d ms\n' \
  "$window_ms" $((windows_ms - window_ms))
