// The stream on the C library's reentrant generator, seeded as srand seeds
// rand().
#include "threads/randomstream.h"

RandomStream::RandomStream(unsigned seed) : state{}, data{}
{
    // A state of this size makes the generator of srand and rand, seeded
    // here; the C library asks for data zeroed first.
    initstate_r(seed, state, sizeof state, &data);
}

int RandomStream::next()
{
    int32_t value = 0;
    random_r(&data, &value);
    return value;
}
