// The network file: what a saved network holds, its text in each version, its
// strict reader and its description.
#ifndef MLPTRAIN_NETWORK_H
#define MLPTRAIN_NETWORK_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "data/inputcolumns.h"
#include "data/inputscaling.h"
#include "problems/activation.h"

// A trained network as a file keeps it, for predictions after training.
//
// The network file is text, one item of the form per line:
//     mlptrain-network 1          the format and its version
//     inputs D                    d, the number of inputs
//     hidden H                    the number of hidden units
//     scaling none                or "scaling minmax" and then D lines
//                                 "MIN MAX", one per input column
//     weights W                   W = H * (D + 2), then H lines of D + 2
//                                 weights each (MlpProblem's layout: the
//                                 output weight, D input weights, the bias)
//     classes K                   then K lines: the training set's distinct
//                                 targets, in order of first occurrence
// Numbers are written with 17 significant digits, so that they read back
// to the same doubles.
//
// A classifier (ClassifierProblem) is kept in version 2 of the format, which
// version 1's readers refuse by its version line:
//     mlptrain-network 2
//     task classify               the only task of version 2
//     inputs D
//     hidden H
//     classes K                   then K lines, class k's name on line k:
//                                 its bytes, with '%', every byte up to the
//                                 space and DEL written as %XX (upper-case
//                                 hexadecimal), so that a name is one item
//     scaling none                or minmax, as in version 1
//     weights W                   W = H * (D + 1) + K * (H + 1), then H lines
//                                 of D + 1 and K lines of H + 1 weights
//                                 (ClassifierProblem's layout)
// A regression network fitted to mapped targets (TargetScaling) is kept in
// version 2 too, as version 1 with the task and its map added:
//     mlptrain-network 2
//     task regress
//     inputs D, hidden H, scaling ...   as in version 1
//     target minmax MIN MAX       the training targets' extremes: an output
//                                 o stands for MIN + o * (MAX - MIN), or
//                                 for MIN + o when they are equal
//     weights W, classes K ...    as in version 1
// Earlier releases wrote any other regression network as version 1.
// Version 3, which every network is written as, holds either task and
// what the table a network was trained on gives it:
//     mlptrain-network 3
//     task classify               or regress
//     inputs D, hidden H          as in version 1
//     columns C                   the table's input columns in the order of
//                                 the inputs, 0 for a data file's; each one
//                                 line, their inputs adding up to D:
//       column NAME numbers fill F      one input; F a finite number, or
//                                       "none" when a missing cell is refused
//       column NAME words L fill K      L 0/1 inputs, one per level, then L
//                                       lines of the levels in byte order;
//                                       K the index of the fill's level, or
//                                       "none"
//     target-name NAME            the target column's
//     classes K ...               a classifier's, as in version 2
//     scaling ...                 as in version 1
//     target none                 a regression's: or "target minmax MIN MAX"
//                                 as in version 2
//     weights W ...               the task's layout, as in versions 1 and 2
//     classes K ...               a regression's, as in version 1; K may be
//                                 0: its targets were no handful of classes
//     about N                     then N lines "KEY VALUE": how the network
//                                 was made. A key is a plain word (a letter,
//                                 then letters, digits and '-'), each once
// Version 4 holds an ensemble, K >= 2 networks of one shape whose
// predictions are averaged (ensemble.h), and is written only for one:
// version 3's lines with the weights line of the task's layout replaced by
//     members K                   then K blocks, one per member, in order:
//       member M seed S           M from 1; S the seed it was trained from
//       weights W ...             the member's weights, as in version 3
// A network of one member is written as version 3.
// Version 5 is version 3 (or 4, with a members line in place of the weights
// line) with, right after the hidden line, the lines of a shape other than
// the default, each at most once and in this order, and is written exactly
// when one of them is there:
//     activation NAME             tanh or relu; absent: sigmoid
//     output-bias                 a regression's output has a bias, its
//                                 last weight: W = H * (D + 2) + 1 (see
//                                 MlpProblem's layout)
//     targets K                   a regression of K >= 2 targets
//                                 (MultiTargetProblem), then K - 1 lines,
//                                 one per target after the first, in order:
//       NAME none                 its name, as target-name writes the
//                                 first's, and its map: none, or
//       NAME minmax MIN MAX       as the target line writes the first's
//                                 The target-name and target lines are
//                                 target 0's. The weights are
//                                 MultiTargetProblem's layout, W = H * (D +
//                                 1) + K * (H + 1): H lines of D + 1 and K
//                                 lines of H + 1 weights, as a classifier's
//                                 with targets for classes; classes is 0.
// A line out of its order, given twice or unknown is refused; a version 5
// file of no shape line, which the writer never makes, reads as version 3's
// or 4's lines would.
// Names, levels and values are encoded as class names are; a lone '%'
// writes the empty text, which a name of a table without a header row and
// a value may be, a level never. A reader refuses a version above the ones
// it knows, saying that it is newer.
//
// A class name is never empty (an item of the file holds at least one byte)
// and no longer than a table's cell may be; on reading, a longer one, two
// classes of one name, a '%' without two hexadecimal digits after it and a
// control character not written as %XX are refused. A column's name and
// a level are held to the same length; an about value to its own.
constexpr std::size_t kMaxClassNameLength = 4096;
constexpr std::size_t kMaxAboutValueLength = 65536;

