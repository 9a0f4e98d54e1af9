// The yardstick of a program start: a C++ hello world, dynamically linked
// as the compiler links by default.
#include <iostream>

int main() {
  std::cout << "Hello, world!" << std::endl;
  return 0;
}
