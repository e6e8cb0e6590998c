#!/bin/bash
# bench/peers/run_svr.sh small|large
#
# The regression types against dlib's linear SVR and glmnet's ridge, from
# scratch: builds the drivers, makes the data, runs every contestant one
# process at a time and writes bench/peers/svr_results.md and its charts
# (svr_report.py). Raw results: svr_results_SIZE.csv, machine_svr_SIZE.txt.
# Data files go to $KELP_PEERS_DATA (default /tmp/kelp-peers, shared with
# run.sh: the same generator and seeds, the targets files beside its .bin).
#
#   small  generated 20000 x 5000 (50 non-zeros a row) and data/sotu.svm
#          (80% train / 20% test): a check of the pipeline
#   large  generated 10^6 x 10^5 (50 non-zeros a row) and sotu: the report's sets
#          (ROWS=N cuts the generated set to N training rows, N/10 test rows:
#          dataset "largeN"; at 10^6 rows one -s 11 run at -e 0.1 takes over
#          five minutes)
#
# Targets: the generated sets' are a hidden w·x plus noise (peers_data), sotu's
# the year in centuries from 1900. Three objectives, at C = 1 (as run.sh):
#
#   L1-loss SVR, p = 0.1   kelp -s 11 (one thread and -n THREADS) against
#                          dlib's svr_linear_trainer at a sweep of its epsilon
#   L2-loss SVR, p = 0.1   kelp -s 9 and -s 10 (one thread and -n), no peer
#
# (The dual types' parallel mode runs folds side by side; one training is
# serial, as the small run's -n lines show. The large run leaves their -n
# runs out, DUAL_N=1 puts them back.)
#   ridge, p = 0           kelp -s 9 -p 0 (one thread and -n) against glmnet
#                          gaussian, alpha = 0, at a sweep of thresh
#
#   REPEATS    best of this many runs (default 3; runs over 30 s once)
#   THREADS    the all-cores runs' thread count (default: every core)
#   SETS       the datasets (default: sotu and the generated set)
#   KELP_EPS   kelp's -e sweep (default: by SIZE below)
set -euo pipefail
size=${1:-small}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/machine.sh"
root=$(cd "$here/../.." && pwd)
build=${KELP_PEERS_BUILD:-$root/build-peers}
data=${KELP_PEERS_DATA:-/tmp/kelp-peers}
threads=${THREADS:-$(getconf _NPROCESSORS_ONLN)}
repeats=${REPEATS:-3}
python=/usr/bin/python3  # Debian's, with numpy (a pyenv python3 may lack it)
C=1
p=0.1

case $size in
  small)
    rows=20000 test=5000 features=5000 dual_n=${DUAL_N:-1}
    kelp_eps="0.1 0.03 0.01 0.003 0.001 1e-4 1e-5 1e-6 1e-7"
    dlib_eps="0.1 0.03 0.01 0.003 0.001 1e-4 1e-5 1e-6"
    glmnet_thresh="1e-3 1e-4 1e-5 1e-6 1e-7 1e-8 1e-9 1e-10 1e-11 1e-12 1e-13"
    ;;
  large)  # fewer points, so that the sweep fits in a session
    rows=${ROWS:-1000000} test=$(( ${ROWS:-1000000} / 10 )) features=100000 dual_n=${DUAL_N:-0}
    kelp_eps="0.1 0.01 0.001 1e-4 1e-6"
    dlib_eps="0.1 0.01 0.001 1e-4"
    glmnet_thresh="1e-4 1e-6 1e-8 1e-10"
    ;;
  *) echo "usage: $0 small|large" >&2; exit 2 ;;
esac
kelp_eps=${KELP_EPS:-$kelp_eps}
generated=$size
[ -z "${ROWS:-}" ] || generated=$size$ROWS

"$here/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELP_TESTS=OFF > /dev/null
cmake --build "$build" --target peers_data peers_ours peers_eval peers_dlib > /dev/null
bin=$build/bench/peers
mkdir -p "$data/weights"
# The targets came with this benchmark: a set that run.sh made before has none
# yet, and generating it again writes the same .bin files with them.
[ -f "$data/$generated.train.targets" ] ||
  "$bin/peers_data" generate $rows $test $features 50 2 42 "$data/$generated"
[ -f "$data/sotu.train.targets" ] ||
  "$bin/peers_data" convert-targets "$root/data/sotu.svm" 80 "$data/sotu"
# Every contestant on one thread unless it is told otherwise (-n).
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1

results=$here/svr_results_$size.csv
machine=$here/machine_svr_$size.txt
started=$(date +%s)
{
  machine_header
} > "$machine"
echo "dataset,p,contestant,type,tolerance,seconds,objective,test_mse,test_r2" > "$results"

# run P DATASET COMMAND...: a driver's lines, tagged with the dataset and p.
run() {
  local zone=$1 set=$2
  shift 2
  echo "  $set: $*" | sed "s|$data/||g; s|$bin/||; s|$here/||" >&2
  timeout 7200 "$@" | sed "s|^|$set,$zone,|" >> "$results" || echo "  (ended early)" >&2
}

for set in ${SETS-sotu $generated}; do
  tr=$data/$set.train.bin te=$data/$set.test.bin
  run $p $set "$bin/peers_ours" -p $p "$tr" "$te" 11 $C $repeats $kelp_eps
  [ $dual_n = 0 ] || run $p $set "$bin/peers_ours" -n $threads -p $p "$tr" "$te" 11 $C $repeats $kelp_eps
  run $p $set "$bin/peers_dlib" -p $p "$tr" "$te" 11 $C $repeats $dlib_eps
  for type in 9 10; do
    run $p $set "$bin/peers_ours" -p $p "$tr" "$te" $type $C $repeats $kelp_eps
    if [ $type = 9 ] || [ $dual_n = 1 ]; then
      run $p $set "$bin/peers_ours" -n $threads -p $p "$tr" "$te" $type $C $repeats $kelp_eps
    fi
  done
  run 0 $set "$bin/peers_ours" -p 0 "$tr" "$te" 9 $C $repeats $kelp_eps
  run 0 $set "$bin/peers_ours" -n $threads -p 0 "$tr" "$te" 9 $C $repeats $kelp_eps
  echo "  $set: glmnet_driver.R $set 9 (ridge)" >&2
  timeout 7200 Rscript "$here/glmnet_driver.R" "$tr" 9 $C $repeats "$data/weights" $glmnet_thresh |
    "$bin/peers_eval" "$tr" "$te" $C 0 | sed "s|^|$set,0,|" >> "$results" ||
    echo "  (ended early)" >&2
done
echo "all: $(( $(date +%s) - started )) s" >> "$machine"
echo "load after: $(uptime | sed 's/.*load average: //')" >> "$machine"
$python "$here/svr_report.py" "$here"
