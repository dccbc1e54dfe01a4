#include <gtest/gtest.h>

#include <vector>

#include "data/dataset.h"
#include "problems/mlpproblem.h"

namespace {

struct Shape {
    const char* name;
    std::vector<std::vector<double>> rows;
    std::vector<double> targets;
};

// Patterns beyond one block of a pass, so that the storage grows.
Shape manyPatterns()
{
    Shape shape{"two inputs, 70 patterns", {}, {}};
    for (int i = 0; i < 70; i++) {
        shape.rows.push_back({0.1 * i - 3.0, 1.5 - 0.05 * i});
        shape.targets.push_back(i % 3);
    }
    return shape;
}

}  // namespace

// The problem lays each pass out in storage it keeps from pass to pass; after
// the training set has changed its inputs and its size, the same weights (12,
// so 3, 4 or 2 whole units) give the bits of a problem made afresh over it.
TEST(PassStorage, APassAfterTheDataChangedShapeIsAFreshProblemsPass)
{
    const Shape shapes[] = {{"two inputs", {{0.5, -1}, {2, 0.25}, {-1.5, 1}}, {1, 0, 2}},
                            {"one input", {{0.5}, {2}, {-1.5}, {3}}, {1, 0, 2, 1}},
                            {"four inputs", {{0.5, -1, 2, 0.25}}, {1}},
                            manyPatterns(),
                            {"two inputs again", {{0.5, -1}}, {2}}};
    Dataset train;
    train.setData(shapes[0].rows, shapes[0].targets);
    MlpProblem reused(3, &train);
    reused.setGradientMemo(false);
    std::vector<double> x(12);
    for (size_t i = 0; i < x.size(); i++)
        x[i] = 0.37 * static_cast<double>(i) - 2.0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        train.setData(shape.rows, shape.targets);
        MlpProblem fresh(3, &train);
        EXPECT_EQ(reused.gradient(x), fresh.gradient(x));
        EXPECT_EQ(reused.funmin(x), fresh.funmin(x));
    }
}
