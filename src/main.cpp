/*
 * Hands the process arguments to quillary::main and returns its result as the exit status.
 */
#include "startup.hpp"

int main(int argc, char** argv) { return quillary::main(argc, argv); }
