# /usr/bin/python3 bench/calibration.py BUILD_DIR [OUT_DIR]
#
# How well the probabilities of a calibrated SVM (-b 1 at training, Platt's
# sigmoid on 5-fold out-of-fold decision values) match those of logistic
# regression on data/names.svm: train on the first 80% of the rows (the rows
# are shuffled once in the file, so any block is a fair sample), predict the
# other 20% with kelp-predict -b 1, and report the test log-loss of each type
# and a reliability diagram (predicted against observed frequency of label 1,
# ten bins of equal width) as calibration_reliability.png (gnuplot).
# Plain python3: the tools do the work, this only counts.
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "names.svm")
RUNS = [  # training options, legend
    ("-s 0", "logistic regression (-s 0)"),
    ("-s 2 -b 1", "L2-loss SVM, primal, calibrated (-s 2 -b 1)"),
    ("-s 1 -b 1", "L2-loss SVM, dual, calibrated (-s 1 -b 1)"),
    ("-s 3 -b 1", "L1-loss SVM, dual, calibrated (-s 3 -b 1)"),
    ("-s 0 -c 4", "logistic regression, C = 4"),
    ("-s 2 -c 4 -b 1", "L2-loss SVM, primal, C = 4, calibrated"),
]
PLOTTED = 2  # the first two runs go into the diagram
BINS = 10


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def predictions(build, work, options, train, test):
    model = os.path.join(work, "m.model")
    out = os.path.join(work, "p.out")
    run(os.path.join(build, "tools", "kelp-train"), "-q", *options.split(), train, model)
    run(os.path.join(build, "tools", "kelp-predict"), "-b", "1", test, model, out)
    with open(out) as f:
        header = f.readline().split()[1:]
        rows = [line.split() for line in f]
    first = header.index("1")  # the column of label 1's probability
    return [float(r[1 + first]) for r in rows]


def log_loss(p_one, truth):
    total = 0.0
    for p, y in zip(p_one, truth):
        p = p if y == 1 else 1 - p
        total -= math.log(max(p, 1e-15))
    return total / len(truth)


def reliability(p_one, truth):
    bins = [[0, 0, 0.0] for _ in range(BINS)]  # count, label-1 count, sum of p
    for p, y in zip(p_one, truth):
        b = bins[min(int(p * BINS), BINS - 1)]
        b[0] += 1
        b[1] += y == 1
        b[2] += p
    return [(s / n, k / n, n) for n, k, s in bins if n > 0]


def main():
    build = os.path.abspath(sys.argv[1])
    out_dir = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else HERE
    with open(DATA) as f:
        lines = f.readlines()
    cut = len(lines) * 8 // 10
    truth = [int(line.split()[0]) for line in lines[cut:]]
    with tempfile.TemporaryDirectory() as work:
        train = os.path.join(work, "train.svm")
        test = os.path.join(work, "test.svm")
        with open(train, "w") as f:
            f.writelines(lines[:cut])
        with open(test, "w") as f:
            f.writelines(lines[cut:])
        results = [(options, legend, predictions(build, work, options, train, test))
                   for options, legend in RUNS]

        reference = log_loss(results[0][2], truth)
        print(f"train rows 1-{cut}, test rows {cut + 1}-{len(lines)} of {DATA}")
        print("| training options | test log-loss | against -s 0 | test accuracy |")
        print("|---|---|---|---|")
        for options, _, p in results:
            loss = log_loss(p, truth)
            accuracy = sum((q > 0.5) == (y == 1) for q, y in zip(p, truth)) / len(truth)
            print(f"| `{options}` | {loss:.4f} | {100 * (loss / reference - 1):+.1f}% | "
                  f"{100 * accuracy:.2f}% |")
        print()
        print("reliability (mean predicted P(label 1), observed frequency, rows) per bin:")
        for options, _, p in results[:PLOTTED]:
            print(f"  {options}: " + ", ".join(f"({a:.3f}, {b:.3f}, {n})"
                                               for a, b, n in reliability(p, truth)))

        series = []
        for k, (options, legend, p) in enumerate(results[:PLOTTED]):
            name = os.path.join(work, f"series{k}.dat")
            with open(name, "w") as f:
                for a, b, n in reliability(p, truth):
                    f.write(f"{a} {b} {n}\n")
            series.append(f"'{name}' using 1:2 with linespoints lw 2 pt 7 title '{legend}'")
        png = os.path.join(out_dir, "calibration_reliability.png")
        script = f"""set terminal pngcairo size 760,640 font ',11'
set output '{png}'
set title 'Reliability on the test 20% of data/names.svm (ten bins)'
set xlabel 'predicted probability of label 1 (mean over the bin)'
set ylabel 'observed frequency of label 1'
set xrange [0:1]
set yrange [0:1]
set size square
set key bottom right
set grid
plot x with lines dt 2 lc rgb 'gray' title 'perfectly calibrated', {', '.join(series)}
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
        print(f"wrote {png}")


if __name__ == "__main__":
    main()
