// Minimises an objective of one's own with the framework's solvers: a
// quadratic bowl whose lowest point lies at (1, -2, 3), under golden-section
// step control and under Armijo backtracking.
#include <mlptrain/solvers/gradientwithls.h>
#include <mlptrain/problems/problem.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class ShiftedQuadratic : public Problem {
public:
    ShiftedQuadratic() : Problem(3) {}

    // Sum of (x_i - c_i)^2.
    double funmin(const std::vector<double>& x) override
    {
        double sum = 0.0;
        for (size_t i = 0; i < x.size(); i++)
            sum += (x[i] - centre[i]) * (x[i] - centre[i]);
        return sum;
    }

    std::vector<double> gradient(const std::vector<double>& x) override
    {
        std::vector<double> g(x.size());
        for (size_t i = 0; i < x.size(); i++)
            g[i] = 2.0 * (x[i] - centre[i]);
        return g;
    }

private:
    const double centre[3] = {1.0, -2.0, 3.0};
};

int main()
{
    for (const std::string method : {"golden", "armijo"}) {
        std::srand(1);  // the start point comes from rand()
        ShiftedQuadratic problem;
        GradientWithLS solver(&problem);
        solver.setLineSearchMethod(method);
        // Solve prints one progress line per iteration but the last.
        const SolveOutcome outcome = solver.Solve();
        const std::vector<double> x = solver.getbestx();
        std::printf("%s: x = (%.4f, %.4f, %.4f), f = %.3g, %s after %lld iterations, %d evaluations\n",
                    method.c_str(), x[0], x[1], x[2], problem.funmin(x),
                    outcome.end == SolveEnd::Converged ? "converged" : "stopped", outcome.iteration,
                    problem.getFunctionCalls());
    }
    return 0;
}
