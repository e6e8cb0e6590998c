# Rscript glmnet_path.R TRAIN.bin FOLDS THRESH REPEATS COST...
#
# glmnet's lasso path as the peer of kelp's cross-validated -C search for
# type 7 (peers_path), on the same folds (FOLDS: one fold number a row).
#
# by hand (contestant glmnet-path): for each fold f, one glmnet call over the
#   whole path on the other folds' rows, lambda_k = 1/(C_k N_f) with N_f those
#   rows' count (the costs rising, so lambda falls and glmnet warm-starts each
#   from the last), then the fold's own rows predicted at every lambda. That is
#   kelp's problem at each cost on each fold exactly (glmnet_driver.R has the
#   mapping). A row is given the fold's first training label when its score is
#   above 0, the other label otherwise, as kelp's predict does. The fold's rows
#   are cut out before the clock starts; fitting and predicting are timed.
# cv.glmnet (contestant cv.glmnet): the call glmnet's users run, lambda_k =
#   1/(C_k N), foldid the same folds, type.measure "class"; it also fits the
#   whole set, and each fold solves at lambda_k, that is at kelp's cost
#   C_k N / N_f (5/4 C_k for 5 folds), so its accuracies are a neighbouring
#   path's. Timed as one call.
#
# fdev = 0 and devmax = 1 keep glmnet from ending the path early on its
# "deviance explained" heuristics. maxit is glmnet's default (10^5 passes):
# on names glmnet's coordinate descent does not converge at some costs (even
# from a cold start at that cost alone, Newton or modified Newton), and glmnet
# then returns the path up to the cost before; a larger maxit only spends
# longer there. A cost that some fold did not reach has accuracy and
# non-zeros NA. Prints one line a cost and contestant,
#   contestant,7,THRESH,COST,SECONDS,CV_ACCURACY,NONZEROS
# SECONDS the whole path (best of REPEATS), NONZEROS the non-zero weights
# (bias column among them) averaged over the folds (cv.glmnet: of its whole-set fit).
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "peer_data.R"))
args <- commandArgs(trailingOnly = TRUE)
data <- read_peer_data(args[1])
foldid <- as.integer(readLines(args[2]))
thresh <- as.numeric(args[3]); repeats <- as.integer(args[4])
costs <- as.numeric(args[-(1:4)])
x <- data$x; labels <- data$labels; rows <- data$rows
stopifnot(length(foldid) == rows, all(diff(costs) > 0))
glmnet.control(fdev = 0, devmax = 1)
folds <- sort(unique(foldid))

parts <- lapply(folds, function(f) {
  inside <- foldid != f
  first <- labels[inside][1]
  list(x = x[inside, , drop = FALSE], y = factor(ifelse(labels[inside] == first, 1, 0), levels = c(0, 1)),
       test = x[!inside, , drop = FALSE], truth = labels[!inside] == first, n = sum(inside))
})

padded <- function(v) c(v, rep(NA, length(costs) - length(v)))

by_hand <- function() {
  right <- numeric(length(costs)); nonzeros <- numeric(length(costs))
  for (p in parts) {
    fit <- suppressWarnings(glmnet(p$x, p$y, family = "binomial", alpha = 1, lambda = 1 / (costs * p$n),
                                   intercept = FALSE, standardize = FALSE, thresh = thresh))
    beta <- fit$beta
    scores <- as.matrix(p$test %*% beta)  # columns: the lambdas reached, in the order given
    right <- right + padded(colSums((scores > 0) == p$truth))
    nonzeros <- nonzeros + padded(colSums(beta != 0))
  }
  list(accuracy = 100 * right / rows, nonzeros = nonzeros / length(parts))
}

best <- Inf
for (r in seq_len(repeats)) {
  elapsed <- system.time(result <- by_hand())[["elapsed"]]
  best <- min(best, elapsed)
  if (elapsed > 30) break
}
for (k in seq_along(costs))
  cat(sprintf("glmnet-path,7,%g,%.9g,%.6f,%.4f,%.1f\n", thresh, costs[k], best, result$accuracy[k],
              result$nonzeros[k]))

y <- factor(ifelse(labels == labels[1], 1, 0), levels = c(0, 1))
best <- Inf
for (r in seq_len(repeats)) {
  elapsed <- system.time(
    cv <- suppressWarnings(cv.glmnet(x, y, family = "binomial", alpha = 1, lambda = 1 / (costs * rows),
                                     foldid = foldid, type.measure = "class", intercept = FALSE,
                                     standardize = FALSE, thresh = thresh))
  )[["elapsed"]]
  best <- min(best, elapsed)
  if (elapsed > 30) break
}
# cv.glmnet keeps the lambdas every fold reached (the whole-set fit's, by value).
reached <- match(signif(cv$lambda, 10), signif(1 / (costs * rows), 10))
accuracy <- rep(NA, length(costs)); accuracy[reached] <- 100 * (1 - cv$cvm)
df <- rep(NA, length(costs)); df[reached] <- cv$nzero
for (k in seq_along(costs))
  cat(sprintf("cv.glmnet,7,%g,%.9g,%.6f,%.4f,%.1f\n", thresh, costs[k], best, accuracy[k], df[k]))
