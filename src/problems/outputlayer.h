// LinearOutputs, K linear outputs over the hidden units, and the passes of a
// network of the hidden layer and such outputs: on the calling thread and
// shared out over threads with the bits of one thread, for any head over the
// outputs (a classifier's softmax, a regression's squared errors).
#ifndef MLPTRAIN_OUTPUTLAYER_H
#define MLPTRAIN_OUTPUTLAYER_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "data/dataset.h"
#include "problems/hiddenlayer.h"
#include "problems/networkproblem.h"
#include "problems/registers.h"
#include "threads/threadpool.h"

struct OutputView;

// K linear outputs with a bias each over a block of the hidden layer's
// sigmoid values: their values (a classifier's logits, a regression's
// outputs) and the sums of the output weights' gradient. The outputs share
// vector registers as the hidden units do; the kernels call them classes.
// A head derives from it and adds what its loss needs.
class LinearOutputs {
public:
    // `classes` blocks of units + 1 values from weight on; the signals go to
    // units laid out in unitLanes lanes. A pass of values leaves the
    // gradient's storage as it was (HiddenLayer::Pass).
    void assign(const double* weight, int units, int unitLanes, int classes, HiddenLayer::Lanes lanes,
                HiddenLayer::Pass pass = HiddenLayer::Pass::Gradient);

    // The outputs' values of the layer's first `count` patterns, each in
    // output order from 0.0 over the units in unit order, then the bias.
    void forward(const HiddenLayer& layer, int count);
    // Pattern p's values, classLanes() apart.
    const double* values(int p) const { return logit_.data() + static_cast<std::size_t>(p) * classLanes_; }

    int units() const { return units_; }
    int classes() const { return classes_; }
    int classLanes() const { return classLanes_; }

    // Adds the terms of the layer's first `count` patterns, their residuals
    // the rows of residualRows(), to the output weights' sums, and writes
    // each pattern's signals to a row of unitLanes values of signal.
    void addToGradient(const HiddenLayer& layer, int count, double* signal);

    // What addToGradient does, in the parts that threads share out: the
    // signals of `count` patterns from their residuals r (rows of classLanes
    // values, zeros in the extra lanes), and the terms of the class lanes
    // `from` to `to` - 1 (multiples of four) of the units k0 to k1 - 1 (and
    // with `bias` of the biases) added from the sigmoid values s (pattern
    // after pattern, units apart) and r.
    void signals(const double* r, int count, double* signal) const;
    void addChains(const double* s, const double* r, int count, int from, int to, int k0, int k1, bool bias);

    // The sums in the weight layout of the outputs.
    void gradientSums(double* g) const;

protected:
    // A block's residuals, rows of classLanes values, zeros in the extra lanes.
    double* residualRows() { return residual_.data(); }

private:
    OutputView view() const;
    OutputView viewWithSums();

    int units_ = 0;
    int unitLanes_ = 0;
    int classes_ = 0;
    int classLanes_ = 0;
    bool fourLanes_ = false;
    std::vector<double> byUnit_;          // [k * classLanes + c]: v_ck
    std::vector<double> byClass_;         // [c * unitLanes + k]: v_ck
    std::vector<double> bias_;            // [c]
    std::vector<double> logit_;           // [p * classLanes + c]
    std::vector<double> residual_;        // [p * classLanes + c]: r_c, zeros in the extra lanes
    std::vector<double> gradientWeight_;  // [k * classLanes + c]
    std::vector<double> gradientBias_;    // [c]
};

// The sizes of a network of the hidden layer and linear outputs.
struct TwoLayerShape {
    int nodes;
    int d;
    int outputs;
    Activation activation = Activation::Sigmoid;  // the hidden units'
};

// A network's two layers at one weight vector, and what a pass over a
// dataset needs. Outputs is a head over LinearOutputs with
//     forward(layer, count)                    after LinearOutputs::forward
//     double loss(data, i, p)                  pattern i of data, at row p
//     residuals(data, start, count, r)         the patterns from start on
//     addToGradient(layer, data, start, count, signal)
template <class Outputs>
class TwoLayers {
public:
    explicit TwoLayers(int d, HiddenLayer::Lanes lanes = HiddenLayer::widestLanes())
        : hidden(std::vector<double>(), d, Activation::Sigmoid, lanes), lanes(lanes)
    {
    }
    TwoLayers(const TwoLayers&) = delete;
    TwoLayers& operator=(const TwoLayers&) = delete;

