# Rscript glmnet_driver.R TRAIN.bin TYPE C REPEATS OUTDIR THRESH...
#
# R's glmnet as the peer of kelp's type 0 (L2-regularised logistic
# regression, alpha = 0) and type 7 (L1-regularised, alpha = 1).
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
# Labels: the first label of the file is the positive class (y = 1), as in
# train_classifier. Prints one line a run: glmnet,TYPE,THRESH,SECONDS,WEIGHT_FILE
# (seconds: best of REPEATS, the glmnet call only; reading is not timed).
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "peer_data.R"))
args <- commandArgs(trailingOnly = TRUE)
path <- args[1]; type <- as.integer(args[2]); C <- as.numeric(args[3])
repeats <- as.integer(args[4]); outdir <- args[5]
thresholds <- as.numeric(args[-(1:5)])
stopifnot(type %in% c(0L, 7L))
alpha <- if (type == 7L) 1 else 0

data <- read_peer_data(path)
x <- data$x; labels <- data$labels; rows <- data$rows; columns <- data$columns
rm(data)
y <- factor(ifelse(labels == labels[1], 1, 0), levels = c(0, 1))
glmnet.control(fdev = 0)

for (thresh in thresholds) {
  best <- Inf
  for (r in seq_len(repeats)) {
    elapsed <- system.time(
      fit <- glmnet(x, y, family = "binomial", alpha = alpha, lambda = 1 / (C * rows),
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