struct SavedNetwork {
    int inputs = 0;               // d
    int hidden = 0;               // H
    Activation activation = Activation::Sigmoid;  // the hidden units' function
    InputScaling scaling;         // applied to the inputs first; empty: none
    std::vector<double> weights;  // MlpProblem's layout, or ClassifierProblem's for a classifier; an
                                  // ensemble's members' weights one after another
    std::vector<unsigned> seeds;  // an ensemble's: each member's seed, in order; empty: one network
    std::vector<double> classes;  // a regression network's: the training set's pattern classes, while
                                  // targetsAreClasses holds; else none
    TargetScaling target;         // a regression network's outputs are mapped back by it; empty: none
    bool classifier = false;      // from version 2: a ClassifierProblem's weights
    bool outputBias = false;      // version 5: a regression's output has a bias, each member's last weight
    std::vector<std::string> classNames;  // a classifier's, class k's at k; never empty, none empty
    // A network trained from a table: its input columns in the order of the
    // network's inputs (their inputs() add up to `inputs`) and the target
    // column's name. Empty: the inputs are taken by position, as from a data file.
    std::vector<InputColumn> columns;
    std::string targetName;
    // How the network was made, for an audit or a rerun: (key, value) pairs in
    // the order written.
    std::vector<std::pair<std::string, std::string>> about;
    // A regression of K >= 2 targets (MultiTargetProblem's weights): the
    // targets after the first, each its name and its map (target 0's are
    // targetName and target). Empty: one target.
    struct Target {
        std::string name;
        TargetScaling map;
    };
    std::vector<Target> moreTargets;
};

// K, the network's targets: 1 unless it holds more.
int targetCount(const SavedNetwork& network);
// Target k's name and map (from 0).
std::string targetName(const SavedNetwork& network, int k);
TargetScaling targetMap(const SavedNetwork& network, int k);

// A regression's training targets are taken as classes (kept in the network
// file, a class error printed where the output is ours) only while they are a
// handful: at most kMostTargetClasses distinct values, and every class with
// two patterns on average at least.
constexpr std::size_t kMostTargetClasses = 20;
bool targetsAreClasses(std::size_t distinctTargets, std::size_t patterns);

// The networks the file holds: seeds.size() for an ensemble, else 1.
int memberCount(const SavedNetwork& network);
// Member m's weights (from 0), a network's layout.
std::vector<double> memberWeights(const SavedNetwork& network, int member);

// A class name as the file writes it, one item: its bytes with '%', every
// byte up to the space and DEL as %XX.
std::string encodedName(const std::string& name);
// The name an item writes; false, with the problem, for a '%' without two
// hexadecimal digits after it or a byte that is written only as %XX.
bool decodedName(const std::string& item, std::string& name, std::string& problem);

// The text of the network file: version 3, version 4 for an ensemble,
// version 5 for a network of a shape other than the default.
std::string networkText(const SavedNetwork& network);

// The network as a reader takes it in: its kind, sizes, classes, input
// columns, target, scalings and about pairs, a line each or a block.
std::string describeNetwork(const SavedNetwork& network);

// What a problem over the network is made on, since its layout comes from a
// training set: one pattern of network.inputs zeros.
void shapeOf(const SavedNetwork& network, Dataset& shape);

// What readNetworkFile found wrong, for the messages of a program.
struct NetworkFileReport {
    std::string problem;  // empty when the file was accepted
    long long line = 0;   // line of the problem; 0 when it has none
};

// Reads a network file as strictly as a data file is read: a first line
// that is not the format's, an unknown version, a keyword or a count that
// does not match, a value that is not a finite number, a minimum above its
// maximum, in version 3 columns whose inputs do not add up to the
// network's, levels not in byte order, a fill level beyond the levels or
// an about key twice, in version 4 fewer than 2 members or a member
// block out of its turn (a member count that does not match its blocks
// meets another keyword where a block or the file's next item is due),
// a file that ends early (also one whose last line has
// no line break, as the writer ends every line: a copy cut short) or goes
// on after its last item are refused (false, network unchanged, the report says
// why and where).
bool readNetworkFile(const char* path, SavedNetwork& network, NetworkFileReport& report);
// The same of the file's text held in memory (networkText's, as a pickle
// keeps it); a problem's line is the text's line.
bool readNetworkText(const std::string& text, SavedNetwork& network, NetworkFileReport& report);

#endif