    void assign(const std::vector<double>& weight, const TwoLayerShape& shape,
                HiddenLayer::Pass pass = HiddenLayer::Pass::Gradient)
    {
        hidden.assignUnits(weight.data(), shape.nodes, shape.d, shape.activation, lanes, pass);
        outputs.assign(weight.data() + hidden.used(), shape.nodes, hidden.lanes(), shape.outputs, lanes, pass);
        signal.resize(static_cast<std::size_t>(HiddenLayer::kBlock) * hidden.lanes());
    }

    // Runs both layers over the blocks `first` to `last` - 1 of data, blocks
    // of kBlock patterns from its first on, and hands each block's first
    // index and size to visit.
    template <class Visit>
    void forBlocks(const Dataset& data, int first, int last, Visit visit)
    {
        const int inputs = NetworkProblem::availableInputs(data, hidden.d());
        const std::size_t stride = static_cast<std::size_t>(data.dimension());
        for (int block = first; block < last; block++) {
            const int start = block * HiddenLayer::kBlock;
            const int count = std::min(HiddenLayer::kBlock, data.count() - start);
            hidden.forwardUnits(data.xRow(start), stride, count, inputs);
            outputs.forward(hidden, count);
            visit(start, count);
        }
    }

    template <class Visit>
    void forEachBlock(const Dataset& data, Visit visit)
    {
        forBlocks(data, 0, HiddenLayer::blocksOf(data.count()), visit);
    }

    // The losses of the first `count` patterns of the last forward pass,
    // from the dataset's pattern `start` on, into loss.
    void losses(const Dataset& data, int start, int count, double* loss) const
    {
        for (int p = 0; p < count; p++)
            loss[p] = outputs.loss(data, start + p, p);
    }

    double loss(const Dataset& data)
    {
        double sum = 0.0;
        double block[HiddenLayer::kBlock];
        forEachBlock(data, [&](int start, int count) {
            losses(data, start, count, block);
            sum = addInOrder(sum, block, count);
        });
        return sum;
    }

    // The loss of data, and the gradient's terms added to the layers' sums.
    double addGradient(const Dataset& data)
    {
        const int available = NetworkProblem::availableInputs(data, hidden.d());
        const std::size_t stride = static_cast<std::size_t>(data.dimension());
        double loss = 0.0;
        forEachBlock(data, [&](int start, int count) {
            for (int p = 0; p < count; p++)
                loss = loss + outputs.loss(data, start + p, p);
            outputs.addToGradient(hidden, data, start, count, signal.data());
            hidden.addToGradient(data.xRow(start), stride, count, available, signal.data());
        });
        return loss;
    }

    // The sums in the weight layout: the hidden units', then the outputs'.
    void gradientSums(double* g) const
    {
        hidden.gradientSums(g);
        outputs.gradientSums(g + hidden.used());
    }

    static double addInOrder(double sum, const double* values, int count)
    {
        for (int i = 0; i < count; i++)
            sum = sum + values[i];
        return sum;
    }

    HiddenLayer hidden;
    HiddenLayer::Lanes lanes;
    Outputs outputs;
    std::vector<double> signal;  // [p * lanes + k]: the outputs' signal to unit k, in the hidden layer's lanes
};

namespace twolayers {

// Blocks of patterns a thread takes in one stage of a shared pass: work
// enough between two hand-offs, and the blocks of every thread still in
// the caches when the next stage reads them.
constexpr int kBlocksPerPart = 4;

// One block of patterns as the first stage of a shared gradient pass leaves
// it for the second.
struct PatternBlock {
    int start = 0;
    int count = 0;
    std::vector<double> sigmoid;   // [p * units + k]
    std::vector<double> residual;  // [p * classLanes + c], zeros in the extra lanes
    std::vector<double> term;      // [p * lanes + k]: the signals, then the hidden units' terms
    std::vector<double> loss;      // [p]

