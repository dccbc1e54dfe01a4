// RandomStream: rand()'s sequence with a state of its own, so that runs on
// several threads each draw their own.
#ifndef MLPTRAIN_RANDOMSTREAM_H
#define MLPTRAIN_RANDOMSTREAM_H

#include <stdlib.h>

// A random sequence with a state of its own: after RandomStream(seed) the
// draws are exactly those of the C library's rand() after srand(seed), but
// streams do not share the process's one state, so that runs on several
// threads each draw their own sequence. A stream is used by one thread at
// a time.
class RandomStream {
public:
    explicit RandomStream(unsigned seed);
    RandomStream(const RandomStream&) = delete;
    RandomStream& operator=(const RandomStream&) = delete;

    // The next number of the sequence, from 0 to 2147483647.
    int next();

private:
    // The state's size of the generator rand() uses after srand.
    static constexpr int kStateBytes = 128;

    char state[kStateBytes];
    random_data data;  // points into state
};

#endif
