#!/usr/bin/env bash
# scripts/build-windows-deps builds only sources it has checked against Debian's signed
# index. A fake apt-get on PATH serves a small local archive (and a fake dpkg-query
# answers the toolchain's versions), so nothing is fetched from the network and nothing
# is built: every source the fixtures hold has a configure that leaves a mark when run.
#   build_windows_deps_test.sh        exits non-zero when a case fails
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
script=$root/scripts/build-windows-deps
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

archive=$tmp/archive
bin=$tmp/bin
ran=$tmp/configure-ran
mkdir -p "$archive/pool" "$bin"
export LUMIVANE_TEST_ARCHIVE=$archive LUMIVANE_TEST_MINGW=12.2.0-1
export PATH="$bin:$PATH"

cat >"$bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
# apt-get source from the archive LUMIVANE_TEST_ARCHIVE: --print-uris answers its index;
# otherwise the files of pool/PACKAGE land here, and the answer is pool/PACKAGE.status
# (0 when missing). Without --download-only the source is unpacked, as apt-get does.
archive=$LUMIVANE_TEST_ARCHIVE mode=unpack packages=()
for argument in "$@"; do
  case $argument in
    source | -qq) ;;
    --print-uris) mode=uris ;;
    --download-only) mode=download ;;
    *) packages+=("$argument") ;;
  esac