    template <class Layers>
    void layOut(const Layers& layers)
    {
        const std::size_t patterns = HiddenLayer::kBlock;
        sigmoid.resize(patterns * layers.hidden.units());
        residual.resize(patterns * layers.outputs.classLanes());
        term.resize(patterns * layers.hidden.lanes());
        loss.resize(patterns);
    }
};

// The chains of sums are cells of two grids, each a row of registers of
// four lanes by columns, the last column the biases': the hidden layer's
// unit registers by inputs, and the outputs' class registers by units. A
// rectangle of them: registers r0 to r1 - 1, columns i0 to i1 - 1.
struct Cells {
    int r0;
    int r1;
    int i0;
    int i1;
};

// The rectangles, at most three, that the cells `from` to `to` - 1 of a grid
// of `columns` columns fill, register after register, into cells (in the
// storage it holds, which three fill once).
void rectangles(int from, int to, int columns, std::vector<Cells>& cells);

// A thread's share of the chains of both grids.
struct Chains {
    std::vector<Cells> hidden;
    std::vector<Cells> outputs;
};

}  // namespace twolayers

// A pass shared out over the threads of a pool, with the bits of one thread.
// A gradient pass takes a superblock of patterns at a time in two stages:
// the first forms each block's values, losses and terms, pattern by
// pattern; the second adds, for each share of the weights, the terms of
// every block in pattern order to the sums. One job of the pool runs the
// first stage of a superblock beside the second of the one before, in the
// other half of the blocks, its blocks and shares taken by the threads as
// they come free. The losses are added in pattern order by the caller.
template <class Outputs>
class SharedTwoLayerPass {
    using Layers = TwoLayers<Outputs>;
    using PatternBlock = twolayers::PatternBlock;
    using Cells = twolayers::Cells;
    using Chains = twolayers::Chains;
    static constexpr int kBlocksPerPart = twolayers::kBlocksPerPart;
    static constexpr int kQuadLanes = registers::kQuadLanes;

public:
    SharedTwoLayerPass(ThreadPool& pool, int d) : pool(pool)
    {
        for (int part = 0; part < pool.threads(); part++)
            layers.push_back(std::make_unique<Layers>(d));
        chains.resize(parts());
    }
    SharedTwoLayerPass(const SharedTwoLayerPass&) = delete;
    SharedTwoLayerPass& operator=(const SharedTwoLayerPass&) = delete;

    // Each thread's layers form values and terms; the sums are the caller's
    // (lossGradient), so none of them lays out its own.
    void assign(const std::vector<double>& weight, const TwoLayerShape& shape)
    {
        for (const std::unique_ptr<Layers>& part : layers)
            part->assign(weight, shape, HiddenLayer::Pass::Values);
    }

    // Runs visit(part, layers, start, count) over every block of data, as
    // TwoLayers::forBlocks does, each thread over a range of blocks
    // on layers of its own.
    template <class Visit>
    void forEachBlock(const Dataset& data, Visit visit)
    {
        const int blocks = HiddenLayer::blocksOf(data.count());
        pool.run([&](int part) {
            const ThreadPool::Range mine = ThreadPool::share(blocks, part, parts());
            Layers& own = *layers[part];
            own.forBlocks(data, mine.first, mine.last, [&](int start, int count) { visit(part, own, start, count); });
        });
    }

    double loss(const Dataset& data)
    {
        const int blocks = HiddenLayer::blocksOf(data.count());
        const int perJob = parts() * kBlocksPerPart;
        losses.resize(static_cast<std::size_t>(perJob) * HiddenLayer::kBlock);
        double sum = 0.0;
        for (int first = 0; first < blocks; first += perJob) {
            const int last = std::min(blocks, first + perJob);
            const int base = first * HiddenLayer::kBlock;
            runTasks(last - first, [&](int part, int task) {
                Layers& own = *layers[part];
                own.forBlocks(data, first + task, first + task + 1, [&](int start, int count) {
                    own.losses(data, start, count, losses.data() + (start - base));
                });
            });
            const long long end = static_cast<long long>(last) * HiddenLayer::kBlock;
            const int patterns = static_cast<int>(std::min<long long>(data.count(), end)) - base;
            sum = Layers::addInOrder(sum, losses.data(), patterns);
        }
        return sum;
    }

