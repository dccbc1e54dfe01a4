#ifndef MLPTRAIN_TESTS_BARE_SOLVER_H
#define MLPTRAIN_TESTS_BARE_SOLVER_H

#include <string>
#include <vector>

namespace bare_solver_detail {

inline std::vector<std::string> joined(std::vector<std::string> options, const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

}  // namespace bare_solver_detail

// The quasi-Newton solver (lbfgs or bfgs) bare, then `more`: without the
// decay and the relative stop rule it takes where the command line leaves
// them unsaid. The runs that check a solver's workings, or take one only
// to be quick, were recorded so and keep their bytes. A --decay or --rel-tol
// in `more`, a test's own, wins: the last of an option counts.
inline std::vector<std::string> bareSolver(const std::string& solver, const std::vector<std::string>& more = {})
{
    return bare_solver_detail::joined({"--solver", solver, "--decay", "0", "--rel-tol", "0"}, more);
}

// A regression's bare solver also fits the targets as they are, not mapped.
inline std::vector<std::string> bareRegression(const std::string& solver, const std::vector<std::string>& more = {})
{
    return bareSolver(solver, bare_solver_detail::joined({"--no-scale-target"}, more));
}

#endif
