# /usr/bin/python3 l1_report.py BENCH_PEERS_DIR
#
# Turns l1_results_SIZE.csv, l1_path_SIZE.csv and machine_l1_SIZE.txt
# (run_l1.sh) into l1_results.md, a chart of gap against time per dataset
# (l1_DATASET_gap.png) and the non-zeros of the path against C for names
# (l1_names_nonzeros.png), each from the largest run that has the dataset
# (gnuplot, as report.py), and the tables of the README's L1 subsection,
# between its two markers.
#
# Reference optimum f* of a dataset: the smallest L1-logistic objective any
# run reached (the tightest runs of kelp and glmnet are among them; which one
# is written beside it). Gap and "time to gap" as in report.py: a
# contestant's fastest run, over its sweep, that ended within the gap.
import csv
import os
import re
import subprocess
import sys

from report import GAP_FLOOR, fmt_gap, fmt_time, time_to

TARGETS = [1e-2, 1e-4, 1e-6]
# kelp's time over glmnet's that kelp aims for at every gap
AIMS = {"kelp -s 7": 0.5, "kelp -s 7 -n": 0.1}
PATH_AIM = 0.5


def name_of(contestant, kind):
    if contestant == "kelp":
        return f"kelp -s {kind}"
    if contestant.startswith("kelp-n"):
        return f"kelp -s {kind} -n {contestant[6:]}"
    return contestant


def load(path):
    with open(path) as f:
        return [dict(row, who=name_of(row["contestant"], row["type"]), type=int(row["type"]),
                     seconds=float(row["seconds"]), objective=float(row["objective"]),
                     accuracy=float(row["test_accuracy"]), nonzeros=int(row["nonzeros"]))
                for row in csv.DictReader(f)]


def number(text):  # glmnet_path.R's NA: a cost some fold did not reach
    return None if text == "NA" else float(text)


def load_path(path):
    with open(path) as f:
        return [dict(row, cost=float(row["cost"]), seconds=float(row["seconds"]),
                     accuracy=number(row["cv_accuracy"]), nonzeros=number(row["nonzeros"]))
                for row in csv.DictReader(f)]


def aim_of(who):
    return AIMS["kelp -s 7 -n"] if " -n " in who else AIMS.get(who)


def fastest_within(runs, target):
    within = [r for r in runs if r["gap"] <= target]
    return min(within, key=lambda r: r["seconds"]) if within else None


def gnuplot(here, script):
    subprocess.run(["gnuplot"], input=script, text=True, cwd=here, check=True)


def plot_gaps(here, png, title, by_who):
    lines, blocks = [], []
    for who, runs in by_who.items():
        points = sorted(runs, key=lambda r: r["seconds"])
        blocks.append("\n".join(f"{r['seconds']:.6g} {max(r['gap'], GAP_FLOOR):.6g}" for r in points) + "\ne")
        style = "linespoints lw 2 pt 7" if who.startswith("kelp") else "linespoints lw 2 dt 2 pt 5"
        lines.append(f"'-' using 1:2 with {style} title '{who}'")
    gnuplot(here, f"""set terminal pngcairo size 900,600 font ',11'
set output '{png}'
set title "{title}"
set logscale xy
set format y '10^{{%L}}'
set xlabel 'training time (s), best of repeats'
set ylabel '(f - f*) / f*'
set grid
set key top right
plot {', '.join(lines)}
""" + "\n".join(blocks) + "\n")


def plot_nonzeros(here, png, title, by_who, features):
    lines, blocks = [], []
    for who, runs in by_who.items():
        blocks.append("\n".join(f"{r['cost']:.6g} {max(r['nonzeros'], 0.5):.6g}" for r in runs
                                 if r["nonzeros"] is not None) + "\ne")
        style = "linespoints lw 2 pt 7" if who.startswith("kelp") else "linespoints lw 2 dt 2 pt 5"
        lines.append(f"'-' using 1:2 with {style} title '{who}'")
    gnuplot(here, f"""set terminal pngcairo size 900,600 font ',11'
set output '{png}'
set title "{title}"
set logscale xy
set xlabel 'C'
set ylabel 'non-zero weights (mean over the 5 fold models; 0 drawn at 0.5)'
set grid
set key bottom right
set arrow from graph 0, first {features} to graph 1, first {features} nohead dt 3
set label 'all {features} weights' at graph 0.02, first {features} offset 0, -0.8
plot {', '.join(lines)}
""" + "\n".join(blocks) + "\n")