    // The loss, and the gradient's sums into the zeros of `sums`, laid out
    // for the same weights.
    double lossGradient(const Dataset& data, Layers& sums)
    {
        const int blocks = HiddenLayer::blocksOf(data.count());
        const int perJob = parts() * kBlocksPerPart;
        const int jobs = blocks / perJob + (blocks % perJob != 0 ? 1 : 0);
        for (std::vector<PatternBlock>& half : halves) {
            half.resize(perJob);
            for (PatternBlock& block : half)
                block.layOut(sums);
        }
        const int inputs = NetworkProblem::availableInputs(data, sums.hidden.d());
        for (int part = 0; part < parts(); part++)
            shareChains(inputs, sums, part);
        double loss = 0.0;
        for (int job = 0; job <= jobs; job++) {
            const int formed = job < jobs ? std::min(blocks, (job + 1) * perJob) - job * perJob : 0;
            const int added = job > 0 ? parts() : 0;
            std::vector<PatternBlock>& into = halves[job % 2];
            for (int i = formed; i < perJob; i++)
                into[i].count = 0;
            // The second stage's shares first: they are the longer tasks.
            runTasks(added + formed, [&](int part, int task) {
                if (task < added)
                    addChains(data, inputs, chains[task], sums, halves[(job - 1) % 2]);
                else
                    formBlock(data, *layers[part], job * perJob + task - added, into[task - added]);
            });
            if (job > 0) {
                for (const PatternBlock& block : halves[(job - 1) % 2])
                    loss = Layers::addInOrder(loss, block.loss.data(), block.count);
            }
        }
        return loss;
    }

private:
    int parts() const { return static_cast<int>(layers.size()); }

    // Runs task(part, i) for i from 0 to count - 1 on the pool's threads,
    // each thread taking the next task as it comes free: a thread that is
    // slow, or kept from its core, holds up one task, not a share.
    template <class Task>
    void runTasks(int count, Task task)
    {
        std::atomic<int> next{0};
        pool.run([&](int part) {
            for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
                 i = next.fetch_add(1, std::memory_order_relaxed))
                task(part, i);
        });
    }

    // The first stage of the block `index` of data into block.
    static void formBlock(const Dataset& data, Layers& own, int index, PatternBlock& block)
    {
        own.forBlocks(data, index, index + 1, [&](int start, int count) {
            block.start = start;
            block.count = count;
            formBlock(data, own, block);
        });
    }

    static void formBlock(const Dataset& data, const Layers& own, PatternBlock& block)
    {
        own.losses(data, block.start, block.count, block.loss.data());
        own.outputs.residuals(data, block.start, block.count, block.residual.data());
        own.outputs.signals(block.residual.data(), block.count, block.term.data());
        own.hidden.signalTerms(block.count, block.term.data(), block.term.data());
        const double* s = own.hidden.activations(0);
        std::copy(s, s + static_cast<std::size_t>(block.count) * own.hidden.units(), block.sigmoid.begin());
    }

    // The second stage: one share of the sums over the blocks of half, in
    // order.
    static void addChains(const Dataset& data, int inputs, const Chains& mine, Layers& sums,
                          const std::vector<PatternBlock>& half)
    {
        const std::size_t stride = static_cast<std::size_t>(data.dimension());
        const int units = sums.outputs.units();
        for (const PatternBlock& block : half) {
            if (block.count == 0)
                continue;
            for (const Cells& c : mine.hidden) {
                sums.hidden.addTermChains(data.xRow(block.start), stride, block.count, block.term.data(),
                                          kQuadLanes * c.r0, kQuadLanes * c.r1, c.i0, std::min(c.i1, inputs),
                                          c.i1 > inputs);
            }
            for (const Cells& c : mine.outputs) {
                sums.outputs.addChains(block.sigmoid.data(), block.residual.data(), block.count, kQuadLanes * c.r0,
                                       kQuadLanes * c.r1, c.i0, std::min(c.i1, units), c.i1 > units);
            }
        }
    }

    // Share `part` of parts() of the cells of both grids, the hidden
    // layer's first, in a contiguous run: the cells' work is about the same,
    // a register's multiplication and addition a pattern. A share reads the
    // terms of its own registers, not every term the first stage formed.
    void shareChains(int inputs, const Layers& sums, int part)
    {
        const int hiddenColumns = inputs + 1;
        const int hiddenCells = sums.hidden.lanes() / kQuadLanes * hiddenColumns;
        const int outputColumns = sums.outputs.units() + 1;
        const int outputCells = sums.outputs.classLanes() / kQuadLanes * outputColumns;
        const ThreadPool::Range mine = ThreadPool::share(hiddenCells + outputCells, part, parts());
        twolayers::rectangles(mine.first, std::min(mine.last, hiddenCells), hiddenColumns, chains[part].hidden);
        twolayers::rectangles(std::max(mine.first, hiddenCells) - hiddenCells, mine.last - hiddenCells, outputColumns,
                              chains[part].outputs);
    }

    ThreadPool& pool;
    std::vector<std::unique_ptr<Layers>> layers;  // each part's
    std::vector<double> losses;                  // a superblock's, in pattern order
    std::vector<PatternBlock> halves[2];         // a superblock's blocks, one half after the other
    std::vector<Chains> chains;                  // parts() shares of the second stage
};

