# Rscript glmnet_driver.R TRAIN.bin TYPE C REPEATS OUTDIR THRESH...
#
# R's glmnet as the peer of kelp's type 0 (L2-regularised logistic
# regression, alpha = 0), type 7 (L1-regularised, alpha = 1) and type 9 with
# p = 0 (ridge regression: family "gaussian", alpha = 0).
#
# Mapping. glmnet minimises, for family "binomial",
#     (1/N) sum_i log(1 + exp(-y_i w.x_i)) + lambda ((1 - alpha)/2 ||w||^2 + alpha ||w||_1),
# which is our  ||w||^2/2 (type 0) or ||w||_1 (type 7)  +  C sum_i log(1 + exp(-y_i w.x_i))
# divided by C*N when lambda = 1/(C*N). intercept = FALSE with our bias column
# (value 1) appended to x, so the bias weight is regularised as ours is;
# standardize = FALSE, so the columns are taken as they are. fdev = 0 stops
# glmnet from ending early on "deviance explained" (a path heuristic). The
# tolerance swept is thresh (coordinate-descent convergence, relative to the
# null deviance); objectives are compared on our scale by peers_eval.
#
# Ridge (type 9, p = 0). glmnet minimises, for family "gaussian",
#     (1/(2N)) sum_i (t_i - w.x_i)^2 + (lambda/2) ||w||^2   (alpha = 0),
# which is our  ||w||^2/2 + C sum_i (t_i - w.x_i)^2  divided by 2*C*N when
# lambda = 1/(2*C*N). But glmnet first divides the targets by their standard
# deviation s_t (uncentred, sqrt(mean(t^2)), when intercept = FALSE) and fits
# the scaled problem with the lambda given; the minimiser it returns (scaled
# back) is the one of lambda/s_t on the original targets. So it is given
# lambda = s_t/(2*C*N). And it leaves out any constant column (weight 0), our
# bias column among them: one row of zeros with target 0 is appended, which
# adds (0 - w.0)^2 = 0 to the loss at every w but makes the column vary; N and
# s_t then count that row. (Checked on a dense problem against the normal
# equations (I + 2C X'X) w = 2C X't: equal to 4e-10 at thresh 1e-16.)
#
# Labels: the first label of the file is the positive class (y = 1), as in
# train_classifier. Prints one line a run: glmnet,TYPE,THRESH,SECONDS,WEIGHT_FILE
# (seconds: best of REPEATS, the glmnet call only; reading is not timed).
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "peer_data.R"))
args <- commandArgs(trailingOnly = TRUE)
path <- args[1]; type <- as.integer(args[2]); C <- as.numeric(args[3])
repeats <- as.integer(args[4]); outdir <- args[5]
thresholds <- as.numeric(args[-(1:5)])
stopifnot(type %in% c(0L, 7L, 9L))
alpha <- if (type == 7L) 1 else 0

data <- read_peer_data(path)
x <- data$x; labels <- data$labels; rows <- data$rows; columns <- data$columns
rm(data)
glmnet.control(fdev = 0)
if (type == 9L) {
  family <- "gaussian"
  x <- rbind(x, sparseMatrix(i = integer(0), j = integer(0), dims = c(1L, columns + 1L)))
  y <- c(read_peer_targets(path), 0)
  lambda <- sqrt(mean(y^2)) / (2 * C * (rows + 1))
} else {
  family <- "binomial"
  y <- factor(ifelse(labels == labels[1], 1, 0), levels = c(0, 1))
  lambda <- 1 / (C * rows)
}

for (thresh in thresholds) {
  best <- Inf
  for (r in seq_len(repeats)) {
    elapsed <- system.time(
      fit <- glmnet(x, y, family = family, alpha = alpha, lambda = lambda,
                    intercept = FALSE, standardize = FALSE, thresh = thresh, maxit = 1e7)
    )[["elapsed"]]
    best <- min(best, elapsed)
    if (elapsed > 30) break  # a long run is not repeated
  }
  w <- as.numeric(coef(fit))[-1]  # drop the (zero) intercept
  file <- file.path(outdir, sprintf("glmnet_%s_%d_%g.w", sub("[.]train[.]bin$", "", basename(path)), type, thresh))
  writeLines(c(sprintf("1 %d", columns + 1L), as.character(labels[1]), sprintf("%.17g", w)), file)
  cat(sprintf("glmnet,%d,%g,%.6f,%s\n", type, thresh, best, file))
  flush(stdout())  # peers_eval scores each line as it comes
}
