#!/bin/bash
# bench/mpi/run_mpi_scaling.sh
#
# kelp-train-mpi -s 0 on the peers' two-class 10^6 x 10^5 set (SVMlight text,
# bench/peers/run_whole_process.sh makes it) as whole processes on this
# machine: K = 1, 2, 4, 8 processes of one thread and 3 processes of 5
# threads, against kelp-train -n 1 and -n 15. Best of 3 (one run when the
# first takes 30 s or more), the load (uptime) before every run. Every model
# file is compared (cmp) with kelp-train -n 1's.
#
# Each run is timed from outside (timed_run.py: wall time, every rank's peak
# memory and CPU seconds, when the solver's iteration lines arrive), and each
# setting runs a second time stopped before its first iteration, for its
# setup; then K = 1 and 8 on the set's first 1000 rows, for what a run costs
# whatever its data; then one more run at each K with mpi_counts.cpp
# preloaded for the bytes every rank receives, by call.
#
# Writes runs.jsonl, counts.jsonl and machine_mpi.txt here; report.py turns
# them into the tables of results.md.
#
#   KELP_PEERS_DATA    data folder (default /tmp/kelp-peers)
#   KELP_MPI_BUILD     build folder (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/peers/machine.sh"
build=${KELP_MPI_BUILD:-$root/build/release}
data=${KELP_PEERS_DATA:-/tmp/kelp-peers}
file=$data/text/large.train.svm
[ -f "$file" ] || { echo "no $file: run bench/peers/run_whole_process.sh first" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target kelp-train kelp-train-mpi > /dev/null
tools=$build/tools
mkdir -p "$build/bench/mpi"
counter=$build/bench/mpi/libmpi_counts.so
# OMPI_SKIP_MPICXX: the C++ bindings' header warns, and nothing here uses it.
mpicxx -O2 -Wall -Wextra -Werror -DOMPI_SKIP_MPICXX -shared -fPIC -o "$counter" \
  "$here/mpi_counts.cpp"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export KELP_MEMORY_DIR=$scratch/memory
mkdir -p "$KELP_MEMORY_DIR"
# One machine: shared memory only (ob1 over self and vader). Open MPI's default
# first probes the fabric libraries (cm, ofi, psm), which costs every run here
# about 0.2 s of its start, in a run of a few seconds.
mpi=(mpirun --allow-run-as-root --oversubscribe --bind-to none --mca pml ob1 --mca btl self,vader
     -x KELP_MEMORY_DIR)

{
  machine_header
  echo "mpi: $(mpirun --version | head -1)"
  python3 - "$file" <<'PY'
import sys
lines = colons = 0
with open(sys.argv[1], "rb") as f:
    while chunk := f.read(1 << 24):
        lines += chunk.count(b"\n")
        colons += chunk.count(b":")
print(f"rows: {lines}")
print(f"entries (non-zeros, bias, terminators): {colons + 2 * lines}")
PY
} > "$here/machine_mpi.txt"

runs=$here/runs.jsonl
: > "$runs"

# run LABEL REPEATS REFERENCE command...: best of REPEATS timed runs (fewer
# when a run takes 30 s or more) on $input (default: the set), each a line of
# runs.jsonl with its load and whether its model is REFERENCE's (the first
# run's model when it is missing).
run() {
  local label=$1 repeats=$2 reference=$3
  shift 3
  for repeat in $(seq "$repeats"); do
    local load
    load=$(uptime | sed 's/.*load average: //; s/,.*//')
    local record
    record=$("$here/timed_run.py" "$label" "$KELP_MEMORY_DIR" -- "$@" "${input:-$file}" \
      "$scratch/model")
    [ -f "$reference" ] || cp "$scratch/model" "$reference"
    local same=false
    cmp -s "$scratch/model" "$reference" && same=true
    echo "${record%\}}, \"repeat\": $repeat, \"load\": $load, \"same_model\": $same}" |
      tee -a "$runs"
    local seconds
    seconds=$(echo "$record" | sed 's/.*"seconds": \([0-9.]*\).*/\1/')
    if awk "BEGIN{exit !($seconds >= 30)}"; then break; fi
  done
}

# Each setting twice: the training, and the same run stopped before its
# first iteration (-e 1e30: the tolerance is met at w = 0), which is the
# setup measured whole: reading, the rows' exchange, the blocks, one function
# value and gradient, a model of zeros written.
reference=$scratch/reference.model
setup_reference=$scratch/setup_reference.model
wrap=$here/rank_wrapper.sh
settings=("kelp-train -n 1|$wrap $tools/kelp-train -s 0 -n 1"
  "kelp-train -n 15|$wrap $tools/kelp-train -s 0 -n 15")
for k in 1 2 4 8; do
  settings+=("K=$k T=1|${mpi[*]} -np $k $wrap $tools/kelp-train-mpi -s 0")
done
settings+=("K=3 T=5|${mpi[*]} -np 3 $wrap $tools/kelp-train-mpi -s 0 -n 5")
for setting in "${settings[@]}"; do
  label=${setting%%|*}
  read -r -a command <<< "${setting#*|}"
  run "$label" 3 "$reference" "${command[@]}"
  run "$label setup" 3 "$setup_reference" "${command[@]}" -e 1e30
done

# What a run costs whatever its data: the processes' start and end (MPI's
# included) and a model of 10^5 weights written, on the set's first 1000 rows.
head -n 1000 "$file" > "$scratch/small.svm"
for k in 1 8; do
  input=$scratch/small.svm run "K=$k T=1 small" 3 "$scratch/small_reference.model" \
    "${mpi[@]}" -np "$k" "$wrap" "$tools/kelp-train-mpi" -s 0
done

counts=$here/counts.jsonl
: > "$counts"
for setting in "1 1" "2 1" "4 1" "8 1" "3 5"; do
  read -r k t <<< "$setting"
  "${mpi[@]}" -np "$k" -x LD_PRELOAD="$counter" -x KELP_MPI_COUNTS="$scratch/counts" \
    "$tools/kelp-train-mpi" -s 0 -n "$t" "$file" "$scratch/model" > "$scratch/out"
  cmp -s "$scratch/model" "$reference" || { echo "K=$k T=$t: another model" >&2; exit 1; }
  python3 - "$k" "$t" "$scratch/counts" "$scratch/out" >> "$counts" <<'PY'
import json, re, sys
k, t, stem, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
cg = [int(m.group(1)) for m in re.finditer(r"^iter.*CG\s+(\d+)", open(out).read(), re.M)]
ranks = []
for r in range(k):
    ranks.append({f.split()[0]: [int(v) for v in f.split()[1:]] for f in open(f"{stem}.{r}")})
print(json.dumps({"K": k, "T": t, "iterations": len(cg), "products": sum(cg), "ranks": ranks}))
PY
done
echo "load after: $(uptime | sed 's/.*load average: //')" >> "$here/machine_mpi.txt"
