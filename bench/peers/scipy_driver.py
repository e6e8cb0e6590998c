# /usr/bin/python3 scipy_driver.py TRAIN.bin TYPE C REPEATS OUTDIR EPS...
#
# A scipy L-BFGS baseline for kelp's types 0 (logistic) and 2 (squared hinge).
# It minimises our objective on our scale,
#     f(w) = ||w||^2/2 + C sum_i loss(y_i w.x_i),
# with our bias column (value 1) appended, by scipy.optimize.fmin_l_bfgs_b
# from w = 0 with its own tests disabled (factr = pgtol = 0), and is stopped
# by kelp's rule for these types:
#     ||grad f(w)|| <= eps * min(pos, neg) / N * ||grad f(0)||,
# tested at every point L-BFGS evaluates. The gradient's X^T products use
# scipy's sparse kernels. Labels: the file's first label is +1.
# Prints one line a run: scipy,TYPE,EPS,SECONDS,WEIGHT_FILE (best of REPEATS,
# the minimisation only).
import sys
import time

import numpy as np
import scipy.optimize
import scipy.sparse
import scipy.special


def read(path):
    with open(path, "rb") as f:
        assert f.read(8) == b"KELPCSR1"
        rows, columns, nonzeros = np.fromfile(f, np.int64, 3)
        labels = np.fromfile(f, np.int32, rows)
        row_start = np.fromfile(f, np.int64, rows + 1)
        column = np.fromfile(f, np.int32, nonzeros)
        value = np.fromfile(f, np.float64, nonzeros)
    # the bias entry (column index `columns`, 0-based) at the end of every row
    indices = np.insert(column - 1, row_start[1:], columns)
    data = np.insert(value, row_start[1:], 1.0)
    indptr = row_start + np.arange(rows + 1)
    x = scipy.sparse.csr_matrix((data, indices, indptr), shape=(rows, columns + 1))
    return x, labels, int(columns)


class Converged(Exception):
    def __init__(self, w):
        self.w = w


def solve(x, y, kind, C, eps):
    positives = int((y > 0).sum())
    tolerance = eps * min(positives, len(y) - positives) / len(y)
    start_norm = [None]

    def objective(w):
        margin = y * (x @ w)
        if kind == 0:
            f = 0.5 * w @ w + C * np.logaddexp(0, -margin).sum()
            g = w - C * (x.T @ (y * scipy.special.expit(-margin)))
        else:
            h = np.maximum(0, 1 - margin)
            f = 0.5 * w @ w + C * (h @ h)
            g = w - 2 * C * (x.T @ (y * h))
        norm = np.linalg.norm(g)
        if start_norm[0] is None:
            start_norm[0] = norm
        elif norm <= tolerance * start_norm[0]:
            raise Converged(w.copy())
        return f, g

    try:
        w, _, _ = scipy.optimize.fmin_l_bfgs_b(objective, np.zeros(x.shape[1]), m=10, factr=0, pgtol=0,
                                               maxiter=100000, maxfun=100000)
    except Converged as done:
        w = done.w
    return w


def main():
    path, kind, C, repeats, outdir = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    x, labels, columns = read(path)
    y = np.where(labels == labels[0], 1.0, -1.0)
    for eps in map(float, sys.argv[6:]):
        best = float("inf")
        for _ in range(repeats):
            start = time.perf_counter()
            w = solve(x, y, kind, C, eps)
            best = min(best, time.perf_counter() - start)
            if best > 30:  # a long run is not repeated
                break
        file = f"{outdir}/scipy_{kind}_{eps:g}.w"
        with open(file, "w") as f:
            f.write(f"1 {columns + 1}\n{labels[0]}\n")
            np.savetxt(f, w, fmt="%.17g")
        print(f"scipy,{kind},{eps:g},{best:.6f},{file}", flush=True)


if __name__ == "__main__":
    main()
