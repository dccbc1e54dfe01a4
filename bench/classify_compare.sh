#!/bin/bash
# Classification by mlptrain against R's nnet on the same scaled split files.
# Each table is split once (mlpdata --test 0.3 --seed 1 --scale); for every
# seed both fit it with 10 hidden units, softmax outputs and the same decay,
# and the test accuracy and time to fit of each are printed, per seed and as
# medians over the seeds. Needs Rscript with the nnet package (Debian's
# r-base-core and r-cran-nnet) and a build of mlpdata and mlptrain.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: classify_compare.sh [OPTIONS] [TABLE...]
TABLE is a CSV file with the class names in its last column, or the name of
one under examples/ (default: iris pima fgl crabs).
  --build DIR     where mlpdata and mlptrain are (default: build/release)
  --decay D       weight decay of both (default: 5e-3)
  --seeds N       seeds 1..N (default: 5)
  --nnet-maxit N  nnet's iteration limit (default: 1000)
  --max-iter N    mlptrain's iteration limit (default: none)
  --solver S      mlptrain's solver: bfgs (the default) or lbfgs
EOF
}

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build/release
decay=5e-3
seeds=5
nnet_maxit=1000
max_iter=()
solver=bfgs
tables=()

fail() { echo "classify_compare.sh: $*" >&2; exit 1; }

while (($#)); do
    case $1 in
    --build | --decay | --seeds | --nnet-maxit | --max-iter | --solver)
        (($# >= 2)) || { echo "classify_compare.sh: $1: needs a value" >&2; usage >&2; exit 2; } ;;&
    --build) build=$2; shift 2 ;;
    --decay) decay=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --nnet-maxit) nnet_maxit=$2; shift 2 ;;
    --max-iter) max_iter=(--max-iter "$2"); shift 2 ;;
    --solver) solver=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "classify_compare.sh: '$1' is not an option" >&2; usage >&2; exit 2 ;;
    *) tables+=("$1"); shift ;;
    esac
done
((${#tables[@]})) || tables=(iris pima fgl crabs)
[[ $seeds =~ ^[1-9][0-9]*$ ]] || { echo "classify_compare.sh: --seeds: '$seeds' is not a whole number from 1 up" >&2; exit 2; }
[[ $solver == bfgs || $solver == lbfgs ]] || { echo "classify_compare.sh: --solver: '$solver' is not bfgs or lbfgs" >&2; exit 2; }

for program in mlpdata mlptrain; do
    [[ -x $build/$program ]] || fail "no $build/$program; build first (cmake --workflow --preset release)"
done
command -v Rscript >/dev/null || fail "needs Rscript with nnet (r-base-core, r-cran-nnet)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
seconds_since() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.3f", end - start }'; }

# The median of column $1 of the rows on stdin.
median() {
    awk -v column="$1" '{ print $column }' | sort -g |
        awk '{ value[NR] = $1 } END { print NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}

patterns() { sed -n 2p "$1"; }
distinct_classes() { awk 'FNR > 2 { class[$NF] = 1 } END { print length(class) }' "$@"; }

# One line per seed: seed, nnet's accuracy, nnet() time, whether nnet
# converged, the R process's time, then mlptrain's accuracy, time and status.
run_table() {
    local train=$1 test=$2 seed start nnet nnet_process output status ours accuracy
    for ((seed = 1; seed <= seeds; seed++)); do
        start=$(now)
        nnet=$(Rscript "$here/classify_compare.R" "$train" "$test" "$decay" "$nnet_maxit" "$seed")
        nnet_process=$(seconds_since "$start")
        start=$(now)
        status=0
        output=$("$build/mlptrain" --task classify --solver "$solver" --hidden 10 --decay "$decay" --seed "$seed" \
            "${max_iter[@]}" --quiet "$train" "$test") || status=$?
        ours=$(seconds_since "$start")
        # Status 3 is a run that reached --max-iter: its results are printed.
        ((status == 0 || status == 3)) || fail "mlptrain ended with status $status on $train"
        accuracy=$(awk '/^Class Error:/ { sub("%", "", $3); printf "%.2f", 100 - $3 }' <<<"$output")
        [[ -n $accuracy ]] || fail "mlptrain printed no 'Class Error:' line on $train"
        echo "$seed $nnet $nnet_process $accuracy $ours $status"
    done
}

summary="$work/summary"
printf '%-8s %7s %9s | %8s %8s | %9s %9s %8s | %7s %7s\n' table classes train/test \
    "nnet acc" "our acc" "nnet fit" "R proc" "our fit" "ours/nnet" "ours/R" >"$summary"

echo "decay $decay, nnet maxit $nnet_maxit, our solver $solver, seeds 1..$seeds; times in seconds"
echo "table    seed | nnet acc  fit  R proc conv | our acc  fit  status"
for table in "${tables[@]}"; do
    csv=$table
    [[ $csv == *.* ]] || csv=$root/examples/$table.csv
    name=$(basename "$csv" .csv)
    "$build/mlpdata" --test 0.3 --seed 1 --scale "$csv" "$work/$name" 2>"$work/$name.notes" ||
        { cat "$work/$name.notes" >&2; exit 1; }
    run_table "$work/$name.train" "$work/$name.test" >"$work/$name.runs"
    awk -v name="$name" '{ printf "%-8s %4d | %7.2f %6.3f %6.3f %d | %7.2f %6.3f %d\n", name, $1, $2, $3, $5, $4, $6, $7, $8 }' \
        "$work/$name.runs"
    nnet_accuracy=$(median 2 <"$work/$name.runs")
    nnet_fit=$(median 3 <"$work/$name.runs")
    nnet_process=$(median 5 <"$work/$name.runs")
    our_accuracy=$(median 6 <"$work/$name.runs")
    our_fit=$(median 7 <"$work/$name.runs")
    awk -v name="$name" -v classes="$(distinct_classes "$work/$name.train" "$work/$name.test")" \
        -v rows="$(patterns "$work/$name.train")/$(patterns "$work/$name.test")" \
        -v na="$nnet_accuracy" -v oa="$our_accuracy" -v nf="$nnet_fit" -v np="$nnet_process" -v of="$our_fit" \
        'BEGIN { printf "%-8s %7d %9s | %8.2f %8.2f | %9.3f %9.3f %8.3f | %7s %7.2f\n",
                 name, classes, rows, na, oa, nf, np, of, (nf > 0 ? sprintf("%.2f", of / nf) : "-"), of / np }' >>"$summary"
done
echo
echo "medians over the seeds (accuracy in % of the test rows)"
cat "$summary"
