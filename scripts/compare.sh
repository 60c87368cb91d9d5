#!/bin/sh
# The side-by-side benchmark: the jobs in bench/compare/ run by VELOR (its
# command files) and by GNU Octave (the scripts an Octave user would write),
# in turn, several times each; prints the medians of wall time and peak
# resident memory and the ratios Octave / VELOR.
#   scripts/compare.sh [--install] [--runs N] [--velor PATH]
#     --install   install Octave and GNU time from Debian when missing
#     --runs N    runs per job and program (default 7)
#     --velor P   the VELOR program to measure (default: the Release build
#                 in build-release/, made or brought up to date first)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
install=0
runs=7
velor=""
while [ $# -gt 0 ]; do
  case $1 in
    --install) install=1 ;;
    --runs) runs=${2:?--runs needs a number}; shift ;;
    --velor) velor=${2:?--velor needs a path}; shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
case $runs in ''|*[!0-9]*|0) echo "compare: --runs needs a positive number" >&2; exit 2 ;; esac

missing=""
command -v octave-cli >/dev/null 2>&1 || missing="$missing octave"
[ -x /usr/bin/time ] || missing="$missing time"
if [ -n "$missing" ]; then
  if [ "$install" = 1 ]; then
    if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
    echo "compare: installing$missing from Debian" >&2
    $sudo apt-get update
    # shellcheck disable=SC2086
    $sudo apt-get install -y --no-install-recommends $missing
  else
    echo "compare: missing:$missing.  Install with:  apt-get install$missing" >&2
    echo "         (or run scripts/compare.sh --install)" >&2
    exit 1
  fi
fi

if [ -z "$velor" ]; then
  # Built, or brought up to date, every time: a stale program would be
  # measured otherwise.
  velor=$root/build-release/velor
  for tool in cmake g++ make; do
    command -v $tool >/dev/null 2>&1 || {
      echo "compare: $tool is missing to build VELOR: apt-get install $tool (or run scripts/setup.sh)" >&2
      exit 1
    }
  done
  echo "compare: building VELOR (Release) in build-release/" >&2
  jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -gt 6 ] && jobs=6
  if ! { cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELOR_BENCH=OFF &&
         cmake --build build-release -j"$jobs" --target velor; } >build-release.log 2>&1; then
    cat build-release.log >&2
    echo "compare: the Release build failed (log above)" >&2
    exit 1
  fi
  rm -f build-release.log
fi
[ -x "$velor" ] || { echo "compare: no VELOR program at $velor" >&2; exit 1; }
velor=$(cd "$(dirname "$velor")" && pwd)/$(basename "$velor")

work=$(mktemp -d "${TMPDIR:-/tmp}/velor-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$root"/bench/compare/*.dat "$root"/bench/compare/*.m "$work/"
cd "$work"

# One timed run: wall time in ms (date around the process) and peak
# resident memory in KiB (GNU time); the line "MS KIB" is appended to FILE.
measure() {
  file=$1
  shift
  t0=$(date +%s%N)
  status=0
  /usr/bin/time -f %M -o mem.txt "$@" </dev/null >out.txt 2>err.txt || status=$?
  t1=$(date +%s%N)
  if [ "$status" != 0 ]; then
    echo "compare: $* exited $status" >&2
    cat err.txt >&2
    exit 1
  fi
  echo "$(( (t1 - t0) / 1000 )) $(tail -n 1 mem.txt)" | awk '{printf "%.3f %d\n", $1 / 1000, $2}' >>"$file"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

octave_version=$(octave-cli --version | head -n 1)
echo "VELOR: $velor ($("$velor" --version))"
echo "Octave: $octave_version"
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) CPUs; $(date -u '+%Y-%m-%d %H:%M UTC'); $runs runs each"
echo "Load average at the start: $(cut -d" " -f1-3 /proc/loadavg)"
echo
printf '%-30s %10s %10s %7s %10s %10s %7s\n' job "VELOR ms" "Octave ms" ratio "VELOR MiB" "Octave MiB" ratio
for job in startup matrix100 frame; do
  : >velor.times
  : >octave.times
  k=0
  while [ $k -lt "$runs" ]; do
    rm -f "$job.prt" velor.mlb
    measure velor.times "$velor" "$job.dat" "$job.prt" nohelp.hlp
    measure octave.times octave-cli --no-gui --quiet --no-init-file --no-history "$job.m"
    k=$((k + 1))
  done
  vt=$(cut -d' ' -f1 velor.times | median)
  ot=$(cut -d' ' -f1 octave.times | median)
  vm=$(cut -d' ' -f2 velor.times | median)
  om=$(cut -d' ' -f2 octave.times | median)
  case $job in
    startup) label="start-up to the first command" ;;
    matrix100) label="100 x 100 matrix job" ;;
    frame) label="4 x 4 frame job" ;;
  esac
  echo "$label $vt $ot $vm $om" | awk '{
    n = NF; vt = $(n-3); ot = $(n-2); vm = $(n-1) / 1024; om = $n / 1024
    label = $1; for (i = 2; i <= n - 4; i++) label = label " " $i
    printf "%-30s %10.1f %10.1f %7.1f %10.1f %10.1f %7.1f\n", label, vt, ot, ot / vt, vm, om, om / vm }'
done
echo
echo "Ratios are Octave / VELOR: how many times longer (or more memory) Octave takes."