summary_cost = []  # (dataset, contestant, cells) of the largest run, for the README
summary_path = []  # (dataset, contestant, seconds, ratio, best C, its accuracy, note)


def one_cost(here, size, dataset, group, md, summarise):
    lasso = [r for r in group if r["type"] == 7]
    best = min(lasso, key=lambda r: r["objective"])
    for r in lasso:
        r["gap"] = (r["objective"] - best["objective"]) / abs(best["objective"])
    by_who = {}
    for r in lasso:
        by_who.setdefault(r["who"], []).append(r)
    glmnet = by_who.get("glmnet", [])
    md.append(f"#### One cost, C = 1: f* = {best['objective']:.10g} (`{best['who']}` at {best['tolerance']})")
    md.append("")
    md.append("Each cell: the fastest run within the gap, its time (kelp's time ÷ glmnet's, and the "
              f"aim), non-zero weights (of {dims.get(dataset, '?')}), test accuracy.")
    md.append("")
    md.append("| contestant | " + " | ".join(f"gap ≤ {t:g}" for t in TARGETS) + " |")
    md.append("|---" * (len(TARGETS) + 1) + "|")
    for who, runs in by_who.items():
        cells = []
        for t in TARGETS:
            run = fastest_within(runs, t)
            if run is None:
                cells.append("—")
                continue
            cell = fmt_time(run["seconds"])
            peer = time_to(glmnet, t)
            aim = aim_of(who)
            if aim is not None and peer:
                ratio = run["seconds"] / peer
                cell += f" (**{ratio:.2f}**, aim ≤ {aim:g}: {'met' if ratio <= aim else 'missed'})"
            cells.append(cell + f", {run['nonzeros']} nz, {run['accuracy']:.2f}%")
        md.append(f"| {who} | " + " | ".join(cells) + " |")
        if summarise:
            summary_cost.append((dataset, who, cells))
    md.append("")
    tight = {who: min(runs, key=lambda r: r["objective"]) for who, runs in by_who.items()}
    md.append("Tightest runs: " + "; ".join(
        f"{who} at {r['tolerance']} ends at gap {fmt_gap(r['gap'])} ({r['nonzeros']} nz)" for who, r in tight.items())
        + ".")
    md.append("")
    md.append("<details><summary>every run</summary>")
    md.append("")
    md.append("| contestant | tolerance | time | objective | gap | non-zeros | test accuracy |")
    md.append("|---|---|---|---|---|---|---|")
    for r in sorted(lasso, key=lambda r: (r["who"], -r["gap"], r["seconds"])):
        md.append(f"| {r['who']} | {r['tolerance']} | {fmt_time(r['seconds'])} | {r['objective']:.10g} | "
                  f"{fmt_gap(r['gap'])} | {r['nonzeros']} | {r['accuracy']:.2f}% |")
    md.append("")
    md.append("</details>")
    md.append("")
    if summarise:  # one chart a dataset, from its largest run
        png = f"l1_{dataset}_gap.png"
        plot_gaps(here, png, f"L1 logistic regression (-s 7), C = 1, dataset {dataset} ({size} run): relative "
                  "objective gap against training time", by_who)
        md.append(f"![gap against time, {dataset}]({png})")
        md.append("")
    squared = [r for r in group if r["type"] == 8]
    if squared:
        own = min(r["objective"] for r in squared)
        md.append(f"#### `-s 8` (L1-regularised squared hinge), C = 1, kelp only: f* = {own:.10g} (its own best)")
        md.append("")
        md.append("| -e | time | objective | gap to its own best | non-zeros | test accuracy |")
        md.append("|---|---|---|---|---|---|")
        for r in squared:
            md.append(f"| {r['tolerance']} | {fmt_time(r['seconds'])} | {r['objective']:.10g} | "
                      f"{fmt_gap((r['objective'] - own) / abs(own))} | {r['nonzeros']} | {r['accuracy']:.2f}% |")
        md.append("")