// The solvers' passes of a two-layer network, whatever its head. `shared`
// is the pool when a pass is worth sharing (poolFor), else null.
class TwoLayerSolverPasses {
public:
    virtual ~TwoLayerSolverPasses() = default;
    // The pool of the solvers' passes from now on; null for one thread.
    virtual void useThreads(ThreadPool* pool, int d) = 0;
    virtual double loss(const std::vector<double>& weight, const TwoLayerShape& shape, const Dataset& data,
                        ThreadPool* shared) = 0;
    // The loss, and the gradient's sums into g (zeros).
    virtual double lossGradient(const std::vector<double>& weight, const TwoLayerShape& shape, const Dataset& data,
                                ThreadPool* shared, std::vector<double>& g) = 0;
};

// The passes of a network problem over the two layers of a head, the
// solvers' and the others', on storage kept from pass to pass.
template <class Outputs>
class TwoLayerPasses : public TwoLayerSolverPasses {
public:
    explicit TwoLayerPasses(int d) : passLayers(d) {}

    void useThreads(ThreadPool* pool, int d) override
    {
        sharedPass = pool != nullptr ? std::make_unique<SharedTwoLayerPass<Outputs>>(*pool, d) : nullptr;
    }

    double loss(const std::vector<double>& weight, const TwoLayerShape& shape, const Dataset& data,
                ThreadPool* shared) override
    {
        if (shared != nullptr) {
            sharedPass->assign(weight, shape);
            return sharedPass->loss(data);
        }
        passLayers.assign(weight, shape, HiddenLayer::Pass::Values);
        return passLayers.loss(data);
    }

    double lossGradient(const std::vector<double>& weight, const TwoLayerShape& shape, const Dataset& data,
                        ThreadPool* shared, std::vector<double>& g) override
    {
        passLayers.assign(weight, shape);
        double loss = 0.0;
        if (shared != nullptr) {
            sharedPass->assign(weight, shape);
            loss = sharedPass->lossGradient(data, passLayers);
        } else {
            loss = passLayers.addGradient(data);
        }
        passLayers.gradientSums(g.data());
        return loss;
    }

    // Runs visit(part, layers, start, count) over every block of data at
    // the weights: on shared's threads, each with layers of its own, or as
    // part 0 alone. shared is the pool of useThreads or null.
    template <class Visit>
    void forEachBlock(const std::vector<double>& weight, const TwoLayerShape& shape, const Dataset& data,
                      ThreadPool* shared, Visit visit)
    {
        if (shared == nullptr) {
            passLayers.assign(weight, shape, HiddenLayer::Pass::Values);
            passLayers.forEachBlock(data, [&](int start, int count) { visit(0, passLayers, start, count); });
            return;
        }
        sharedPass->assign(weight, shape);
        sharedPass->forEachBlock(data, visit);
    }

private:
    TwoLayers<Outputs> passLayers;
    std::unique_ptr<SharedTwoLayerPass<Outputs>> sharedPass;
};

#endif
