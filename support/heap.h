#pragma once
// A program that builds tens of megabytes of small objects once and exits
// pays, on a virtual machine, more for the first touch of each fresh 4 KiB
// page than for much of its own work. ReserveHeap grows the heap once by
// `bytes`, keeps it grown (no trimming; large blocks are carved from it too,
// not mapped one by one) and asks the kernel to back it with huge pages
// where it can: a 2 MiB page costs one fault instead of 512. Nothing but
// the fault count changes; where the kernel or the allocator says no, the
// heap works as before.
#include <cstddef>

namespace support {

// Returns how far the heap grew (0 when the allocator does not grow it by
// moving the program break, as under a sanitizer).
std::size_t ReserveHeap(std::size_t bytes);

}  // namespace support
