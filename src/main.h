#ifndef MLPTRAIN_MAIN_H
#define MLPTRAIN_MAIN_H

// Trains a network of ten hidden units on the training file argv[1] and
// prints the training error, the test error on argv[2] and the test class
// error; returns the program's exit status.
int runTraining(int argc, char** argv);

#endif
