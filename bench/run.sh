#!/usr/bin/env bash
# Times kelremap and kelfetch against a plain copy of the same bytes by dd,
# and reports the peak memory of each tool on a small and a large image; and
# times kelinfo -j over 1,000 floppy and hard-disk images against file(1)
# over the same files, and kelmerge of three reads of a disk against cat of
# the three into one file; and runs kelrun on the three BASIC programs
# beside this script, in statements per second and peak memory.
#   bench/run.sh [directory of the built tools]   (default: build/bin)
# The files live on tmpfs, so that the copy, not the disk, is what is timed.
# Each tool runs turn about with its reference; the medians are compared.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
programs=$(cd "$(dirname "$0")" && pwd)
runs=${KEL_BENCH_RUNS:-9}
scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch/kel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Wall-clock time of one run, in nanoseconds.
time_ns() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(( end - start ))
}

median_s() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] / 1e9 }'; }

# compare NAME REFERENCE-NAME -- TOOL... -- REFERENCE...: runs the two in
# turn, $runs times each, and prints their medians and the ratio.
compare() {
  local name=$1 ref_name=$2 tool=() ref=() tool_t=() ref_t=() i
  shift 3
  while [ "$1" != -- ]; do tool+=("$1"); shift; done
  shift
  ref=("$@")
  for (( i = 0; i < runs; i++ )); do
    ref_t+=("$(time_ns "${ref[@]}")")
    tool_t+=("$(time_ns "${tool[@]}")")
  done
  local t_ref t_tool
  t_ref=$(median_s "${ref_t[@]}")
  t_tool=$(median_s "${tool_t[@]}")
  printf '  %-10s %s s   (median of %d)\n' "$ref_name" "$t_ref" "$runs"
  printf '  %-10s %s s   ratio %s\n' "$name" "$t_tool" \
    "$(awk -v a="$t_tool" -v b="$t_ref" 'BEGIN { printf "%.2f", a / b }')"
}

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

# Little-endian 16-bit value as printf escapes.
int16() { printf '\\x%02x\\x%02x' $(( $1 & 255 )) $(( $1 >> 8 )); }

echo "load before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "kelremap: 256 MiB image"
head -c $((256 * 1024 * 1024)) /dev/urandom > big.img
head -c $((1024 * 1024)) /dev/urandom > small.img
compare kelremap "dd bs=1M" -- "$bin/kelremap" big.img plain.img \
  -- dd if=big.img of=copy.img bs=1M status=none
cmp -s big.img copy.img || { echo "dd copied the wrong bytes"; exit 1; }
echo "  peak memory: $(peak_kib "$bin/kelremap" small.img out.img) KiB for 1 MiB," \
     "$(peak_kib "$bin/kelremap" big.img out.img) KiB for 256 MiB"
rm -f big.img copy.img plain.img out.img

# One file of 65,535 sectors in groups of 512 sectors (factor 9): its first
# group at track 16 gives 511 sectors, 127 further groups the rest.
echo "kelfetch: one file of 65,535 sectors (32 MiB)"
tracks=$(( 16 + 128 * 32 ))
head -c $(( tracks * 8192 )) /dev/urandom > hd.img
dd if=/dev/zero of=hd.img bs=65536 seek=1 count=1 conv=notrunc status=none
printf "\\x01\\x00\\x00BIGFILE\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00$(int16 65535)\\x00\\x00\\x09\\x00$(int16 16)" |
  dd of=hd.img bs=1 seek=65536 conv=notrunc status=none
dib=""
for k in $(seq 1 127); do dib+=$(int16 $(( 16 + 32 * k ))); done
dib+=$(int16 65535)
printf "$dib" | dd of=hd.img bs=1 seek=$(( 16 * 8192 )) conv=notrunc status=none
printf '\x00\xff' | dd of=small.img bs=1 conv=notrunc status=none

# The reference copies as many bytes from the file's first track on.
compare kelfetch "dd bs=64k" -- "$bin/kelfetch" hd.img BIGFILE \
  -- dd if=hd.img of=dd.out bs=64k skip=2 count=$(( 65535 * 512 )) iflag=count_bytes status=none
