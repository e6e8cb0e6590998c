# /usr/bin/python3 report.py BENCH_PEERS_DIR
#
# Turns results_SIZE.csv, octave_SIZE.csv and machine_SIZE.txt (run.sh) into
# results.md and one chart per loss and size (peers_SIZE_LOSS.png, gnuplot).
#
# Reference optimum f* of a loss on a dataset: the smallest objective any run
# reached (kelp's tightest runs are among them). Relative gap (f - f*) / f*.
# "Time to gap g" of a contestant: its fastest run, over the tolerance sweep,
# whose gap is at most g (the lower envelope of its time-vs-gap curve).
import csv
import glob
import os
import subprocess
import sys

LOSSES = [  # name, solver types, title
    ("logistic", {0}, "logistic loss (type 0)"),
    ("squared_hinge", {1, 2}, "squared hinge loss (types 1, 2)"),
    ("hinge", {3}, "hinge loss (type 3)"),
    ("crammer_singer", {4}, "Crammer-Singer multi-class loss (type 4)"),
]
TARGETS = [1e-2, 1e-3, 1e-4, 1e-6]
GAP_FLOOR = 1e-10  # gaps below it (the reference itself) are drawn at it


def contestant_name(who, kind):
    if who == "kelp":
        return f"kelp -s {kind}"
    if who == "dlib":
        return {1: "dlib dcd, squared hinge", 3: "dlib dcd", 4: "dlib multiclass (cutting planes)"}.get(kind, "dlib")
    if who == "scipy":
        return "scipy L-BFGS"
    return who


def fmt_time(t):
    return "—" if t is None else (f"{t:.3f} s" if t < 10 else f"{t:.1f} s")


def fmt_gap(g):
    return f"{g:.1e}" if g >= GAP_FLOOR else f"< {GAP_FLOOR:.0e}"


def load(path):
    runs = []
    with open(path) as f:
        for row in csv.DictReader(f):
            runs.append({
                "set": row["dataset"], "who": contestant_name(row["contestant"], int(row["type"])),
                "kelp": row["contestant"] == "kelp", "type": int(row["type"]),
                "tol": row["tolerance"], "seconds": float(row["seconds"]),
                "objective": float(row["objective"]), "accuracy": float(row["test_accuracy"]),
            })
    return runs


def time_to(runs, target):
    times = [r["seconds"] for r in runs if r["gap"] <= target]
    return min(times) if times else None


def plot(here, size, loss, title, by_who, nonzeros_note):
    png = f"peers_{size}_{loss}.png"
    lines, blocks = [], []
    for k, (who, runs) in enumerate(sorted(by_who.items())):
        points = sorted(runs, key=lambda r: r["seconds"])
        blocks.append("\n".join(f"{r['seconds']:.6g} {max(r['gap'], GAP_FLOOR):.6g}" for r in points) + "\ne")
        style = "linespoints lw 2 pt 7" if points[0]["kelp"] else "linespoints lw 2 dt 2 pt 5"
        lines.append(f"'-' using 1:2 with {style} title '{who}'")
    script = f"""set terminal pngcairo size 900,600 font ',11'
set output '{png}'
set title "{title}: relative objective gap against training time\\n{nonzeros_note}"
set logscale xy
set format y '10^{{%L}}'
set xlabel 'training time (s), best of repeats'
set ylabel '(f - f*) / f*'
set grid
set key top right
plot {', '.join(lines)}
""" + "\n".join(blocks) + "\n"
    subprocess.run(["gnuplot"], input=script, text=True, cwd=here, check=True)
    return png


