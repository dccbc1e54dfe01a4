#ifndef MLPTRAIN_MAIN_H
#define MLPTRAIN_MAIN_H

// mlptrain [OPTIONS] TRAIN_FILE TEST_FILE: trains a network (ten hidden
// units unless --hidden says otherwise) on the training file and prints the
// training error, the test error and the test class error; returns the
// program's exit status.
int runTraining(int argc, char** argv);

#endif