done
for package in "${packages[@]}"; do
  if [ "$mode" = uris ]; then
    awk -v prefix="${package}_" 'index($2, prefix) == 1' "$archive/index"
    continue
  fi
  cp "$archive/pool/$package"/* . || exit 100
  status=$(cat "$archive/pool/$package.status" 2>/dev/null || echo 0)
  [ "$status" = 0 ] || exit "$status"
  if [ "$mode" = unpack ]; then dpkg-source -x ./*.dsc >/dev/null 2>&1 || exit 100; fi
done
exit 0
FAKE
cat >"$bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
# dpkg-query -W -f FORMAT PACKAGES: each package installed at version LUMIVANE_TEST_MINGW.
for argument in "$@"; do
  case $argument in -* | *'$'*) ;; *) printf 'ii %s %s\n' "$argument" "$LUMIVANE_TEST_MINGW" ;; esac
done
FAKE
chmod +x "$bin/apt-get" "$bin/dpkg-query"

sha() { sha256sum <"$1" | cut -d' ' -f1; }

# Makes the source package NAME 1.0-1 (an original tarball whose configure leaves a mark,
# and Debian's changes) in $archive/made/NAME, with its .dsc in the index.
make_package() {
  local name=$1 made=$archive/made/$1 f
  mkdir -p "$made/orig/$name-1.0" "$made/debian/debian/source"
  printf '#!/bin/sh\ntouch "%s"\n' "$ran" >"$made/orig/$name-1.0/configure"
  chmod +x "$made/orig/$name-1.0/configure"
  echo "$name, as released" >"$made/orig/$name-1.0/README"
  echo '3.0 (quilt)' >"$made/debian/debian/source/format"
  tar -C "$made/orig" -czf "$made/${name}_1.0.orig.tar.gz" "$name-1.0"
  tar -C "$made/debian" -cJf "$made/${name}_1.0-1.debian.tar.xz" debian
  {
    printf 'Format: 3.0 (quilt)\nSource: %s\nVersion: 1.0-1\nChecksums-Sha256:\n' "$name"
    for f in "${name}_1.0.orig.tar.gz" "${name}_1.0-1.debian.tar.xz"; do
      echo " $(sha "$made/$f") $(stat -c %s "$made/$f") $f"
    done
    echo 'Files:'
    for f in "${name}_1.0.orig.tar.gz" "${name}_1.0-1.debian.tar.xz"; do
      echo " $(md5sum <"$made/$f" | cut -d' ' -f1) $(stat -c %s "$made/$f") $f"
    done
  } >"$made/${name}_1.0-1.dsc"
  echo "'file://$made/${name}_1.0-1.dsc' ${name}_1.0-1.dsc $(stat -c %s "$made/${name}_1.0-1.dsc")" \
    "SHA256:$(sha "$made/${name}_1.0-1.dsc")" >>"$archive/index"
}

# Every package the script builds has a source package in the archive.
for package in libsdl1.2 freetype libjpeg-turbo libogg libvorbis libsoxr libdumb unrar-nonfree; do
  make_package "$package"
done

# What apt-get leaves for NAME, by the case's name:
#   whole      every file, as the archive has it
#   no-diff    Debian's changes missing from the mirror: the .dsc and the original tarball
#   tampered   every file, but the original tarball's bytes differ from the .dsc (same size)
#   tampered-no-diff   both of the above
#   failed     Debian's changes missing and the original tarball refused by apt's hash
#              check, left as .FAILED beside the good .dsc
#   bad-dsc    a .dsc other than the one the index names
serve() {
  local name=$1 how=$2 made=$archive/made/$1 pool=$archive/pool/$1
  rm -rf "$pool" && mkdir -p "$pool"
  cp "$made/${name}_1.0-1.dsc" "$made/${name}_1.0.orig.tar.gz" "$pool/"
  echo 100 >"$archive/pool/$name.status"
  case $how in
    whole | tampered | bad-dsc) cp "$made/${name}_1.0-1.debian.tar.xz" "$pool/" && echo 0 >"$archive/pool/$name.status" ;;
  esac
  case $how in
    # A byte of gzip's time stamp: the tarball still unpacks, to the same files.
    tampered*) printf '\001' | dd of="$pool/${name}_1.0.orig.tar.gz" bs=1 seek=4 conv=notrunc status=none ;;
    failed) mv "$pool/${name}_1.0.orig.tar.gz" "$pool/${name}_1.0.orig.tar.gz.FAILED" ;;
    bad-dsc) echo 'Testsuite: autopkgtest' >>"$pool/${name}_1.0-1.dsc" ;;
  esac
}

# fetch alone: PACKAGE served as HOW is unpacked (ok) or refused at the step named, with
# nothing unpacked. libdumb has fixes in scripts/windows-deps that stand in for Debian's
# changes; libogg has none.
while read -r package how expected; do
  case_name="$package $how"
  serve "$package" "$how"
  case_work=$tmp/work-$package-$how
  mkdir -p "$case_work/src"
  (
    # shellcheck source=/dev/null
    source "$script"
    # shellcheck disable=SC2034 # read by fetch
    work=$case_work log=$case_work/build.log
    read_index
    fetch "$package"
    echo "$src"
  ) >"$tmp/out" 2>"$tmp/err"
  status=$?
  src=$(tail -n 1 "$tmp/out")
  case $expected in
    whole | original)
      [ "$status" = 0 ] || { fail "$case_name: refused: $(tail -n 3 "$tmp/err")"; continue; }
      [ "$(cat "$src/README" 2>/dev/null)" = "$package, as released" ] || fail "$case_name: $src is not the source"
      if [ "$expected" = whole ]; then
        [ -f "$src/debian/source/format" ] || fail "$case_name: Debian's changes were not applied"
      else
        grep -q "$package: Debian's changes could not be fetched; building the original source ${package}_1.0.orig.tar.gz" "$tmp/err" ||
          fail "$case_name: the original source was taken without a word"
      fi
      ;;
    *)
      [ "$status" != 0 ] || fail "$case_name: accepted"
      grep -q "$package: $expected failed" "$tmp/err" || fail "$case_name: no '$expected failed': $(tail -n 3 "$tmp/err")"
      [ -z "$(find "$case_work/src" -name README)" ] || fail "$case_name: unpacked all the same"
      ;;
  esac
done <<'CASES'
libogg whole whole
libogg tampered check
libogg bad-dsc check
libogg no-diff fetch
libdumb no-diff original
libdumb tampered-no-diff check
libdumb failed check
libdumb bad-dsc check
CASES

# The whole script on a fresh cache, with libsdl1.2 (the first package it builds) served
# as the case says: it must stop naming the package and the step, before any configure
# runs, and leave no .complete mark.
for how in failed tampered tampered-no-diff; do
  serve libsdl1.2 "$how"
  rm -f "$ran"
  cache=$tmp/cache-$how
  if LUMIVANE_WINDOWS_DEPS_CACHE=$cache "$script" >"$tmp/out" 2>"$tmp/err"; then
    fail "libsdl1.2 $how: the script succeeded"
  fi
  grep -Eq 'libsdl1\.2.*(fetch|check) failed' "$tmp/err" || fail "libsdl1.2 $how: no message naming the package and step: $(tail -n 3 "$tmp/err")"
  [ ! -e "$ran" ] || fail "libsdl1.2 $how: a configure from an unchecked source ran"
  [ -z "$(find "$cache" -name .complete)" ] || fail "libsdl1.2 $how: a .complete mark was left"
done

# A toolchain upgrade builds into another prefix.
serve libsdl1.2 failed
prefix_for() {
  LUMIVANE_TEST_MINGW=$1 LUMIVANE_WINDOWS_DEPS_CACHE=$tmp/cache-toolchain "$script" 2>&1 >/dev/null |
    sed -n 's/.*building the Windows libraries into \([^ ]*\).*/\1/p'
}
old_prefix=$(prefix_for 12.2.0-1)
new_prefix=$(prefix_for 12.2.0-2)
[ -n "$old_prefix" ] || fail "toolchain: the script named no prefix"
[ "$old_prefix" != "$new_prefix" ] || fail "toolchain: another compiler version builds into the same prefix $old_prefix"

if [ "$failures" != 0 ]; then
  echo "build_windows_deps_test: $failures failed" >&2
  exit 1
fi
echo "build_windows_deps_test: all passed"
