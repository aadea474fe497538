#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, native clang with AddressSanitizer,
# leak checks and UBSan) and runs each of them for a set time.
#   tools/fuzz.sh [seconds per target, default 60] [target...]
# VEL_FUZZ_PARALLEL=N runs N targets at once (default 1). The corpus grows in
# build/fuzz/corpus/<target> (the committed seeds in fuzz/corpus are read
# too); crashes, leaks and hangs land in build/fuzz/findings/<target>/ and make
# the script fail. Re-run one finding with: build/fuzz/<target> <file>
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
# By default every target that fuzz/CMakeLists.txt declares.
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(sed -n 's/^vel_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$VEL_ROOT/fuzz/CMakeLists.txt")
parallel="${VEL_FUZZ_PARALLEL:-1}"
build="$VEL_ROOT/build/fuzz"

[ "${VEL_SKIP_SETUP:-0}" = 1 ] || "$VEL_ROOT/tools/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$VEL_ROOT/fuzz" -B "$build" -G Ninja "${VEL_LAUNCHER[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" -j "$VEL_JOBS" --target "${targets[@]}"

# A small quarantine keeps the leak checks after each input fast; freed
# memory is overwritten, so that a use after free inside the uninstrumented
# C++ library (a map walked while one of its nodes is erased) crashes too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:detect_leaks=1:max_free_fill_size=4096:free_fill_byte=190}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The service targets keep their data in a folder they remove at exit; one
# left by a crash stays in the build folder.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"

dict_of() {
  case "$1" in
    skin_markup_fuzzer) echo skin ;;
    sdk_records_fuzzer) echo records ;;
    board_command_fuzzer) echo board ;;
    service_config_fuzzer) echo config ;;
    *) echo service ;;
  esac
}

run_one() {
  local t="$1" corpus="$build/corpus/$1" findings="$build/findings/$1"
  mkdir -p "$corpus" "$findings"
  local extra=()
  # The service logs every request on standard error; keep only libFuzzer's output.
  case "$t" in hub_fuzzer|web_api_fuzzer) extra+=(-close_fd_mask=2) ;; esac
  (cd "$findings" && "$build/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -dict="$VEL_ROOT/fuzz/dict/$(dict_of "$t").dict" -artifact_prefix="$findings/" \
    "${extra[@]}" "$corpus" "$VEL_ROOT/fuzz/corpus/$t") >"$build/$t.log" 2>&1
}

summary() {
  local t="$1" status="$2" log="$build/$1.log"
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  local verdict=ok
  if [ "$status" != 0 ]; then
    verdict="FAILED ($(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)[^(]*|runtime error:.*|deadly signal|timeout' "$log" || echo "exit $status"))"
  fi
  printf '%-20s %6ss %12s runs %8s exec/s  %s\n' "$t" "$seconds" "${runs:-?}" "${rate:-?}" "$verdict"
}

vel_log "fuzzing ${#targets[@]} target(s) for ${seconds}s each, $parallel at a time"
declare -A pids
failed=0
results=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$t" &
  pids[$t]=$!
done
for t in "${targets[@]}"; do
  status=0
  wait "${pids[$t]}" || status=$?
  [ "$status" = 0 ] || failed=1
  results+=("$(summary "$t" "$status")")
done
printf '%s\n' "${results[@]}"
[ "$failed" = 0 ] || vel_die "findings in $build/findings (logs: $build/<target>.log)"
