#!/usr/bin/env bash
# Builds the fuzz targets with clang++ (in build-fuzz/, or $KEL_FUZZ_BUILD)
# and runs each from its seeds for SECONDS (60 by default), or only the
# targets named. Fails if any target meets a crash, a failed property, a
# sanitizer report, a leak, an input taking over 2 seconds or a process
# growing past 512 MiB; the input is kept under build-fuzz/findings/.
#   fuzz/run.sh [SECONDS [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(floppy_directory floppy_extract hd_label hd_fetch hd_remap volume_label info
           text_round_trip basic_list basic_crunch
           floppy_pack data_list data_round_trip data_save flux_report kelrun_program)
build=${KEL_FUZZ_BUILD:-build-fuzz}

CXX=clang++ cmake -S . -B "$build" -DKEL_FUZZ=ON -DKEL_TESTS=OFF -DKEL_WERROR=ON >/dev/null
cmake --build "$build" -j2 --target kel_fuzz_seeds "${targets[@]/#/fuzz_}"
"$build/bin/kel_fuzz_seeds" "$build/fuzz/seeds"

# The longest input a target is given: the floppy targets and kelinfo's need
# room for a whole double-density image, the others no more than a few tracks.
max_len() {
  case $1 in
    floppy_* | info) echo 360000 ;;
    hd_remap) echo 40000 ;;
    *) echo 4096 ;;
  esac
}

# A small quarantine: freed memory the sanitizer holds back would otherwise
# count towards the 512 MiB limit.
export ASAN_OPTIONS=quarantine_size_mb=16:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/fuzz/findings" "$build/fuzz/logs"
failed=()
for target in "${targets[@]}"; do
  corpus=$build/fuzz/corpus/$target
  log=$build/fuzz/logs/$target.log
  mkdir -p "$corpus"
  if "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=512 \
       -max_len="$(max_len "$target")" -print_final_stats=1 \
       -artifact_prefix="$build/fuzz/findings/$target-" \
       "$corpus" "$build/fuzz/seeds/$target" >"$log" 2>&1; then
    echo "$target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)"
  else
    echo "$target: FAILED, see $log"
    tail -n 30 "$log"
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}; inputs in $build/fuzz/findings/"
  exit 1
fi
