#!/usr/bin/env python3
"""parallel_report.py FOLDER: the parallel mode's tables and speedup chart.

Reads, in FOLDER (bench/peers): parallel_benchmark.json (Google Benchmark
output of bench/parallel_training_benchmark), results_parallel_large.csv
(kelp -n THREADS, logistic loss, large set), results_large.csv (the serial
runs and glmnet's, same data) and machine_parallel.txt. Writes
parallel_results.md and parallel_speedup.png (gnuplot).

Speedup of a run at k threads = its time at -n 1 / its time at -n k. Gaps as
in report.py: (f - f*) / f*, f* the smallest logistic objective any run on the
large set reached; "time to gap g" the fastest run of the sweep within g.
"""
import csv
import json
import os
import subprocess
import sys

TARGETS = [1e-2, 1e-3, 1e-4, 1e-6]
THREADS = [1, 2, 4, 8, 15]
LABELS = {
    "BM_TwoClassLogistic": "two-class -s 0, 10^6 x 10^5 (row blocks)",
    "BM_OneVersusRest/0": "one-versus-rest -s 0, 10 classes, 2x10^5 x 10^5",
    "BM_OneVersusRest/3": "one-versus-rest -s 3, 10 classes, 2x10^5 x 10^5",
    "BM_CrossValidation": "10-fold cross-validation -s 1, 2x10^5 x 10^5",
}


def speedups(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    series = {}
    for run in runs:
        parts = run["name"].split("/")
        numbers = [p for p in parts[1:] if p.isdigit()]
        key = "/".join([parts[0]] + numbers[:-1])
        threads = int(numbers[-1])
        seconds = run["real_time"] * {"s": 1, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[run["time_unit"]]
        series.setdefault(key, {})[threads] = (seconds, run.get("bytes_per_second"))
    return series


def plot(here, series, cores):
    lines, blocks = [], []
    for key in LABELS:
        if key not in series or 1 not in series[key]:
            continue
        base = series[key][1][0]
        points = sorted((k, t) for k, t in series[key].items() if k > 0)
        blocks.append("\n".join(f"{k} {base / t[0]:.4g}" for k, t in points) + "\ne")
        lines.append(f"'-' using 1:2 with linespoints lw 2 pt 7 title '{LABELS[key]}'")
    top = max(int(k) for s in series.values() for k in s)
    blocks.append(f"1 1\n{top} {top}\ne")
    lines.append("'-' using 1:2 with lines lw 1 dt 2 lc rgb 'gray40' title 'ideal (k threads: k x)'")
    script = f"""set terminal pngcairo size 900,600 font ',11'
set output 'parallel_speedup.png'
set title "kelp parallel mode: speedup over -n 1 ({cores}-core machine)"
set xlabel 'threads (-n)'
set ylabel 'time at -n 1 / time at -n k'
set xrange [0:{top + 1}]
set yrange [0:{top + 1}]
set grid
set key top left
plot {', '.join(lines)}
""" + "\n".join(blocks) + "\n"
    subprocess.run(["gnuplot"], input=script, text=True, cwd=here, check=True)


def logistic_runs(path, dataset="large"):
    runs = []
    if not os.path.exists(path):
        return runs
    with open(path) as f:
        for row in csv.DictReader(f):
            if row["dataset"] == dataset and int(row["type"]) == 0:
                runs.append({"who": row["contestant"], "tolerance": row["tolerance"],
                             "seconds": float(row["seconds"]), "objective": float(row["objective"])})
    return runs


def time_to(runs, target):
    times = [r["seconds"] for r in runs if r["gap"] <= target]
    return min(times) if times else None


def main():
    here = sys.argv[1]
    machine = open(os.path.join(here, "machine_parallel.txt")).read().strip().splitlines()
    cores = next((l.split(",")[-1].split()[0] for l in machine if l.startswith("cpu:")), "?")
    series = speedups(os.path.join(here, "parallel_benchmark.json"))
    plot(here, series, cores)

    md = ["# kelp's parallel mode", "",
          "Produced by `bench/peers/run_parallel.sh` (then `parallel_report.py`). Machine: " +
          "; ".join(machine) + ".", "",
          "## Speedup over `-n 1`", "",
          "| run | serial mode | " + " | ".join(f"-n {k}" for k in THREADS) + " |",
          "|---|---|" + "---|" * len(THREADS)]
    for key, label in LABELS.items():
        if key not in series:
            continue
        base = series[key][1][0]
        serial = series[key].get(0)
        cells = [f"{serial[0]:.2f} s" if serial else "—"]
        cells += [f"{series[key][k][0]:.2f} s ({base / series[key][k][0]:.1f}×)" if k in series[key]
                  else "—" for k in THREADS]
        md.append(f"| {label} | " + " | ".join(cells) + " |")
    two = series.get("BM_TwoClassLogistic", {})
    if two:
        md += ["", "Bytes of rows read per second by the two-class `-s 0` run (passes × 16 bytes an "
               "entry + 8 a row pointer, over the run's time; a Hessian product reads the rows twice in "
               "the serial mode, once in the parallel mode): " +
               ", ".join(f"{'serial' if k == 0 else f'-n {k}'}: {b / 1e9:.1f} GB/s"
                         for k, (_, b) in sorted(two.items()) if b) + "."]

    serial = logistic_runs(os.path.join(here, "results_large.csv"))
    parallel = logistic_runs(os.path.join(here, "results_parallel_large.csv"))
    if parallel:
        every = serial + parallel
        best = min(r["objective"] for r in every)
        for r in every:
            r["gap"] = (r["objective"] - best) / best
        by_who = {}
        for r in every:
            by_who.setdefault(r["who"], []).append(r)
        md += ["", "## Logistic loss on the large set against glmnet", "",
               f"f* = {best:.10g}, the smallest objective any run reached. glmnet's and serial kelp's runs "
               "are those of `results_large.csv` (same data); kelp's parallel runs are this report's.", "",
               "| contestant | " + " | ".join(f"time to gap ≤ {t:g}" for t in TARGETS) + " |",
               "|---|" + "---|" * len(TARGETS)]
        fast = next((w for w in by_who if w.startswith("kelp-n")), None)
        for who in sorted(by_who):
            cells = []
            for t in TARGETS:
                mine = time_to(by_who[who], t)
                cell = "—" if mine is None else f"{mine:.3g} s"
                if fast and who == "glmnet" and mine is not None:
                    ours = time_to(by_who[fast], t)
                    if ours is not None:
                        cell += f" ({fast} is {mine / ours:.1f}× faster)"
                cells.append(cell)
            name = {"kelp": "kelp -s 0, serial mode"}.get(who, who.replace("kelp-n", "kelp -s 0 -n "))
            md.append(f"| {name} | " + " | ".join(cells) + " |")
        md += ["", "| contestant | tolerance | time | objective | gap |", "|---|---|---|---|---|"]
        for r in sorted(every, key=lambda r: (r["who"], r["seconds"])):
            md.append(f"| {r['who']} | {r['tolerance']} | {r['seconds']:.3g} s | {r['objective']:.10g} | "
                      f"{r['gap']:.1e} |")
    md += ["", "![speedup](parallel_speedup.png)", ""]
    with open(os.path.join(here, "parallel_results.md"), "w") as f:
        f.write("\n".join(md))


if __name__ == "__main__":
    main()