def octave_section(path):
    v = {}
    with open(path) as f:
        for line in f:
            key, value = line.strip().split(",")
            v[key] = float(value)
    out = []
    solve = v["bare_default"]
    import_a = v["train_default"] - v["bare_default"]
    import_b = v["train_one_pass"] - v["bare_one_pass"]
    import_col = v["train_col_default"] - v["bare_default"]
    mb = v["matrix_bytes"] / 2**20
    out.append("| measure | seconds | share of the bare solve |")
    out.append("|---|---|---|")
    out.append(f"| bare solve, `peers_ours -s 3`, defaults (C 1, eps 0.01) | {solve:.3f} | 100% |")
    out.append(f"| Octave `train(y, X, '-s 3')` | {v['train_default']:.3f} | {100 * v['train_default'] / solve:.0f}% |")
    out.append(f"| import, estimate A: train − bare solve | {import_a:.3f} | **{100 * import_a / solve:.0f}%** |")
    out.append(f"| bare solve stopped after one pass (`-e 1e10`) | {v['bare_one_pass']:.3f} | "
               f"{100 * v['bare_one_pass'] / solve:.0f}% |")
    out.append(f"| Octave train, `-e 1e10` | {v['train_one_pass']:.3f} | {100 * v['train_one_pass'] / solve:.0f}% |")
    out.append(f"| import, estimate B: train − bare solve, both one pass | {import_b:.3f} | "
               f"**{100 * import_b / solve:.0f}%** |")
    out.append(f"| Octave train, instances as columns (`'col'`, no transpose) | {v['train_col_default']:.3f} | "
               f"{100 * v['train_col_default'] / solve:.0f}% |")
    out.append(f"| import without the transpose: col train − bare solve | {import_col:.3f} | "
               f"{100 * import_col / solve:.0f}% |")
    out.append("")
    out.append("| memory (Octave process, VmHWM / VmRSS) | MiB | × the sparse matrix |")
    out.append("|---|---|---|")
    out.append(f"| sparse matrix X handed to train ({int(v['nonzeros'])} non-zeros, {int(v['rows'])} rows) | "
               f"{mb:.0f} | 1.00 |")
    for key, what in [("train_default", "train, rows as instances"), ("train_col_default", "train, 'col'")]:
        before = v[key + "_rss_before_kb"] / 1024
        peak = v[key + "_peak_kb"] / 1024
        out.append(f"| {what}: resident before → peak during the call | {before:.0f} → {peak:.0f} "
                   f"(+{peak - before:.0f}) | +{(peak - before) / mb:.2f} |")
    return out


