#!/bin/sh
# Builds the fuzz targets with clang (ASan + UBSan, every report fatal) into
# build-fuzz/ and runs every target at once for SECONDS (default 30) from
# its committed seed corpus, printing per target its executions, executions
# per second and findings.  Exit status 1 when any target found something;
# the inputs that did are in build-fuzz/findings/TARGET/, ready to be kept
# in fuzz/regressions/TARGET/ once the fault is fixed.
#
#   scripts/fuzz.sh [SECONDS]           every target
#   scripts/fuzz.sh SECONDS TARGET...   only these (reader, analysis, ...)
#   scripts/fuzz.sh --canary [SECONDS]  proves that the reader target finds a
#       fault put back on purpose (a pause in the stop sequence that meets the
#       end of the input) within SECONDS (default 60); exit 1 if it does not
#
# New inputs go to build-fuzz/corpus/TARGET/, which later runs start from
# too (delete it for a run from the seeds alone).  FUZZ_JOBS bounds the
# compiler's parallel jobs (default: the number of cores, at most 6).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/build-fuzz

canary=0
if [ "${1:-}" = "--canary" ]; then
  canary=1
  shift
fi
seconds=${1:-30}
[ $# -gt 0 ] && shift
case $seconds in
  ''|*[!0-9]*) echo "fuzz: SECONDS must be a whole number" >&2; exit 2 ;;
esac

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is needed (apt-get install clang libclang-rt-dev)" >&2
  exit 2
fi

cores=$(nproc 2>/dev/null || echo 2)
jobs=${FUZZ_JOBS:-$cores}
[ "$jobs" -gt 6 ] && jobs=6

all=""
for f in fuzz/fuzz_*.cc; do
  t=$(basename "$f" .cc)
  all="$all ${t#fuzz_}"
done
if [ $canary = 1 ]; then
  targets="reader"
  exes="fuzz_reader_canary"
elif [ $# -gt 0 ]; then
  targets="$*"
  exes=""
  for t in $targets; do exes="$exes fuzz_$t"; done
else
  targets=$all
  exes=""
  for t in $targets; do exes="$exes fuzz_$t"; done
fi

mkdir -p "$out"
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELOR_FUZZ=ON -DVELOR_BENCH=OFF >"$out/configure.log" 2>&1 || { cat "$out/configure.log"; exit 1; }
# shellcheck disable=SC2086
cmake --build "$out" -j"$jobs" --target helpfile $exes >"$out/build.log" 2>&1 || { tail -50 "$out/build.log"; exit 1; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ $canary = 1 ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/velor-canary-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/corpus" "$work/found"
  start=$(date +%s)
  "$out/fuzz_reader_canary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/velor.dict -artifact_prefix="$work/found/" \
    "$work/corpus" fuzz/corpus/reader >"$work/log" 2>&1 || true
  took=$(( $(date +%s) - start ))
  if grep -q "EndOfInput" "$work/log" && ls "$work/found/"crash-* >/dev/null 2>&1; then
    echo "canary: the reader target found the end of the input met in the stop sequence in ${took} s:"
    grep -m1 "terminate called" "$work/log" || true
    exit 0
  fi
  echo "canary: NOT found in $seconds s; last lines of the log:" >&2
  tail -20 "$work/log" >&2
  exit 1
fi

mkdir -p "$out/findings" "$out/logs"
pids=""
for t in $targets; do
  rm -rf "$out/findings/$t"
  mkdir -p "$out/corpus/$t" "$out/findings/$t"
  dict=""
  case $t in reader|arguments) dict="-dict=$root/fuzz/velor.dict" ;; esac
  seeds=""
  [ -d "fuzz/corpus/$t" ] && seeds="$root/fuzz/corpus/$t"
  # shellcheck disable=SC2086
  "$out/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    $dict -artifact_prefix="$out/findings/$t/" "$out/corpus/$t" $seeds \
    >"$out/logs/$t.log" 2>&1 &
  pids="$pids $!"
done
for p in $pids; do wait "$p" || true; done

status=0
printf '%-16s %12s %10s %9s\n' target executions "exec/s" findings
for t in $targets; do
  log=$out/logs/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=$(find "$out/findings/$t" -type f | wc -l)
  # A target that stopped without its final figures died some other way.
  if [ -z "$runs" ] && [ "$found" -eq 0 ]; then found=1; fi
  printf '%-16s %12s %10s %9s\n' "$t" "${runs:--}" "${rate:--}" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    echo "  see $log and $out/findings/$t/" >&2
  fi
done
exit $status
