#!/bin/bash
# bench/peers/run_l1.sh small|large
#
# The L1 types against glmnet's lasso, from scratch: builds the drivers,
# makes the data and the folds, runs every contestant one process at a time
# and writes bench/peers/l1_results.md and its charts (l1_report.py). Raw
# results: l1_results_SIZE.csv (one cost), l1_path_SIZE.csv (the 20-cost
# path), machine_l1_SIZE.txt. Data files go to $KELP_PEERS_DATA (default
# /tmp/kelp-peers, shared with run.sh: the same generator and seeds).
#
#   small  generated 20000 x 5000 (50 non-zeros a row) and data/names.svm
#          (80% train / 20% test, as run.sh): a check of the pipeline
#   large  generated 10^6 x 10^5 (50 non-zeros a row) and names: the report's sets
#
# One cost (C = 1, as run.sh): kelp -s 7 at a sweep of -e on one thread (the
# serial mode) and with every core (-n THREADS), glmnet at a sweep of thresh,
# kelp -s 8 at the same -e on one thread (no glmnet peer). The path: the 20
# costs C0, 2 C0, ..., 2^19 C0 (C0 computed by peers_path start), 5 folds
# drawn here once (seed 1), kelp's cost search at its default -e against
# glmnet's path at its default thresh, on one thread.
#
#   REPEATS    best of this many runs (default 3 small, 1 large; runs over 30 s once)
#   THREADS    the all-cores runs' thread count (default: every core)
#   SETS       the datasets of the one-cost runs (default: names SIZE)
#   PATH_SETS  the datasets of the path (default: names SIZE)
#   KELP_EPS   kelp's -e sweep (default: by SIZE below)
#   KEEP_GLMNET=1  take glmnet's one-cost lines from the previous results file
#              instead of rerunning glmnet (it does not change with kelp's
#              commits; the large sweep alone takes it over an hour)
set -euo pipefail
size=${1:-small}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/machine.sh"
root=$(cd "$here/../.." && pwd)
build=${KELP_PEERS_BUILD:-$root/build-peers}
data=${KELP_PEERS_DATA:-/tmp/kelp-peers}
threads=${THREADS:-$(getconf _NPROCESSORS_ONLN)}
python=/usr/bin/python3  # Debian's, with numpy (a pyenv python3 may lack it)
C=1
path_eps=0.01      # kelp's default -e for the L1 types
path_thresh=1e-7   # glmnet's default thresh
path_costs=20

case $size in
  small)
    rows=20000 test=5000 features=5000 repeats=${REPEATS:-3}
    kelp_eps="0.1 0.03 0.01 0.003 0.001 1e-4 1e-5 1e-6 1e-7"
    glmnet_thresh="1e-2 1e-3 1e-4 1e-5 1e-6 1e-7 1e-8 1e-9 1e-10 1e-11"
    ;;
  large)  # fewer points, so that the sweep fits in a session
    rows=1000000 test=100000 features=100000 repeats=${REPEATS:-1}
    kelp_eps="0.1 0.01 0.001 1e-4 1e-6"
    glmnet_thresh="1e-3 1e-5 1e-7 1e-9"
    ;;
  *) echo "usage: $0 small|large" >&2; exit 2 ;;
esac
kelp_eps=${KELP_EPS:-$kelp_eps}

"$here/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELP_TESTS=OFF > /dev/null
cmake --build "$build" --target peers_data peers_ours peers_eval peers_path > /dev/null
bin=$build/bench/peers
mkdir -p "$data/weights"
[ -f "$data/$size.train.bin" ] || "$bin/peers_data" generate $rows $test $features 50 2 42 "$data/$size"
[ -f "$data/names.train.bin" ] || "$bin/peers_data" convert "$root/data/names.svm" 80 "$data/names"
# Every contestant on one thread unless it is told otherwise (-n).
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1

results=$here/l1_results_$size.csv
paths=$here/l1_path_$size.csv
machine=$here/machine_l1_$size.txt
started=$(date +%s)
{
  machine_header
} > "$machine"
kept_glmnet=""
if [ "${KEEP_GLMNET:-0}" = 1 ] && [ -f "$results" ]; then
  kept_glmnet=$(grep ',glmnet,' "$results" || true)
  echo "glmnet: the one-cost lines of the previous run, kept" >> "$machine"
fi
echo "dataset,contestant,type,tolerance,seconds,objective,test_accuracy,nonzeros" > "$results"
echo "dataset,contestant,type,tolerance,cost,seconds,cv_accuracy,nonzeros" > "$paths"

# into FILE DATASET COMMAND...: a driver's lines, tagged with the dataset.
into() {
  local file=$1 set=$2
  shift 2
  echo "  $set: $*" | sed "s|$data/||g; s|$bin/||; s|$here/||" >&2
  timeout 7200 "$@" | sed "s|^|$set,|" >> "$file" || echo "  (ended early)" >&2
}
# scored DATASET COMMAND...: glmnet's weight files, scored by peers_eval.
scored() {
  local set=$1
  shift
  echo "  $set: $*" | sed "s|$data/||g; s|$here/||" >&2
  timeout 7200 "$@" | "$bin/peers_eval" "$data/$set.train.bin" "$data/$set.test.bin" $C |
    sed "s|^|$set,|" >> "$results" || echo "  (ended early)" >&2
}

for set in ${SETS-names $size}; do
  tr=$data/$set.train.bin te=$data/$set.test.bin
  read -r low weights < <("$bin/peers_path" start "$tr")
  echo "$set: C0 = $low, $weights weights" >> "$machine"
  into "$results" $set "$bin/peers_ours" "$tr" "$te" 7 $C $repeats $kelp_eps
  into "$results" $set "$bin/peers_ours" -n $threads "$tr" "$te" 7 $C $repeats $kelp_eps
  if [ "${KEEP_GLMNET:-0}" = 1 ]; then
    grep "^$set,glmnet," <<<"$kept_glmnet" >> "$results" || true
  else
    scored $set Rscript "$here/glmnet_driver.R" "$tr" 7 $C $repeats "$data/weights" $glmnet_thresh
  fi
  into "$results" $set "$bin/peers_ours" "$tr" "$te" 8 $C $repeats $kelp_eps
done
echo "one cost: $(( $(date +%s) - started )) s" >> "$machine"

for set in ${PATH_SETS-names $size}; do
  tr=$data/$set.train.bin
  folds=$data/$set.folds
  [ -f "$folds" ] || $python - "$tr" "$folds" <<'EOF'
import sys
import numpy as np
with open(sys.argv[1], "rb") as f:
    f.read(8)
    rows = int(np.fromfile(f, dtype="<i8", count=1)[0])
folds = np.empty(rows, dtype=int)
folds[np.random.default_rng(1).permutation(rows)] = np.arange(rows) % 5 + 1
np.savetxt(sys.argv[2], folds, fmt="%d")
EOF
  read -r low _ < <("$bin/peers_path" start "$tr")
  costs=$($python -c "print(' '.join(repr($low * 2**k) for k in range($path_costs)))")
  high=${costs##* }
  into "$paths" $set "$bin/peers_path" "$tr" "$folds" 7 $path_eps "$low" "$high" $repeats
  into "$paths" $set Rscript "$here/glmnet_path.R" "$tr" "$folds" $path_thresh $repeats $costs
done
echo "path: $(( $(date +%s) - started )) s in all" >> "$machine"

echo "load after: $(uptime | sed 's/.*load average: //')" >> "$machine"
$python "$here/l1_report.py" "$here"
