#!/bin/bash
# bench/peers/run_parallel.sh
#
# The parallel mode's measurements: bench/parallel_training_benchmark (speedup
# of -n 1, 2, 4, 8, 15 over -n 1 on generated data) and kelp -n 15 on the large
# peers' set against glmnet's runs in results_large.csv (the same data: the
# generator and seed of run.sh large), then parallel_report.py writes
# parallel_results.md and parallel_speedup.png here.
#
#   KELP_PEERS_DATA  data folder (default /tmp/kelp-peers, as run.sh)
#   KELP_PARALLEL_BUILD  build folder (default build-parallel-bench)
#   THREADS          thread count of the peers' comparison (default: every core)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/machine.sh"
root=$(cd "$here/../.." && pwd)
build=${KELP_PARALLEL_BUILD:-$root/build-parallel-bench}
data=${KELP_PEERS_DATA:-/tmp/kelp-peers}
threads=${THREADS:-$(getconf _NPROCESSORS_ONLN)}
python=/usr/bin/python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELP_TESTS=OFF > /dev/null
cmake --build "$build" --target peers_data peers_ours parallel_training_benchmark > /dev/null
bin=$build/bench/peers
[ -f "$data/large.train.bin" ] ||
  "$bin/peers_data" generate 1000000 100000 100000 50 2 42 "$data/large"

machine=$here/machine_parallel.txt
{
  machine_header
} > "$machine"

"$build/bench/parallel_training_benchmark" --benchmark_out="$here/parallel_benchmark.json" \
  --benchmark_out_format=json
echo "load after the speedup runs: $(uptime | sed 's/.*load average: //')" >> "$machine"

# kelp -n THREADS, logistic loss, the primal sweep of run.sh large plus the
# looser tolerances where glmnet's first runs end.
results=$here/results_parallel_large.csv
echo "dataset,contestant,type,tolerance,seconds,objective,test_accuracy,nonzeros" > "$results"
"$bin/peers_ours" -n "$threads" "$data/large.train.bin" "$data/large.test.bin" 0 1 3 \
  0.1 0.05 0.03 0.02 0.01 0.001 1e-4 1e-6 | sed "s|^|large,|" >> "$results"
echo "load after: $(uptime | sed 's/.*load average: //')" >> "$machine"

$python "$here/parallel_report.py" "$here"