def path_section(here, size, dataset, runs, md, summarise):
    by_who = {}
    for r in runs:
        by_who.setdefault(r["contestant"], []).append(r)
    kelp = by_who.get("kelp-path", [])
    md.append(f"#### The path: {len(kelp) or len(runs)} costs from C0 = {runs[0]['cost']:.6g}, factor 2, 5 folds")
    md.append("")
    md.append("| contestant | tolerance | whole path (s) | kelp ÷ it | best C | its CV accuracy |")
    md.append("|---|---|---|---|---|---|")
    ours = kelp[0]["seconds"] if kelp else None
    for who, rs in by_who.items():
        reached = [r for r in rs if r["accuracy"] is not None]
        missing = len(rs) - len(reached)
        top = max(reached, key=lambda r: r["accuracy"])  # first maximum: the smaller C
        ratio = ""
        if ours and missing and not who.startswith("kelp"):
            ratio = f"{ours / rs[0]['seconds']:.2f} (not comparable: a shorter path)"
        elif ours and not who.startswith("kelp"):
            value = ours / rs[0]["seconds"]
            ratio = f"**{value:.2f}**" + (f" (aim ≤ {PATH_AIM:g}: {'met' if value <= PATH_AIM else 'missed'})"
                                           if who == "glmnet-path" else "")
        note = f" ({missing} highest costs not reached: glmnet did not converge)" if missing else ""
        md.append(f"| {who} | {rs[0]['tolerance']} | {fmt_time(rs[0]['seconds'])}{note} | {ratio} | "
                  f"{top['cost']:.6g} | {top['accuracy']:.2f}% |")
        if summarise:
            summary_path.append((dataset, who, f"{fmt_time(rs[0]['seconds'])}{note}", ratio,
                                 f"{top['cost']:.4g}", f"{top['accuracy']:.2f}%", top["nonzeros"]))
    md.append("")
    names = list(by_who)
    md.append("| C | " + " | ".join(f"{w}: CV accuracy, non-zeros" for w in names) + " |")
    md.append("|---" * (len(names) + 1) + "|")
    for k, r in enumerate(by_who[names[0]]):
        cells = []
        for w in names:
            rs = by_who[w]
            reached = k < len(rs) and rs[k]["accuracy"] is not None
            cells.append(f"{rs[k]['accuracy']:.2f}%, {rs[k]['nonzeros']:g}" if reached else "not reached")
        md.append(f"| {r['cost']:.6g} | " + " | ".join(cells) + " |")
    md.append("")
    if dataset == "names" and summarise:
        png = "l1_names_nonzeros.png"
        plot_nonzeros(here, png, "names, L1 logistic regression: non-zero weights against C on the path",
                      {w: rs for w, rs in by_who.items() if w != "cv.glmnet"}, dims.get(dataset, 0))
        md.append(f"![non-zeros against C, names]({png})")
        md.append("")


dims = {}