[ "$(stat -c %s BIGFILE)" -eq $(( 65535 * 512 )) ] || { echo "kelfetch copied the wrong size"; exit 1; }
[ "$(stat -c %s dd.out)" -eq $(( 65535 * 512 )) ] || { echo "dd copied the wrong size"; exit 1; }
echo "  peak memory: $(peak_kib "$bin/kelfetch" small.img NOTHERE) KiB without a directory," \
     "$(peak_kib "$bin/kelfetch" hd.img BIGFILE) KiB for 32 MiB"
rm -f hd.img small.img BIGFILE dd.out

# Three reads of a double-sided disk, each with Greaseweazle's fill in 20
# blocks of its own, so that every block of OUT comes from some read; cat
# reads the same bytes and writes them to /dev/null.
echo "kelmerge: three reads of 358,400 bytes, against cat of the three"
fill=$(printf -- '-=[BAD SECTOR]=-%.0s' $(seq 32))
head -c 358400 /dev/urandom > base.img
for r in 1 2 3; do
  cp base.img "r$r.img"
  for b in $(seq $(( r * 100 )) 7 $(( r * 100 + 139 ))); do
    printf '%s' "$fill" | dd of="r$r.img" bs=512 seek="$b" conv=notrunc status=none
  done
done
compare kelmerge "cat" -- "$bin/kelmerge" merged.img r1.img r2.img r3.img \
  -- cat r1.img r2.img r3.img
cmp -s merged.img base.img || { echo "kelmerge merged the wrong bytes"; exit 1; }
echo "  peak memory: $(peak_kib "$bin/kelmerge" merged.img r1.img r2.img r3.img) KiB," \
     "$(peak_kib cat r1.img r2.img r3.img) KiB for cat"
rm -f base.img r?.img merged.img

# 1,000 full-size images, a third of each floppy size, every one with a few
# files, and one in ten a hard-disk image of 70 tracks; kelinfo reads the
# start, the length and the directory of each, file(1) whatever it wants.
echo "kelinfo -j: 1,000 images, against file(1)"
command -v file >/dev/null || { echo "  file(1) is missing (Debian package file)"; exit 1; }
mkdir images
for size in -s -1 ""; do
  "$bin/kelblank" $size "images/t$size.img" >/dev/null
  for n in 1 2 3; do
    head -c $(( n * 3000 )) /dev/urandom > "DATA$n"
    "$bin/kelput" -t $(( n + 1 )) "images/t$size.img" "DATA$n" >/dev/null
  done
done
head -c $(( 70 * 8192 )) /dev/zero > images/hd.tmpl
printf '\x00\xff' | dd of=images/hd.tmpl bs=1 conv=notrunc status=none
for i in $(seq 1 1000); do
  case $(( i % 10 )) in
    0) cp images/hd.tmpl "images/$i.img" ;;
    1 | 4 | 7) cp images/t-s.img "images/$i.img" ;;
    2 | 5 | 8) cp images/t-1.img "images/$i.img" ;;
    *) cp images/t.img "images/$i.img" ;;
  esac
