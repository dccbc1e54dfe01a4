# One fit of R's nnet on a training and a test data file as mlpdata writes
# them, for classify_compare.sh:
#   Rscript classify_compare.R TRAIN TEST DECAY MAXIT SEED
# prints "ACCURACY FIT_SECONDS CONVERGED": the percentage of test patterns
# put in their class, the time of nnet() alone, and 1 when nnet stopped
# before MAXIT iterations.

suppressPackageStartupMessages(library(nnet))

read_data_file <- function(path) {
    values <- scan(path, quiet = TRUE)
    inputs <- values[1]
    patterns <- values[2]
    rows <- matrix(values[-(1:2)], nrow = patterns, ncol = inputs + 1, byrow = TRUE)
    list(x = rows[, 1:inputs, drop = FALSE], y = rows[, inputs + 1])
}

args <- commandArgs(trailingOnly = TRUE)
train <- read_data_file(args[1])
test <- read_data_file(args[2])
decay <- as.numeric(args[3])
maxit <- as.integer(args[4])
seed <- as.integer(args[5])

# The classes are 0..K-1 with K the largest training class + 1, as mlptrain
# counts them, so that a class without a training pattern keeps its column.
classes <- max(train$y) + 1
targets <- class.ind(factor(train$y, levels = 0:(classes - 1)))

set.seed(seed)
fit_time <- system.time(
    fit <- nnet(train$x, targets, size = 10, softmax = TRUE, decay = decay,
                maxit = maxit, trace = FALSE)
)[["elapsed"]]

# Ties go to the first class, as the most probable class is taken in mlptrain.
predicted <- max.col(predict(fit, test$x), ties.method = "first") - 1
accuracy <- 100 * mean(predicted == test$y)
cat(sprintf("%.2f %.3f %d\n", accuracy, fit_time, as.integer(fit$convergence == 0)))
