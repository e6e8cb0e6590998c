#!/usr/bin/env bash
# The fuzz stage of the test command, whose verdict depends on the commit
# alone. Builds every libFuzzer target (clang++, -DKELP_FUZZ=ON, in build/fuzz)
# and, for each target:
#   1. replays every input kept in the repository, once each: the seeds in
#      fuzz/corpus/<name>/ and every input a fuzzer has ever failed on, kept in
#      fuzz/regressions/<name>/ under a name that says what it broke;
#   2. where the search repeats (runs_for below), fuzzes from those inputs for
#      a fixed number of executions with a fixed seed, new inputs going to a
#      scratch folder, so that the repository is never written to. The same
#      commit makes the same executions each time.
# The targets run at once, one process each. Fails on any crash, leak,
# timeout or out-of-memory; the input that failed is kept under
# build/fuzz/artifacts/<name>/.
#
#   scripts/run_fuzzers.sh          replay, then the bounded fuzzing
#   scripts/run_fuzzers.sh replay   replay only
#
# Long random campaigns are scripts/fuzz_campaign.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-fuzz}
case $mode in fuzz | replay) ;; *) echo "usage: $0 [replay]" >&2; exit 2 ;; esac

# Executions per target, about a minute each here (15 cores, shared). Zero:
# replay only, for the targets whose runs from a fixed seed differ from one
# time to the next. svmlight_reader and train_call run their inputs on
# threads, whose interleaving changes the coverage libFuzzer steers by.
# classifier_file has no threads, but one run in four from seed 1 parted from
# the others after some 30000 executions (cause not found; not the address
# values, which -use_cmp=0 keeps out), and predict_call's runs from seed 1
# ended at other features from one test command to the next (ft 1700 and
# 1638 at the same 600000 executions; repeatable alone with the address
# randomisation off, still not within the test command). They fuzz in
# scripts/fuzz_campaign.sh,
# and their kept corpus holds what the campaigns reached.
runs_for() {
  case $1 in
    model_struct) echo 600000 ;;
    train_options) echo 2000000 ;;
    *) echo 0 ;;
  esac
}
seed=1

scripts/install_deps.sh
. scripts/fuzz_build.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The kept inputs of a target, in name order.
kept_inputs() {
  local folder
  for folder in "fuzz/corpus/$1" "fuzz/regressions/$1"; do
    if [ -d "$folder" ]; then find "$folder" -type f | LC_ALL=C sort; fi
  done
}

# One target; writes "status executions phase reached" to $scratch/<name>.result.
# The targets' own messages (stdout, stderr) are closed; libFuzzer and the
# sanitizers still report on a copy of stderr. The kept inputs run in well
# under a second each: the replay's timeout is half the campaign's, so that an
# input kept for a timeout there fails here too without its fix, even on a
# faster machine; the fixed runs take the campaign's.
run_target() {  # name, executable
  local name=$1 binary=$2 status=0 runs executions phase=replay reached=
  local artifacts=$build/artifacts/$name log=$scratch/$name.log
  mkdir -p "$artifacts"
  local options=(-rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1
                 -artifact_prefix="$artifacts/")
  # The kept inputs as seeds, listed in name order rather than as a folder
  # the file system lists in its own order: libFuzzer sorts seeds by size
  # alone, so the order of equal sizes follows the list. Anything new goes to
  # scratch folders. Seeds, not file arguments: libFuzzer does not apply
  # -timeout to inputs named on its command line.
  local seeds=$scratch/$name.seeds replayed=$scratch/$name.replayed corpus=$scratch/$name.corpus
  mkdir -p "$replayed" "$corpus"
  kept_inputs "$name" | paste -sd , | tr -d '\n' >"$seeds"  # no line end in the last name
  "$binary" "${options[@]}" -timeout=5 -runs=0 -seed_inputs=@"$seeds" "$replayed" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  runs=$(runs_for "$name")
  if [ "$status" -eq 0 ] && [ "$mode" = fuzz ] && [ "$runs" -gt 0 ]; then
    phase=fuzz
    # -use_cmp=0: libFuzzer would also mutate with the values the target
    # compares, pointers among them, which move with address randomisation
    # and with the size of the environment (stack addresses).
    options+=(-timeout=10 -seed="$seed" -runs="$runs" -reload=0 -use_cmp=0 -seed_inputs=@"$seeds")
    if [ -f "fuzz/$name.dict" ]; then options+=(-dict="fuzz/$name.dict"); fi
    "$binary" "${options[@]}" "$corpus" >>"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    executions=$((${executions:-0} + ${runs:-0}))
    # Where the search ended, the same on every run of the commit.
    reached=$(sed -n 's/^#[0-9]*[[:space:]]*DONE *\(cov: [0-9]* ft: [0-9]* corp: [0-9]*\).*/\1/p' "$log" | tail -n 1)
  fi
  echo "$status ${executions:-0} $phase $reached" >"$scratch/$name.result"
}

names=()
while read -r name binary; do
  [ -n "$name" ] || continue
  names+=("$name")
  run_target "$name" "$binary" &
done <"$build/fuzzers.txt"
wait

passed=0
failed=0
for name in "${names[@]}"; do
  read -r status executions phase reached <"$scratch/$name.result"
  kept=$(kept_inputs "$name" | wc -l)
  what="$kept kept inputs replayed"
  # A replay's executions include libFuzzer's reruns of an input whose
  # mallocs outnumber its frees, which a target's threads make vary: the
  # count is shown for the fixed runs only.
  if [ "$mode" = fuzz ] && [ "$(runs_for "$name")" -gt 0 ]; then
    what="$what, then $(runs_for "$name") runs from seed $seed to $reached ($executions executions)"
  fi
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name: $what, no failure"
    passed=$((passed + 1))
  else
    tail -n 80 "$scratch/$name.log"
    [ "$phase" = replay ] && what="replaying its $kept kept inputs" || what="the $(runs_for "$name") runs from seed $seed"
    echo "fuzz: $name FAILED (exit $status) in $what; failing input kept in $build/artifacts/$name/"
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
