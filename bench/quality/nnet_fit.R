# One table split of compare.py for R's nnet, through its formula interface:
#   Rscript nnet_fit.R TRAIN TEST TASK TARGET IGNORE SEED HIDDEN DECAY FOLDS MAXIT
# TASK is classify or regress, IGNORE a comma list of columns left out (may
# be empty), HIDDEN and DECAY comma lists: every combination is scored by a
# FOLDS-fold cross-validation on TRAIN (held-out cross-entropy, or squared
# error), the best (ties: fewer units, then more decay) fitted on all of TRAIN
# and tested. Prints "ERROR SECONDS HIDDEN DECAY": the class error in % of the
# test rows or the mean squared error, and the time of the search and the fit.
suppressPackageStartupMessages(library(nnet))

args <- commandArgs(trailingOnly = TRUE)
task <- args[3]
target <- args[4]
ignored <- strsplit(args[5], ",")[[1]]
seed <- as.integer(args[6])
hidden <- as.integer(strsplit(args[7], ",")[[1]])
decays <- sort(as.numeric(strsplit(args[8], ",")[[1]]), decreasing = TRUE)
folds <- as.integer(args[9])
maxit <- as.integer(args[10])

# An empty header cell is R's row names, no column of data.
read_table <- function(path) {
    table <- read.csv(path, na.strings = c("NA", ""), check.names = FALSE, stringsAsFactors = FALSE)
    table[, names(table) != "" & !(names(table) %in% ignored), drop = FALSE]
}

byte_order <- function(values) sort(unique(values[!is.na(values)]), method = "radix")

# The map of one input column learnt from the training rows: numbers get
# their median for a missing cell and [0, 1] by their extremes; words their
# most frequent level (ties: the first), and a level unseen in training the
# first level, whose indicators under R's treatment contrasts are all 0.
column_map <- function(x) {
    if (is.numeric(x)) {
        fill <- median(x, na.rm = TRUE)
        low <- min(x, na.rm = TRUE)
        span <- max(x, na.rm = TRUE) - low
        return(function(v) {
            v[is.na(v)] <- fill
            if (span > 0) (v - low) / span else 0 * v
        })
    }
    levels <- byte_order(x)
    fill <- levels[which.max(tabulate(match(x, levels), length(levels)))]
    if (length(levels) < 2)
        return(NULL)  # constant: no contrast to take
    function(v) {
        v[is.na(v)] <- fill
        v[!(v %in% levels)] <- levels[1]
        factor(v, levels = levels)
    }
}

target_map <- function(y) {
    if (task == "classify") {
        classes <- byte_order(y)
        return(list(to = function(v) factor(v, levels = classes), back = identity))
    }
    low <- min(y)
    span <- max(y) - low
    list(to = function(v) (v - low) / span, back = function(o) low + o * span)
}

# The training rows and the others as the network sees them.
prepare <- function(train, others) {
    maps <- lapply(train[names(train) != target], column_map)
    maps <- maps[!vapply(maps, is.null, logical(1))]
    outcome <- target_map(train[[target]])
    apply_maps <- function(table) {
        frame <- as.data.frame(lapply(names(maps), function(name) maps[[name]](table[[name]])))
        names(frame) <- make.names(names(maps))
        frame$.y <- outcome$to(table[[target]])
        frame
    }
    list(train = apply_maps(train), others = lapply(others, apply_maps), back = outcome$back)
}

fit <- function(frame, size, decay) {
    set.seed(seed)
    nnet(.y ~ ., data = frame, size = size, decay = decay, maxit = maxit, linout = task == "regress",
         MaxNWts = 100000, trace = FALSE)
}

# The probability of each row's own class.
own_class_probability <- function(network, frame) {
    p <- predict(network, frame, type = "raw")
    if (ncol(p) == 1)
        p <- cbind(1 - p, p)
    p[cbind(seq_len(nrow(frame)), as.integer(frame$.y))]
}

held_out_loss <- function(network, frame) {
    if (task == "classify")
        return(-sum(log(pmax(own_class_probability(network, frame), 1e-300))))
    sum((predict(network, frame) - frame$.y)^2)
}

test_error <- function(network, frame, back) {
    if (task == "classify")
        return(100 * mean(predict(network, frame, type = "class") != as.character(frame$.y)))
    mean((back(predict(network, frame)) - back(frame$.y))^2)
}

train <- read_table(args[1])
test <- read_table(args[2])
grid <- expand.grid(decay = decays, size = hidden)
seconds <- system.time({
    set.seed(seed)
    fold <- sample(rep(seq_len(folds), length.out = nrow(train)))
    parts <- lapply(seq_len(folds), function(k) prepare(train[fold != k, ], list(train[fold == k, ])))
    scores <- mapply(function(size, decay) {
        sum(vapply(parts, function(part) held_out_loss(fit(part$train, size, decay), part$others[[1]]), 0))
    }, grid$size, grid$decay)
    best <- grid[which.min(scores), ]
    whole <- prepare(train, list(test))
    network <- fit(whole$train, best$size, best$decay)
})[["elapsed"]]
cat(sprintf("%.6g %.3f %d %g\n", test_error(network, whole$others[[1]], whole$back), seconds, best$size, best$decay))
