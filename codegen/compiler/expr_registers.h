#pragma once
// The registers that hold an expression's results, in order. Nearly every
// expression gives one, which is held in place; only a call with more
// outputs puts its list on the heap.
//
//   ExprRegisters one{r};              // no allocation
//   ExprRegisters outputs(results);    // a call's list, taken over
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "codegen/ids.h"

namespace codegen::compiler {

class ExprRegisters {
 public:
  ExprRegisters() = default;
  ExprRegisters(std::initializer_list<RegisterId> registers) : size_(registers.size()) {
    if (size_ == 1) {
      one_ = *registers.begin();
    } else {
      many_.assign(registers);
    }
  }
  // NOLINTNEXTLINE: a list of registers is taken as the results it names.
  ExprRegisters(std::vector<RegisterId> registers) : size_(registers.size()) {
    if (size_ == 1) {
      one_ = registers.front();
    } else {
      many_ = std::move(registers);
    }
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const RegisterId* begin() const { return size_ == 1 ? &one_ : many_.data(); }
  const RegisterId* end() const { return begin() + size_; }
  RegisterId front() const { return *begin(); }
  RegisterId operator[](std::size_t i) const { return begin()[i]; }

  friend bool operator==(const ExprRegisters& a, const ExprRegisters& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  RegisterId one_;
  std::size_t size_ = 0;
  std::vector<RegisterId> many_;
};

}  // namespace codegen::compiler
