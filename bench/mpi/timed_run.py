#!/usr/bin/python3
"""One whole-process run of kelp-train or kelp-train-mpi, timed from outside.

    timed_run.py LABEL MEMORY_DIR -- command ...

Prints one JSON line: the wall time; each rank's peak resident memory and
its user and system seconds, summed over the ranks (the command's ranks run
under rank_wrapper.sh, which leaves MEMORY_DIR/rank.<r>);
the iterations and Hessian products the solver printed; and the times its
first and last iteration lines arrived (the wrapper line-buffers the ranks'
stdout, so each line comes as it is printed). The setup itself (reading,
exchange, blocks) is measured whole by a run that stops before its first
iteration (run_mpi_scaling.sh): fitting the iterations' times to their CG
counts was tried and was too noisy on a shared machine to split a run.
"""
import json
import os
import re
import subprocess
import sys
import time

ITERATION = re.compile(r"^iter\s+(\d+)\s.*CG\s+(\d+)")


def main():
    label, memory_dir = sys.argv[1], sys.argv[2]
    command = sys.argv[sys.argv.index("--") + 1:]
    for name in os.listdir(memory_dir):
        os.remove(os.path.join(memory_dir, name))
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, bufsize=1)
    stamps, cg = [], []
    for line in process.stdout:
        match = ITERATION.match(line)
        if match:
            stamps.append(time.monotonic() - start)
            cg.append(int(match.group(2)))
    status = process.wait()
    seconds = time.monotonic() - start
    if status != 0:
        sys.exit(f"{label}: exit status {status}")
    ranks = {}
    for name in os.listdir(memory_dir):
        with open(os.path.join(memory_dir, name)) as f:
            kib, user, system = f.read().split()[-3:]
        ranks[int(name.split(".")[1])] = (int(kib) // 1024, float(user), float(system))
    ordered = [ranks[r] for r in sorted(ranks)]
    record = {"label": label, "seconds": round(seconds, 3), "iterations": len(cg),
              "products": sum(cg), "peak_mib": [r[0] for r in ordered],
              "user": round(sum(r[1] for r in ordered), 2),
              "system": round(sum(r[2] for r in ordered), 2)}
    if stamps:
        record.update(first_iteration=round(stamps[0], 3), last_iteration=round(stamps[-1], 3))
    print(json.dumps(record), flush=True)


main()