def main():
    here = sys.argv[1]
    md = ["# kelp's L1 types against glmnet", "",
          "Produced by `bench/peers/run_l1.sh SIZE` (then `l1_report.py`); raw figures in `l1_results_SIZE.csv` "
          "and `l1_path_SIZE.csv`. The problem: min ‖w‖₁ + C Σᵢ log(1 + exp(−yᵢ w·xᵢ)), the bias a column of "
          "value 1 whose weight is penalised like the others. glmnet solves the same objective divided by C·N: "
          "alpha = 1, lambda = 1/(C·N), intercept = FALSE, standardize = FALSE, the bias column explicit, "
          "fdev = 0 (`glmnet_driver.R`, `glmnet_path.R`). Every returned weight vector is scored by one "
          "objective formula (`peer_data.h`) on kelp's scale. f* is the lowest objective any run reached; "
          "gap = (f − f*) / f*; “time to gap g” is a contestant's fastest run over its tolerance sweep "
          "that ended within g of f*. Times: training only (no file reading, no conversion), best of the "
          "repeats. Non-zeros count the bias weight. The path: each fold trains on the other four; kelp's is "
          "the core's cost search (`peers_path`, what `kelp-train -C` runs), glmnet's one lasso path per fold "
          "(warm-started down the lambdas) plus the prediction of the fold, and `cv.glmnet` as one call.", ""]
    sizes = [s for s in ("large", "small") if os.path.exists(os.path.join(here, f"l1_results_{s}.csv"))]
    summarised = set()
    for size in sizes:
        runs = load(os.path.join(here, f"l1_results_{size}.csv"))
        path_file = os.path.join(here, f"l1_path_{size}.csv")
        paths = load_path(path_file) if os.path.exists(path_file) else []
        md.append(f"## {size} run")
        md.append("")
        machine = os.path.join(here, f"machine_l1_{size}.txt")
        if os.path.exists(machine):
            for line in open(machine):
                found = re.match(r"(\S+): C0 = (\S+), (\d+) weights", line)
                if found:
                    dims[found.group(1)] = int(found.group(3))
            md.append("Machine and run: " + "; ".join(open(machine).read().strip().splitlines()) +
                      " (load: 1-, 5-, 15-minute).")
            md.append("")
        for dataset in dict.fromkeys(r["dataset"] for r in runs):
            group = [r for r in runs if r["dataset"] == dataset]
            md.append(f"### Dataset `{dataset}`")
            md.append("")
            # The README shows the largest run's generated set and names from the largest run that has it.
            summarise = dataset not in summarised and (dataset == "names" or size == sizes[0])
            summarised.add(dataset)
            one_cost(here, size, dataset, group, md, summarise)
            mine = [r for r in paths if r["dataset"] == dataset]
            if mine:
                path_section(here, size, dataset, mine, md, summarise)
    with open(os.path.join(here, "l1_results.md"), "w") as f:
        f.write("\n".join(md) + "\n")
    readme_summary(here, sizes[0])


# The README's L1 tables, between its two markers, from the largest run here.
BEGIN, END = "<!-- run_l1.sh tables: begin -->", "<!-- run_l1.sh tables: end -->"


def readme_summary(here, size):
    out = [BEGIN, "", "One cost, C = 1: each contestant's fastest run within the gap, in "
           "brackets kelp's time ÷ glmnet's (the aim: ≤ 0.5 on one thread, ≤ 0.1 on every core), then "
           "the non-zero weights and the test accuracy of that run:", "",
           "| dataset | contestant | " + " | ".join(f"gap ≤ {t:g}" for t in TARGETS) + " |",
           "|---" * (len(TARGETS) + 2) + "|"]
    for dataset, who, cells in summary_cost:
        short = [c.replace(" (**", " (").replace("**,", ",").replace(", aim ≤ 0.5: ", ", ")
                 .replace(", aim ≤ 0.1: ", ", ") for c in cells]
        out.append(f"| `{dataset}` | {who} | " + " | ".join(short) + " |")
    if summary_path:
        out += ["", "The path, 20 costs C0 … 2¹⁹ C0 on 5 given folds, one thread: the whole search's time, kelp's "
                "time ÷ the peer's (aim ≤ 0.5 against glmnet's path), the best cost and its cross-validation "
                "accuracy (non-zero weights: kelp and cv.glmnet of the whole-set model at that cost, glmnet-path the mean of its fold models):", "",
                "| dataset | contestant | whole path | kelp ÷ it | best C | CV accuracy (non-zeros) |",
                "|---|---|---|---|---|---|"]
        for dataset, who, seconds, ratio, cost, accuracy, nonzeros in summary_path:
            out.append(f"| `{dataset}` | {who} | {seconds} | {ratio.replace('**', '')} | {cost} | "
                       f"{accuracy} ({nonzeros:g}) |")
    out += ["", END]
    readme = os.path.join(here, "..", "..", "README.md")
    text = open(readme).read()
    if BEGIN in text and END in text:
        head, rest = text.split(BEGIN, 1)
        text = head + "\n".join(out) + rest.split(END, 1)[1]
        with open(readme, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
