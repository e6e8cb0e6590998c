#!/usr/bin/python3
"""The tables of results.md from run_mpi_scaling.sh's runs.jsonl, counts.jsonl
and machine_mpi.txt (printed as Markdown), with the model of the time on P
machines.

THE MODEL (times on P machines of one process and one thread each, on a
network of BANDWIDTH bytes/s and LATENCY s a message):
  - a fixed part, the K = 1 run on the set's first 1000 rows (a process's
    start and end, MPI's included, and the model's write), not scaled; the
    start of processes on other machines (ssh, a resource manager) is not in
    it;
  - compute: the rest of the K = 1 run (reading, blocks, the training), each
    machine doing the share of its row blocks: the blocks
    are fixed by the data (B of them), process r holds [r B / P, (r + 1) B / P),
    so the slowest holds ceil(B / P) and the time scales by ceil(B / P) / B;
  - the rows' exchange after the read: the working order groups the rows by
    class, so a row's owner is unrelated to where the file has it and
    (P - 1) / P of each machine's share moves, sent and received at once;
  - a chain (a Hessian product or a gradient): R ranges of 16384 doubles
    pass from machine to machine; pipelined, the last range reaches the last
    machine after R + P - 2 range steps of LATENCY + 16384 * 8 / BANDWIDTH
    (the additions, in the measured compute, overlap nothing and are small);
    then a binomial-tree broadcast of n doubles, ceil(log2 P) steps of
    LATENCY + 8 n / BANDWIDTH;
  - a function value: an all-gather of B doubles, ceil(log2 P) latencies;
  - the machines compute at this machine's single-thread speed, the chain
    waits for nobody's fill (the blocks balance), nothing else on the network.
"""
import json
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
BANDWIDTH = 10e9 / 8  # 10 Gbit/s
LATENCY = 5e-6
RANGE = 16384  # doubles a chain range (solvers/ordered_reduction.h)
N = 100001  # weight length: 10^5 features and the bias


def load(name):
    with open(os.path.join(HERE, name)) as f:
        return [json.loads(line) for line in f if line.strip()]


def best(runs, label):
    chosen = [r for r in runs if r["label"] == label]
    return min(chosen, key=lambda r: r["seconds"]), chosen


def data_size():
    """The file's rows and entries (non-zeros, bias and terminators)."""
    text = open(os.path.join(HERE, "machine_mpi.txt")).read()
    rows = int(re.search(r"^rows: (\d+)", text, re.M).group(1))
    return rows, int(re.search(r"^entries[^:]*: (\d+)", text, re.M).group(1))


def block_count(counts, rows):
    """B from the all-gathers: over the ranks, the labels' gather brings
    4 l (K - 1) bytes and each value gather 8 B (K - 1)."""
    c = next(x for x in counts if x["K"] > 1)
    k = c["K"]
    gathered = sum(r["allgatherv"][1] for r in c["ranks"]) / (k - 1)
    gathers = c["ranks"][0]["allgatherv"][0] - 1
    return round((gathered - 4 * rows) / (8 * gathers))


def whole_process_table(runs):
    labels = ["kelp-train -n 1", "kelp-train -n 15", "K=1 T=1", "K=2 T=1", "K=4 T=1", "K=8 T=1",
              "K=3 T=5"]
    k1 = best(runs, "K=1 T=1")[0]["seconds"]
    out = ["| run | best of 3 (s) | the three (s) | setup (s) | training (s) |"
           " setup's CPU, all ranks: user + system (s) | time of K=1 over this |"
           " same model | load (1 min) |", "|---|---|---|---|---|---|---|---|---|"]
    for label in labels:
        top, chosen = best(runs, label)
        setup, _ = best(runs, label + " setup")
        same = all(r["same_model"] for r in chosen)
        loads = sorted(r["load"] for r in chosen + _)
        out.append(f"| {label} | {top['seconds']:.2f} | "
                   f"{', '.join('%.2f' % r['seconds'] for r in chosen)} | {setup['seconds']:.2f} | "
                   f"{top['seconds'] - setup['seconds']:.2f} | {setup['user']:.1f} + {setup['system']:.1f} | "
                   f"{k1 / top['seconds']:.2f}x | "
                   f"{'yes' if same else 'NO'} | {loads[0]:.1f} to {loads[-1]:.1f} |")
    return out


def memory_table(runs, rows_bytes):
    out = ["| run | peak per rank (MiB) | rows / K (MiB) | peak / (rows / K) |", "|---|---|---|---|"]
    for label, k in [("kelp-train -n 1", 1), ("K=1 T=1", 1), ("K=2 T=1", 2), ("K=4 T=1", 4),
                     ("K=8 T=1", 8), ("K=3 T=5", 3)]:
        peaks = max((r["peak_mib"] for r in runs if r["label"] == label), key=max)
        share = rows_bytes / k / 2**20
        out.append(f"| {label} | {', '.join(map(str, peaks))} | {share:.0f} | "
                   f"{max(peaks) / share:.2f} |")
    return out