def main():
    here = sys.argv[1]
    md = ["# kelp against peers", "",
          "Produced by `bench/peers/run.sh SIZE` (then `report.py`); raw figures in `results_SIZE.csv` and "
          "`octave_SIZE.csv`. Every objective is computed by the same code (`peer_data.h`) from the weights each "
          "contestant returned, on kelp's scale (C = 1, bias column of value 1, its weight regularised). Times are "
          "training only (no file reading or data conversion), best of 3 unless a run exceeded 30 s. "
          "The reference f* is the smallest objective any run reached; gap = (f − f*) / f*. "
          "“Time to gap g” is a contestant's fastest run, over its tolerance sweep, that ended within g of f*; "
          "“kelp ÷ peer” divides kelp's time to a gap by the peer's (below 1: kelp is faster). "
          "The mapping of each peer onto kelp's problem is written at the top of its driver.", ""]
    sizes = [s for s in ("large", "small") if os.path.exists(os.path.join(here, f"results_{s}.csv"))]
    for size in sizes:
        runs = load(os.path.join(here, f"results_{size}.csv"))
        md.append(f"## {size} run")
        md.append("")
        machine = os.path.join(here, f"machine_{size}.txt")
        if os.path.exists(machine):
            md.append("Machine: " + "; ".join(open(machine).read().strip().splitlines()) + " (1-, 5-, 15-minute load).")
            md.append("")
        for dataset in dict.fromkeys(r["set"] for r in runs):
            md.append(f"### Dataset `{dataset}`")
            md.append("")
            for loss, kinds, title in LOSSES:
                group = [r for r in runs if r["set"] == dataset and r["type"] in kinds]
                if not group:
                    continue
                best = min(r["objective"] for r in group)
                for r in group:
                    r["gap"] = (r["objective"] - best) / abs(best)
                by_who = {}
                for r in group:
                    by_who.setdefault(r["who"], []).append(r)
                kelp = [r for r in group if r["kelp"]]
                md.append(f"#### {title}, f* = {best:.10g}")
                md.append("")
                head = "| contestant | " + " | ".join(f"time to gap ≤ {t:g}" for t in TARGETS) + " |"
                md.append(head)
                md.append("|---" * (len(TARGETS) + 1) + "|")
                for who, rs in by_who.items():
                    cells = []
                    for t in TARGETS:
                        mine = time_to(rs, t)
                        cell = fmt_time(mine)
                        ours = time_to(kelp, t)
                        if not rs[0]["kelp"] and mine is not None and ours is not None:
                            cell += f" (kelp ÷ peer {ours / mine:.2f})"
                        cells.append(cell)
                    md.append(f"| {who} | " + " | ".join(cells) + " |")
                md.append("")
                # tightest run of each peer against kelp's tightest: the same optimum?
                kelp_tight = min(kelp, key=lambda r: r["objective"]) if kelp else None
                notes = []
                for who, rs in by_who.items():
                    if rs[0]["kelp"] or kelp_tight is None:
                        continue
                    tight = min(rs, key=lambda r: r["objective"])
                    diff = (tight["objective"] - kelp_tight["objective"]) / abs(kelp_tight["objective"])
                    notes.append(f"{who} at its tightest tolerance ({tight['tol']}) ends {diff:+.1e} "
                                 f"relative to kelp's best objective")
                if notes:
                    md.append("Same optimum: " + "; ".join(notes) + ".")
                    md.append("")
                md.append("<details><summary>every run</summary>")
                md.append("")
                md.append("| contestant | tolerance | time | objective | gap | test accuracy | "
                          "kelp at ≤ this gap | kelp ÷ peer |")
                md.append("|---|---|---|---|---|---|---|---|")
                for r in sorted(group, key=lambda r: (r["who"], -r["gap"], r["seconds"])):
                    ours = None if r["kelp"] else time_to(kelp, max(r["gap"], 0.0))
                    ratio = f"{ours / r['seconds']:.2f}" if ours is not None and r["seconds"] > 0 else ""
                    md.append(f"| {r['who']} | {r['tol']} | {fmt_time(r['seconds'])} | {r['objective']:.10g} | "
                              f"{fmt_gap(r['gap'])} | {r['accuracy']:.2f}% | {fmt_time(ours) if ours else ''} | "
                              f"{ratio} |")
                md.append("")
                md.append("</details>")
                md.append("")
                if dataset == size or dataset == size + "5":
                    note = f"dataset {dataset}"
                    png = plot(here, size, loss, title, by_who, note)
                    md.append(f"![{title}]({png})")
                    md.append("")
        octave = os.path.join(here, f"octave_{size}.csv")
        if os.path.exists(octave):
            md.append(f"### Octave `train` against the bare solve (`{size}` set, type 3, default C and eps)")
            md.append("")
            md.append("Method: the same training file is trained by `train.mex` inside Octave and by the C++ "
                      "driver (`peers_ours`, the core's `train_classifier` on rows already built). The difference "
                      "is train's import (the transpose through Octave, building the rows with the bias entry, "
                      "copying the labels) plus the model struct; estimate B makes the solve a single pass "
                      "(`-e 1e10` stops after the first pass) so the solver's share is small and known. Memory: "
                      "VmHWM of the Octave process, reset (`/proc/self/clear_refs`) just before the call.")
            md.append("")
            md.extend(octave_section(octave))
            md.append("")
    with open(os.path.join(here, "results.md"), "w") as f:
        f.write("\n".join(md) + "\n")


if __name__ == "__main__":
    main()
