# /usr/bin/python3 svr_report.py BENCH_PEERS_DIR
#
# Turns svr_results_SIZE.csv and machine_svr_SIZE.txt (run_svr.sh) into
# svr_results.md and a chart of gap against time per dataset and objective
# (svr_DATASET_OBJECTIVE.png), each dataset from the largest run that has it,
# and the README's summary table (in svr_results.md, under "For the README").
#
# Reference optimum f* of a dataset and objective: the smallest objective any
# run of it reached (which one is written beside it). Gap and "time to gap" as
# in report.py: a contestant's fastest run, over its sweep, that ended within
# the gap.
import csv
import os
import sys

from l1_report import fastest_within, plot_gaps
from report import fmt_gap, fmt_time

TARGETS = [1e-2, 1e-4, 1e-6]
AIM = 0.5  # kelp on one thread against each peer, at every gap
# name, title, which rows (type set, p), the peer
OBJECTIVES = [
    ("l1svr", "L1-loss SVR, p = 0.1: ½‖w‖² + C Σ max(0, |t − w·x| − p)", ({11}, 0.1), "dlib"),
    ("l2svr", "L2-loss SVR, p = 0.1: ½‖w‖² + C Σ max(0, |t − w·x| − p)²", ({9, 10}, 0.1), None),
    ("ridge", "ridge regression (p = 0): ½‖w‖² + C Σ (t − w·x)²", ({9}, 0.0), "glmnet"),
]


def name_of(row):
    who, kind = row["contestant"], row["type"]
    zone = " -p 0" if float(row["p"]) == 0 else ""
    if who == "kelp":
        return f"kelp -s {kind}{zone}"
    if who.startswith("kelp-n"):
        return f"kelp -s {kind}{zone} -n {who[6:]}"
    return who


def load(path):
    with open(path) as f:
        return [dict(row, who=name_of(row), type=int(row["type"]), p=float(row["p"]),
                     seconds=float(row["seconds"]), objective=float(row["objective"]),
                     mse=float(row["test_mse"]), r2=float(row["test_r2"]))
                for row in csv.DictReader(f)]


summary = []  # (dataset, objective title, contestant, cells) for the README


def section(here, size, dataset, rows, md):
    for key, title, (types, zone), peer in OBJECTIVES:
        group = [r for r in rows if r["type"] in types and r["p"] == zone]
        if not group:
            continue
        best = min(group, key=lambda r: r["objective"])
        for r in group:
            r["gap"] = (r["objective"] - best["objective"]) / abs(best["objective"])
        by_who = {}
        for r in group:
            by_who.setdefault(r["who"], []).append(r)
        peer_runs = by_who.get(peer, []) if peer else []
        md.append(f"#### {title}")
        md.append("")
        md.append(f"C = 1; f* = {best['objective']:.10g} (`{best['who']}` at {best['tolerance']}). "
                  "Each cell: the fastest run within the gap, its time"
                  + (f" (one thread: kelp's time ÷ {peer}'s, aim ≤ {AIM:g}; -n: the speedup over "
                     "kelp's one-thread time)" if peer else " (-n: the speedup over one thread)")
                  + ", and its test mean squared error.")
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
                if " -n " in who:
                    alone = fastest_within(by_who.get(who.split(" -n ")[0], []), t)
                    if alone:
                        cell += f" (×{alone['seconds'] / run['seconds']:.1f})"
                elif who.startswith("kelp") and peer_runs:
                    other = fastest_within(peer_runs, t)
                    if other:
                        ratio = run["seconds"] / other["seconds"]
                        cell += f" (**{ratio:.2f}**: {'met' if ratio <= AIM else 'missed'})"
                    else:
                        cell += f" ({peer} never got there)"
                cells.append(cell + f", MSE {run['mse']:.4g}")
            md.append(f"| {who} | " + " | ".join(cells) + " |")
            summary.append((dataset, key, who, cells))
        md.append("")
        tight = {who: min(runs, key=lambda r: r["objective"]) for who, runs in by_who.items()}
        md.append("Tightest runs: " + "; ".join(
            f"{who} at {r['tolerance']} ends at gap {fmt_gap(r['gap'])} (test MSE {r['mse']:.4g}, "
            f"r² {r['r2']:.4f})" for who, r in tight.items()) + ".")
        md.append("")
        md.append("<details><summary>every run</summary>")
        md.append("")
        md.append("| contestant | tolerance | time | objective | gap | test MSE | test r² |")
        md.append("|---|---|---|---|---|---|---|")
        for r in sorted(group, key=lambda r: (r["who"], -r["gap"], r["seconds"])):
            md.append(f"| {r['who']} | {r['tolerance']} | {fmt_time(r['seconds'])} | {r['objective']:.10g} | "
                      f"{fmt_gap(r['gap'])} | {r['mse']:.4g} | {r['r2']:.4f} |")
        md.append("")
        md.append("</details>")
        md.append("")
        png = f"svr_{dataset}_{key}.png"
        plot_gaps(here, png, f"{title.split(':')[0]}, C = 1, dataset {dataset} ({size} run): relative "
                  "objective gap against training time", by_who)
        md.append(f"![gap against time, {dataset}, {key}]({png})")
        md.append("")


def main():
    here = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    runs = {size: load(os.path.join(here, f"svr_results_{size}.csv"))
            for size in ("large", "small") if os.path.exists(os.path.join(here, f"svr_results_{size}.csv"))}
    md = ["# The regression types against dlib and glmnet", "",
          "Made by `bench/peers/run_svr.sh small|large` (svr_report.py): each dataset from the largest run",
          "that has it. Every weight vector is scored by one formula on kelp's scale (peer_data.h); times",
          "are the best of the repeats, training only. The aim: kelp on one thread at most 0.5× each",
          "peer's time at each gap.", ""]
    done = set()
    for size, rows in runs.items():
        machine = os.path.join(here, f"machine_svr_{size}.txt")
        for dataset in dict.fromkeys(r["dataset"] for r in rows):
            if dataset in done:
                continue
            done.add(dataset)
            md.append(f"## {dataset} ({size} run)")
            md.append("")
            if os.path.exists(machine):
                md.append("Machine: " + "; ".join(open(machine).read().strip().splitlines()) + ".")
                md.append("")
            section(here, size, dataset, [r for r in rows if r["dataset"] == dataset], md)
    md.append("## For the README")
    md.append("")
    md.append("| dataset | objective | contestant | " + " | ".join(f"gap ≤ {t:g}" for t in TARGETS) + " |")
    md.append("|---" * (len(TARGETS) + 3) + "|")
    for dataset, key, who, cells in summary:
        md.append(f"| {dataset} | {key} | {who} | " + " | ".join(c.split(', MSE')[0] for c in cells) + " |")
    md.append("")
    with open(os.path.join(here, "svr_results.md"), "w") as f:
        f.write("\n".join(md))


if __name__ == "__main__":
    main()
