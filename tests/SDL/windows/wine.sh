#!/usr/bin/env bash
# Runs Windows test programs under wine64 in a prefix of their own under build/.
#   wine.sh fresh WINE64 PREFIX        removes PREFIX and lets wine make it anew
#   wine.sh run   WINE64 PREFIX PROGRAM [ARGS...]   runs PROGRAM there; its exit status
#   wine.sh stop  WINE64 PREFIX        ends the prefix's wineserver
set -eu
action=$1 wine64=$2
export WINEPREFIX=$3
shift 3
# Quiet, and no Mono or Gecko install offered while the prefix is made.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$wine64")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver

case $action in
  fresh)
    # Only ever a folder named like ours under a build tree.
    case $WINEPREFIX in */build/*/wineprefix) ;; *) echo "wine.sh: refusing prefix $WINEPREFIX" >&2; exit 1 ;; esac
    "$wineserver" -k 2>/dev/null || true
    rm -rf -- "$WINEPREFIX"
    start=$(date +%s)
    "$wine64" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    echo "wine.sh: fresh prefix $WINEPREFIX made in $(( $(date +%s) - start )) s"
    ;;
  run)
    exec "$wine64" "$@"
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    ;;
  *)
    echo "wine.sh: unknown action $action" >&2
    exit 2
    ;;
esac