def communication_table(counts):
    out = ["| K x T | chains (products + gradients) | value gathers | per iteration, per rank "
           "(MB received: min to max) | per iteration, all ranks (MB) | the code's count (MB) |"
           " rows exchanged (MB, all ranks) |", "|---|---|---|---|---|---|---|"]
    for c in counts:
        k, ranks, iterations = c["K"], c["ranks"], c["iterations"]
        if k == 1:
            continue
        chains = ranks[0]["bcast"][1] // (8 * N)
        gathers = ranks[0]["allgatherv"][0] - 1  # the first gathers the labels
        per_rank = [(r["recv"][1] + r["bcast"][1]) / iterations / 1e6 for r in ranks]
        total = sum(per_rank)
        # From the code: each chain, K - 1 hops of n doubles and a broadcast
        # reaching K - 1 ranks.
        expected = chains * 2 * (k - 1) * 8 * N / iterations / 1e6
        exchange = sum(r["alltoallv"][1] for r in ranks) / 1e6
        out.append(f"| {k} x {c['T']} | {chains} ({c['products']} + {chains - c['products']}) | "
                   f"{gathers} | {min(per_rank):.1f} to {max(per_rank):.1f} | {total:.1f} | "
                   f"{expected:.1f} | {exchange:.0f} |")
    return out


def model_table(runs, counts, rows_bytes, blocks):
    fixed = best(runs, "K=1 T=1 small")[0]["seconds"]
    whole1 = best(runs, "K=1 T=1")[0]["seconds"]
    c = next(x for x in counts if x["K"] == 2)
    chains = c["ranks"][0]["bcast"][1] // (8 * N)
    gathers = c["ranks"][0]["allgatherv"][0] - 1
    ranges = math.ceil(N / RANGE)
    step = LATENCY + RANGE * 8 / BANDWIDTH
    out = ["| P | fixed (s) | compute (s) | exchange (s) | a chain (ms) | communication (s) | total (s) |"
           " speedup | communication share |", "|---|---|---|---|---|---|---|---|---|"]
    base = None
    for p in [1, 2, 4, 8, 16, 32, 64]:
        share = math.ceil(blocks / p) / blocks
        compute = (whole1 - fixed) * share
        exchange = rows_bytes / p * (p - 1) / p / BANDWIDTH
        if p == 1:
            chain = 0.0
        else:
            chain = (ranges + p - 2) * step + math.ceil(math.log2(p)) * (LATENCY + 8 * N / BANDWIDTH)
        gather = math.ceil(math.log2(p)) * LATENCY if p > 1 else 0.0
        communication = chains * chain + gathers * gather
        total = fixed + compute + exchange + communication
        base = base or total
        out.append(f"| {p} | {fixed:.2f} | {compute:.2f} | {exchange:.2f} | {1000 * chain:.2f} | "
                   f"{communication:.2f} | {total:.2f} | {base / total:.1f}x | "
                   f"{(exchange + communication) / total:.0%} |")
    notes = (f"Inputs: K = 1 {whole1:.2f} s, of which fixed {fixed:.2f} s; {chains} chains and "
             f"{gathers} value gathers a run; B = {blocks} blocks; n = {N}; R = {ranges} ranges;"
             f" rows {rows_bytes / 1e6:.0f} MB; {BANDWIDTH * 8 / 1e9:.0f} Gbit/s,"
             f" {LATENCY * 1e6:.0f} us a message.")
    return out, notes


def targets(runs):
    def top(label):
        return best(runs, label)[0]["seconds"]

    k1, k8, k3, n15 = top("K=1 T=1"), top("K=8 T=1"), top("K=3 T=5"), top("kelp-train -n 15")
    f1, f8 = top("K=1 T=1 small"), top("K=8 T=1 small")
    met = {True: "met", False: "missed"}
    return [
        "| target | measured | without the fixed part | |", "|---|---|---|---|",
        f"| K=8 x 1 at least 6x faster than K=1 | {k1 / k8:.2f}x | {(k1 - f1) / (k8 - f8):.2f}x |"
        f" {met[k1 / k8 >= 6]} |",
        f"| K=3 x 5 within 1.3x of kelp-train -n 15 | {k3 / n15:.2f}x | | {met[k3 / n15 <= 1.3]} |",
        "", f"Fixed part (the first 1000 rows, best of 3): K=1 {f1:.2f} s, K=8 {f8:.2f} s."]


def main():
    runs, counts = load("runs.jsonl"), load("counts.jsonl")
    rows, entries = data_size()
    rows_bytes = entries * 16
    print("### Whole processes\n")
    print("\n".join(whole_process_table(runs)))
    print("\n### Targets\n")
    print("\n".join(targets(runs)))
    print("\n### Peak memory per rank\n")
    print("\n".join(memory_table(runs, rows_bytes)))
    print("\n### Communication\n")
    print("\n".join(communication_table(counts)))
    blocks = block_count(counts, rows)
    table, notes = model_table(runs, counts, rows_bytes, blocks)
    print("\n### The time on P machines (model)\n")
    print("\n".join(table))
    print("\n" + notes)


main()
