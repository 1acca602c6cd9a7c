#!/usr/bin/env bash
# Times kelremap against cp and kelfetch against dd on large images made here,
# and reports the peak memory of each tool on a small and a large image.
#   bench/run.sh [directory of the built tools]   (default: build/bin)
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Best wall-clock time of three runs, in seconds.
best_of_three() {
  local best="" start end t
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    t=$(( end - start ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Little-endian 16-bit value as printf escapes.
int16() { printf '\\x%02x\\x%02x' $(( $1 & 255 )) $(( $1 >> 8 )); }

echo "kelremap: 256 MiB image"
head -c $((256 * 1024 * 1024)) /dev/urandom > big.img
head -c $((1024 * 1024)) /dev/urandom > small.img
t_cp=$(best_of_three cp big.img copy.img)
t_remap=$(best_of_three "$bin/kelremap" big.img plain.img)
echo "  cp        ${t_cp} s"
echo "  kelremap  ${t_remap} s   ratio $(ratio "$t_remap" "$t_cp")"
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

t_dd=$(best_of_three dd if=hd.img of=dd.out bs=512 count=65535 status=none)
t_fetch=$(best_of_three "$bin/kelfetch" hd.img BIGFILE)
[ "$(stat -c %s BIGFILE)" -eq $(( 65535 * 512 )) ] || { echo "kelfetch copied the wrong size"; exit 1; }
echo "  dd        ${t_dd} s"
echo "  kelfetch  ${t_fetch} s   ratio $(ratio "$t_fetch" "$t_dd")"
echo "  peak memory: $(peak_kib "$bin/kelfetch" small.img NOTHERE) KiB without a directory," \
     "$(peak_kib "$bin/kelfetch" hd.img BIGFILE) KiB for 32 MiB"
