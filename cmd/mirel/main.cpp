// mirel, the compiler of Mirel logics.
#include "cmd/mirel/entry.h"
#include "support/heap.h"

int main(int argc, char** argv) {
  // A 10,000-line module peaks near 40 MiB: one growth covers it.
  support::ReserveHeap(std::size_t{64} << 20);
  return mirel::compiler_main(argc, argv);
}
