// vornel, the lab: a sandbox for simulating logic calls without a network.
#include <unistd.h>

#include <iostream>

#include "cmd/vornel/lab/cli.h"

int main(int argc, char** argv) {
  vornel::lab::RegisterEngines();
  const vornel::lab::Terminals terminals{.out = ::isatty(STDOUT_FILENO) == 1, .err = ::isatty(STDERR_FILENO) == 1};
  return vornel::lab::Main(argc, argv, std::cout, std::cerr, terminals);
}
