#!/usr/bin/env python3
"""whole_process_report.py FOLDER: the whole-process table and speedup chart.

Reads whole_process.csv and machine_whole_process.txt in FOLDER (written by
run_whole_process.sh) and writes whole_process_results.md and
whole_process_speedup.png (gnuplot). Speedup at k threads = the time at -n 1 /
the time at -n k; "vs serial" divides the serial mode's time instead.
"""
import csv
import os
import subprocess
import sys

NAMES = {
    ("kelp-train", "0"): "kelp-train -s 0 (logistic, trust region), two-class 10^6 x 10^5",
    ("kelp-train", "1"): "kelp-train -s 1 (squared hinge, dual), two-class 10^6 x 10^5",
    ("kelp-train", "2"): "kelp-train -s 2 (squared hinge, trust region), two-class 10^6 x 10^5",
    ("kelp-train", "3"): "kelp-train -s 3 (hinge, dual), two-class 10^6 x 10^5",
    ("kelp-train", "4"): "kelp-train -s 4 (Crammer-Singer), 5 classes, 10^5 x 10^5",
    ("kelp-predict", "0"): "kelp-predict, the -s 0 model, 10^5 test rows",
}


def main(folder):
    with open(os.path.join(folder, "whole_process.csv")) as f:
        rows = list(csv.DictReader(f))
    series = {}
    for row in rows:
        key = (row["program"], row["type"])
        series.setdefault(key, {})[row["threads"]] = (float(row["seconds"]), int(row["peak_mib"]))
    settings = []
    for row in rows:
        if row["threads"] not in settings:
            settings.append(row["threads"])
    counts = [s for s in settings if s != "serial"]
    with open(os.path.join(folder, "machine_whole_process.txt")) as f:
        machine = "; ".join(line.strip() for line in f if line.strip())

    lines = [
        "# Whole processes, serial mode and parallel mode",
        "",
        "Produced by `bench/peers/run_whole_process.sh` (then `whole_process_report.py`); raw "
        "figures in `whole_process.csv`. Each figure is the wall time of one kelp-train or "
        "kelp-predict process reading SVMlight text, at its default options (`-q`), best of 3 "
        "(one run when a run took 30 s or more); peak memory is the largest resident set of "
        "the runs. Speedup = time at `-n 1` / time at `-n k`.",
        "",
        f"Machine: {machine}.",
        "",
        "| run | serial | " + " | ".join(f"-n {c}" for c in counts) +
        f" | speedup at -n {counts[-1]} (vs -n 1, vs serial) | peak MiB serial / -n {counts[-1]} |",
        "|---|---|" + "---|" * len(counts) + "---|---|",
    ]
    for key, runs in series.items():
        cells = [f"{runs[s][0]:.2f} s" if s in runs else "—" for s in settings]
        top = counts[-1]
        speedup = f"{runs['1'][0] / runs[top][0]:.1f}x, {runs['serial'][0] / runs[top][0]:.1f}x"
        memory = f"{runs['serial'][1]} / {runs[top][1]}"
        lines.append(f"| {NAMES.get(key, ' '.join(key))} | " + " | ".join(cells) +
                     f" | {speedup} | {memory} |")
    with open(os.path.join(folder, "whole_process_results.md"), "w") as f:
        f.write("\n".join(lines) + "\n")

    data_path = os.path.join(folder, "whole_process_speedup.dat")
    with open(data_path, "w") as f:
        for index, (key, runs) in enumerate(series.items()):
            f.write(f'"{NAMES.get(key, " ".join(key))}"\n')
            for c in counts:
                f.write(f"{c} {runs['1'][0] / runs[c][0]:.4f}\n")
            f.write("\n\n")
    plot = f"""
set terminal pngcairo size 900,560
set output '{os.path.join(folder, "whole_process_speedup.png")}'
set title 'kelp whole processes: speedup over -n 1'
set xlabel 'threads (-n)'
set ylabel 'speedup'
set key left top
set grid
set xrange [1:{counts[-1]}]
set yrange [0:{counts[-1]}]
plot for [i=0:{len(series) - 1}] '{data_path}' index i using 1:2 with linespoints title columnheader(1), x title 'ideal' with lines dashtype 2
"""
    subprocess.run(["gnuplot"], input=plot, text=True, check=True)
    os.remove(data_path)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
