#!/usr/bin/env bash
# Times two builds of the same code base against each other, interleaved (A, B,
# A, B, ...) so that the machine's load falls on both alike: kelp's peers driver
# (whole trainings through the core, serial and -n 15) on a generated set, and
# every Google Benchmark of bench/. Prints a markdown table of the best time of
# each side per case.
#
#   bench/compare_speed.sh OLD_BUILD NEW_BUILD [ROUNDS]
#
# Both builds need -DKELP_BENCHMARKS=ON (a Release build, as bench/peers/run.sh
# makes). The data are generated once into $KELP_PEERS_DATA (default
# /tmp/kelp-peers): 200000 x 20000 two-class and 50000 x 20000 five-class, 50
# non-zeros a row.
set -euo pipefail
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
rounds=${3:-3}
data=${KELP_PEERS_DATA:-/tmp/kelp-peers}
mkdir -p "$data"
[ -f "$data/medium.train.bin" ] ||
  "$old/bench/peers/peers_data" generate 200000 20000 20000 50 2 42 "$data/medium" >/dev/null
[ -f "$data/medium5.train.bin" ] ||
  "$old/bench/peers/peers_data" generate 50000 10000 20000 50 5 43 "$data/medium5" >/dev/null

# One training case: name | arguments of peers_ours after the two data files.
cases=(
  "-s 0|medium 0 1 1 0.01" "-s 1|medium 1 1 1 0.01" "-s 2|medium 2 1 1 0.01"
  "-s 3|medium 3 1 1 0.01" "-s 4|medium5 4 1 1 0.1"
  "-s 0 -n 15|-n 15 medium 0 1 1 0.01" "-s 2 -n 15|-n 15 medium 2 1 1 0.01"
  "-s 1 -n 15|-n 15 medium 1 1 1 0.01"
)

declare -A best
note() {  # key, seconds
  local key=$1 value=$2
  if [ -z "${best[$key]:-}" ] || awk -v a="$value" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'
  then best[$key]=$value; fi
}

train_once() {  # build, arguments...
  local build=$1 threads=() set
  shift
  if [ "$1" = -n ]; then threads=(-n "$2"); shift 2; fi
  set=$1
  shift
  "$build/bench/peers/peers_ours" "${threads[@]}" "$data/$set.train.bin" "$data/$set.test.bin" "$@" |
    awk -F, '{ print $4 }'
}

benchmarks=$(cd "$old/bench" && ls ./*_benchmark)
# The cases of each Google Benchmark that are timed (all by default): the
# search's on the names data, the parallel training's at 15 threads (its serial
# cases take minutes a round), the reader's serial and at 15 threads.
declare -A filters=(
  [./cost_search_benchmark]='data:1'
  [./parallel_training_benchmark]='TwoClassLogistic/15/|OneVersusRest/3/15/|CrossValidation/15/'
  [./svmlight_reader_benchmark]='threads:(0|15)/'
)
for round in $(seq "$rounds"); do
  for side in old new; do
    build=${!side}
    for entry in "${cases[@]}"; do
      # shellcheck disable=SC2086
      note "$side|train ${entry%%|*}" "$(train_once "$build" ${entry#*|})"
    done
    for b in $benchmarks; do
      [ -x "$build/bench/$b" ] || continue
      while IFS=, read -r name seconds; do
        note "$side|${b#./} ${name}" "$seconds"
      done < <("$build/bench/$b" --benchmark_filter="${filters[$b]:-.}" --benchmark_format=csv \
                 2>/dev/null |
               awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {
                          gsub(/"/, "", $1); unit = $5; gsub(/"/, "", unit);
                          f = unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : unit == "ms" ? 1e-3 : 1;
                          printf "%s,%.6g\n", $1, $3 * f }')
    done
  done
  echo "round $round of $rounds done" >&2
done

echo "| case | old (s) | new (s) | new / old |"
echo "|---|---|---|---|"
for key in "${!best[@]}"; do
  [ "${key%%|*}" = old ] || continue
  name=${key#old|}
  o=${best[$key]}
  n=${best[new|$name]:-}
  [ -n "$n" ] || continue
  echo "| $name | $o | $n | $(awk -v a="$n" -v b="$o" 'BEGIN { printf "%.3f", a / b }') |"
done | LC_ALL=C sort