done
rm images/t*.img images/hd.tmpl
list=(images/*.img)
[ "$("$bin/kelinfo" -j "${list[@]}" | grep -c '"kind":"nsdos"')" -eq 900 ] ||
  { echo "kelinfo did not tell 900 floppy images"; exit 1; }
info_t=() file_t=() ratios=()
for (( i = 0; i < runs; i++ )); do
  f=$(time_ns file "${list[@]}")
  k=$(time_ns "$bin/kelinfo" -j "${list[@]}")
  file_t+=("$f")
  info_t+=("$k")
  ratios+=("$(awk -v a="$k" -v b="$f" 'BEGIN { printf "%.4f", a / b }')")
done
printf '  %-10s %s s   (median of %d)\n' "file" "$(median_s "${file_t[@]}")" "$runs"
printf '  %-10s %s s   median ratio of the alternating runs %s\n' "kelinfo -j" \
  "$(median_s "${info_t[@]}")" \
  "$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { printf "%.2f", r[int((NR + 1) / 2)] }')"
echo "  peak memory: $(peak_kib "$bin/kelinfo" -j "${list[@]}") KiB for 1,000 images"

# The statements each program runs, counted from its shape: every statement
# between backslashes once each time it runs (a FOR once, its NEXT once a
# pass, the last included), a THEN's statement as part of its IF, REM too.
# loop.bas: three a pass; REM, X=0, FOR, PRINT.
loop_statements=$(( 3 * 1000000 + 4 ))
# sort.bas: REM, DIM, X=1; FOR J and 36 a word (W$="", FOR L, 4 a letter,
# A$(..)=W$, NEXT J); FOR P and 6 a place besides the comparisons, two for
# each of the 1999+1998+...+1 pairs; C=0, FOR K, two a pair of neighbours,
# PRINT.
sort_statements=$(( 3 + 1 + 2000 * 36 + 1 + 1999 * 6 + 1999 * 2000 + 2 + 1999 * 2 + 1 ))
# sieve.bas: its loops stop where a divisor or the segment's end falls, so
# they are walked here as the program walks them.
sieve_statements=$(awk 'BEGIN {
  s = 4; k = 0                                  # REM, DIM, K=0, FOR N
  for (n = 2; n <= 316; n++) {
    s += 2                                      # FOR J, NEXT N
    prime = 1
    for (j = 0; j < k; j++) { s++; if (n % p[j] == 0) { prime = 0; break }; s++ }
    if (prime) { p[k++] = n; s += 2 }           # P(K)=N, K=K+1
  }
  s += 3                                        # C=0, FOR B, PRINT
  for (b = 0; b < 100000; b += 5000) {
    s += 2 * 10001 + 2 + 1 + 1                  # fill, count, two IFs, FOR J, NEXT B
    for (j = 0; j < k; j++) {
      q = p[j]; first = int((b + q - 1) / q) * q; if (first < q * q) first = q * q
      s += 5                                    # Q=, S=, IF, FOR M, NEXT J
      if (first - b <= 4999) s += 2 * (int((4999 - (first - b)) / q) + 1)
    }
  }
  print s }')

# bench_program NAME STATEMENTS EXPECTED: $runs runs of kelrun on NAME.bas,
# whose output must be EXPECTED; the median time and its rate, and of one
# more run the processor time (user and system, which other jobs on the
# machine hardly change) and its rate, and the peak memory.
bench_program() {
  local name=$1 statements=$2 expected=$3 times=() i out
  out=$("$bin/kelrun" "$programs/$name.bas")
  [ "$out" = "$expected" ] || { echo "  $name.bas printed \"$out\", not \"$expected\""; return 1; }
  for (( i = 0; i < runs; i++ )); do times+=("$(time_ns "$bin/kelrun" "$programs/$name.bas")"); done
  local median cpu
  median=$(median_s "${times[@]}")
  cpu=($(/usr/bin/time -f '%U %S %M' "$bin/kelrun" "$programs/$name.bas" 2>&1 >/dev/null | tail -n 1))
  awk -v name="$name.bas" -v n="$statements" -v t="$median" -v u="${cpu[0]}" -v s="${cpu[1]}" \
      -v kib="${cpu[2]}" 'BEGIN {
    c = u + s
    rate = c > 0 ? sprintf("%.1f million a second", n / c / 1e6) : "too short to tell"
    printf "  %-10s %d statements: %.3f s, %.1f million a second; processor %.2f s, %s; peak %d KiB\n",
      name, n, t, n / t / 1e6, c, rate, kib
  }'
}

echo "kelrun: three programs, median of $runs runs each"
bench_program loop "$loop_statements" " 2144"
bench_program sieve "$sieve_statements" "PRIMES BELOW 100,000: 9592"
bench_program sort "$sort_statements" "AAFRKXAI ZZTTXBRW 0"
echo "load after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
