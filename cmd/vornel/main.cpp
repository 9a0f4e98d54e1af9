// vornel, the lab: a sandbox for simulating logic calls without a network.
#include <iostream>

#include "cmd/vornel/lab/cli.h"

int main(int argc, char** argv) {
  vornel::lab::RegisterEngines();
  return vornel::lab::Main(argc, argv, std::cout, std::cerr);
}
