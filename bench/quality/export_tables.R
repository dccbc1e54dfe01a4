# Writes the tables of the quality comparison from R's own data sets, with
# their NAs and R's row names, as write.csv writes them:
#   Rscript bench/quality/export_tables.R bench/quality/tables
# A row without its target is left out: a missing target is never filled,
# so such a row is no pattern for any of the tools.
suppressPackageStartupMessages(library(MASS))

out <- commandArgs(trailingOnly = TRUE)[1]

with_target <- function(table, target) table[!is.na(table[[target]]), ]

write.csv(with_target(survey, "Sex"), file.path(out, "survey.csv"))
write.csv(biopsy, file.path(out, "biopsy.csv"))
write.csv(Cars93, file.path(out, "cars93.csv"))
write.csv(with_target(airquality, "Ozone"), file.path(out, "airquality.csv"))
write.csv(Boston, file.path(out, "boston.csv"))
