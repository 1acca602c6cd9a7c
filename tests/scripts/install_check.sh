#!/usr/bin/env bash
# Installs the build tree into a staging folder under the prefix /usr, as a
# packager does, checks that exactly the programs and pages of the manifest
# arrive there, and runs the staged programs.
set -euo pipefail
cmake=$1 build=$2
manifest=$build/kel-install-manifest.txt
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
stage=$tmp/stage work=$tmp/work
root=$stage/usr
mkdir "$work"
fail() { echo "install check: $*"; exit 1; }

if ! DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >"$tmp/log" 2>&1; then
  cat "$tmp/log"
  fail "cmake --install failed"
fi

expected=()
while read -r kind value; do
  case $kind in
    program) [ -x "$root/$value" ] || fail "program $value is missing or not executable"
             expected+=("usr/$value") ;;
    page)    [ -s "$root/$value" ] || fail "page $value is missing"
             expected+=("usr/$value") ;;
  esac
done <"$manifest"
installed=$(cd "$stage" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$installed" = "$wanted" ] ||
  fail "installed files differ from the manifest:"$'\n'"$(diff <(echo "$wanted") <(echo "$installed"))"

# man finds each staged page by its name and section, as "man keldir" will.
if command -v man >/dev/null; then
  while read -r kind value; do
    [ "$kind" = page ] || continue
    page=${value##*/}
    found=$(man -M "$root/${value%/man*/*}" -w "${page##*.}" "${page%.*}" 2>&1) ||
      fail "man does not find $page in the staged tree: $found"
    [ "$found" = "$root/$value" ] || fail "man finds $page at $found"
  done <"$manifest"
fi

# run STATUS STDOUT PROGRAM ARGS...: the staged program, run in a scratch
# folder, must end with STATUS and print exactly STDOUT, and nothing on stderr.
run() {
  local want_status=$1 want_out=$2 tool=$3 status=0
  shift 3
  (cd "$work" && "$root/bin/$tool" "$@") >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq "$want_status" ] || fail "$tool $*: status $status, not $want_status"
  printf '%s' "$want_out" >"$tmp/want"
  cmp -s "$tmp/out" "$tmp/want" ||
    fail "$tool $*: unexpected output:"$'\n'"$(diff "$tmp/want" "$tmp/out")"
  [ ! -s "$tmp/err" ] || fail "$tool $*: wrote to stderr: $(cat "$tmp/err")"
}

run 1 $'USAGE: keldir <nsdos-disk-image filename>\n' keldir
if [ -x "$root/bin/kelblank" ]; then
  run 0 $'\n Preparing DS-DD Disk (350K) : DISK1\n\n' kelblank DISK1
  [ "$(stat -c %s "$work/DISK1")" -eq 358400 ] || fail "kelblank DISK1: not 358,400 bytes"
  run 0 $'\nNorth Star DOS disk-image "DISK1" files:\n\nDISK1       0    8 D   0 \n\n' \
    keldir DISK1
fi
echo "installed: ${#expected[@]} files, staged programs run"
