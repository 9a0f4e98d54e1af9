// mirel, the compiler of Mirel logics.
#include "cmd/mirel/entry.h"

int main(int argc, char** argv) { return mirel::compiler_main(argc, argv); }
