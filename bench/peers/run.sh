#!/bin/bash
# bench/peers/run.sh small|large
#
# Trains kelp and its peers (dlib, R glmnet, a scipy L-BFGS baseline) on the
# same data, one process at a time, sweeping each one's tolerance; times
# Octave's train against the bare solve; and writes bench/peers/results.md
# and the charts (report.py). Raw results: bench/peers/results_SIZE.csv and
# octave_SIZE.csv. Data files go to $KELP_PEERS_DATA (default /tmp/kelp-peers).
#
#   small  generated 20000 x 5000, 50 non-zeros a row: a check of the pipeline
#   large  generated 10^6 x 10^5, 50 non-zeros a row (50M): the report's set;
#          the type 4 set is 10^5 rows (5 classes), since dlib's cutting-plane
#          trainer needs minutes a run at 10^6
#   both   also the names dataset (data/names.svm, 80% train / 20% test)
#
# Timings are the best of $REPEATS runs (default 3) inside one process (the
# data are loaded once); a single run over 30 s is not repeated.
set -euo pipefail
size=${1:-small}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/machine.sh"
root=$(cd "$here/../.." && pwd)
build=${KELP_PEERS_BUILD:-$root/build-peers}
data=${KELP_PEERS_DATA:-/tmp/kelp-peers}
repeats=${REPEATS:-3}
python=/usr/bin/python3  # Debian's, with numpy and scipy (a pyenv python3 may lack them)
C=1

"$here/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELP_TESTS=OFF > /dev/null
cmake --build "$build" --target peers_data peers_ours peers_eval peers_dlib kelpfit > /dev/null
bin=$build/bench/peers
mkdir -p "$data/weights"

case $size in
  small) rows=20000 test=5000 features=5000 multi_rows=20000 multi_test=5000 ;;
  large) rows=1000000 test=100000 features=100000 multi_rows=100000 multi_test=25000 ;;
  *) echo "usage: $0 small|large" >&2; exit 2 ;;
esac
[ -f "$data/$size.train.bin" ] || "$bin/peers_data" generate $rows $test $features 50 2 42 "$data/$size"
[ -f "$data/${size}5.train.bin" ] ||
  "$bin/peers_data" generate $multi_rows $multi_test $features 50 5 43 "$data/${size}5"
[ -f "$data/names.train.bin" ] || "$bin/peers_data" convert "$root/data/names.svm" 80 "$data/names"

if [ $size = small ]; then
  primal_eps="0.5 0.1 0.03 0.01 0.003 0.001 1e-4 1e-5 1e-6 1e-8"
  dual_eps="3 1 0.3 0.1 0.03 0.01 0.003 0.001 1e-4 1e-5"
  multi_eps="3 1 0.3 0.1 0.03 0.01 0.003 0.001 1e-4"
  glmnet_thresh="1e-2 1e-3 1e-4 1e-5 1e-6 1e-7 1e-8 1e-9 1e-10"
  scipy_eps="0.5 0.1 0.03 0.01 0.003 0.001 1e-4 1e-5 1e-6"
  dlib_multi_eps="0.3 0.1 0.03 0.01 0.003 0.001 1e-4"
else  # fewer points, so that the large sweep fits in an hour
  primal_eps="0.1 0.01 0.001 1e-4 1e-6"
  dual_eps="1 0.1 0.03 0.01 0.001 1e-4"
  multi_eps="1 0.1 0.01 0.001"
  glmnet_thresh="1e-3 1e-5 1e-7 1e-9"
  scipy_eps="0.1 0.01 0.001 1e-4"
  dlib_multi_eps="0.1 0.01 0.001"
fi
# Every contestant on one thread (BLAS and OpenMP pools would otherwise spin
# on the other cores, and kelp is single-threaded).
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1

results=$here/results_$size.csv
machine=$here/machine_$size.txt
{
  machine_header
} > "$machine"
echo "dataset,contestant,type,tolerance,seconds,objective,test_accuracy,nonzeros" > "$results"

# run DATASET COMMAND...: a driver's result lines, tagged with the dataset.
run() {
  local set=$1
  shift
  echo "  $set: $*" | sed "s|$data/||g; s|$bin/||; s|$here/||" >&2
  timeout 3600 "$@" | sed "s|^|$set,|" >> "$results" || echo "  (ended early)" >&2
}
# scored DATASET COMMAND...: an R or Python driver's weight files, scored by peers_eval.
scored() {
  local set=$1
  shift
  echo "  $set: $*" | sed "s|$data/||g; s|$here/||" >&2
  timeout 3600 "$@" | "$bin/peers_eval" "$data/$set.train.bin" "$data/$set.test.bin" $C |
    sed "s|^|$set,|" >> "$results" || echo "  (ended early)" >&2
}
# Octave's train against the bare solve of the same problem (type 3, defaults).
octave_cost() {
  local octave_csv=$here/octave_$size.csv
  echo "  octave: train against the bare solve" >&2
  # From the data folder: an Octave stopped by a signal saves its workspace there.
  (cd "$data" && octave-cli --no-history "$here/octave_cost.m" "$build/mex" "$data/$size.train.bin" \
    "$octave_csv.tmp" $repeats > /dev/null)
  "$bin/peers_ours" "$data/$size.train.bin" "$data/$size.test.bin" 3 $C $repeats 0.01 1e10 |
    awk -F, '{ print ($3 == "0.01" ? "bare_default" : "bare_one_pass") "," $4 }' >> "$octave_csv.tmp"
  echo "file_bytes,$(stat -c %s "$data/$size.train.bin")" >> "$octave_csv.tmp"
  mv "$octave_csv.tmp" "$octave_csv"
}

# The two target comparisons first (hinge: dlib; logistic: glmnet), then the rest.
for set in names $size; do
  tr=$data/$set.train.bin te=$data/$set.test.bin
  run $set "$bin/peers_ours" "$tr" "$te" 3 $C $repeats $dual_eps
  run $set "$bin/peers_dlib" "$tr" "$te" 3 $C $repeats $dual_eps
  run $set "$bin/peers_ours" "$tr" "$te" 0 $C $repeats $primal_eps
  scored $set Rscript "$here/glmnet_driver.R" "$tr" 0 $C $repeats "$data/weights" $glmnet_thresh
done
octave_cost
for set in names $size; do
  tr=$data/$set.train.bin te=$data/$set.test.bin
  run $set "$bin/peers_ours" "$tr" "$te" 2 $C $repeats $primal_eps
  run $set "$bin/peers_ours" "$tr" "$te" 1 $C $repeats $dual_eps
  run $set "$bin/peers_dlib" "$tr" "$te" 1 $C $repeats $dual_eps
done
for set in names ${size}5; do
  tr=$data/$set.train.bin te=$data/$set.test.bin
  run $set "$bin/peers_ours" "$tr" "$te" 4 $C $repeats $multi_eps
  run $set "$bin/peers_dlib" "$tr" "$te" 4 $C $repeats $dlib_multi_eps
done
for set in names $size; do
  tr=$data/$set.train.bin te=$data/$set.test.bin
  for type in 0 2; do
    scored $set $python "$here/scipy_driver.py" "$tr" $type $C $repeats "$data/weights" $scipy_eps
  done
done

echo "load after: $(uptime | sed 's/.*load average: //')" >> "$machine"
$python "$here/report.py" "$here"
