# read_peer_data(PATH): a peer_data.h file as a list with the sparse matrix x
# (dgCMatrix, rows x (columns + 1), the bias column of value 1 last), the
# labels and the sizes; read_peer_targets(PATH): a regression set's targets
# (PREFIX.train.targets beside PREFIX.train.bin). Sourced by the R drivers.
suppressPackageStartupMessages({ library(Matrix); library(glmnet) })

read_peer_data <- function(path) {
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
  list(x = x, labels = labels, rows = rows, columns = columns)
}

read_peer_targets <- function(path) {
  con <- file(sub("[.]bin$", ".targets", path), "rb")
  stopifnot(readChar(con, 8, useBytes = TRUE) == "KELPTGT1")
  rows <- readBin(con, "integer", 1, size = 8)
  targets <- readBin(con, "double", rows, size = 8)
  close(con)
  targets
}
