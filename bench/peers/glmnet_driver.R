# Rscript glmnet_driver.R TRAIN.bin C REPEATS OUTDIR THRESH...
#
# R's glmnet as the peer of kelp's type 0 (L2-regularised logistic regression).
#
# Mapping. glmnet minimises, for family "binomial" and alpha = 0,
#     (1/N) sum_i log(1 + exp(-y_i w.x_i)) + (lambda/2) ||w||^2,
# which is our  ||w||^2/2 + C sum_i log(1 + exp(-y_i w.x_i))  divided by C*N
# when lambda = 1/(C*N). intercept = FALSE with our bias column (value 1)
# appended to x, so the bias weight is regularised as ours is;
# standardize = FALSE, so the columns are taken as they are. fdev = 0 stops
# glmnet from ending early on "deviance explained" (a path heuristic). The
# tolerance swept is thresh (coordinate-descent convergence, relative to the
# null deviance); objectives are compared on our scale by peers_eval.
#
# Labels: the first label of the file is the positive class (y = 1), as in
# train_classifier. Prints one line a run: glmnet,0,THRESH,SECONDS,WEIGHT_FILE
# (seconds: best of REPEATS, the glmnet call only; reading is not timed).
suppressPackageStartupMessages({ library(Matrix); library(glmnet) })
args <- commandArgs(trailingOnly = TRUE)
path <- args[1]; C <- as.numeric(args[2]); repeats <- as.integer(args[3]); outdir <- args[4]
thresholds <- as.numeric(args[-(1:4)])

con <- file(path, "rb")
stopifnot(readChar(con, 8, useBytes = TRUE) == "KELPCSR1")
header <- readBin(con, "integer", 3, size = 8)
rows <- header[1]; columns <- header[2]; nonzeros <- header[3]
labels <- readBin(con, "integer", rows, size = 4)
row_start <- readBin(con, "integer", rows + 1, size = 8)
column <- readBin(con, "integer", nonzeros, size = 4)
value <- readBin(con, "double", nonzeros, size = 8)
close(con)

x <- sparseMatrix(i = c(rep.int(seq_len(rows), diff(row_start)), seq_len(rows)),
                  j = c(column, rep.int(columns + 1L, rows)),
                  x = c(value, rep.int(1, rows)), dims = c(rows, columns + 1L))
rm(column, value, row_start); invisible(gc())
y <- factor(ifelse(labels == labels[1], 1, 0), levels = c(0, 1))
glmnet.control(fdev = 0)

for (thresh in thresholds) {
  best <- Inf
  for (r in seq_len(repeats)) {
    elapsed <- system.time(
      fit <- glmnet(x, y, family = "binomial", alpha = 0, lambda = 1 / (C * rows),
                    intercept = FALSE, standardize = FALSE, thresh = thresh, maxit = 1e7)
    )[["elapsed"]]
    best <- min(best, elapsed)
    if (elapsed > 30) break  # a long run is not repeated
  }
  w <- as.numeric(coef(fit))[-1]  # drop the (zero) intercept
  file <- file.path(outdir, sprintf("glmnet_%g.w", thresh))
  writeLines(c(sprintf("1 %d", columns + 1L), as.character(labels[1]), sprintf("%.17g", w)), file)
  cat(sprintf("glmnet,0,%g,%.6f,%s\n", thresh, best, file))
  flush(stdout())  # peers_eval scores each line as it comes
}
