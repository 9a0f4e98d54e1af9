#pragma once
// A function's VM register numbers, by register id. Instructions name their
// registers by id only; the assembler fills this table and register reuse
// renumbers it, so a number lives in one place however many operands name
// its register.
//
// A function's registers are made while its body is compiled, so their ids
// form one run: the table covers the ids from the lowest the function names
// to the highest, and an id is found by subtraction.
//
//   RegisterNumbers numbers(RegisterId(40), 3);
//   numbers.set(RegisterId(41), 1);
//   numbers.find(RegisterId(41));  // 1
//   numbers.find(RegisterId(42));  // nullopt: not numbered
//   numbers.find(RegisterId(7));   // nullopt: not one of the function's
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/ids.h"

namespace codegen {

class RegisterNumbers {
 public:
  // What number() gives for an id the table does not number.
  static constexpr std::uint32_t kUnnumbered = UINT32_MAX;

  // Numbers nothing.
  RegisterNumbers() = default;
  // `count` ids from `first`, none numbered yet.
  RegisterNumbers(RegisterId first, std::size_t count);

  // The id's number, kUnnumbered without one: the passes' form, which asks
  // nothing but a compare.
  std::uint32_t number(RegisterId id) const { return Reader(*this).number(id); }
  std::optional<std::uint64_t> find(RegisterId id) const {
    const std::uint32_t n = number(id);
    return n == kUnnumbered ? std::nullopt : std::optional<std::uint64_t>(n);
  }
  // Numbers an id of the table's run; one outside it is a compiler bug and
  // aborts, as does a number past four bytes.
  void set(RegisterId id, std::uint64_t number);

  // The numbers in id order, kUnnumbered where none: what a renumbering
  // pass rewrites.
  std::span<std::uint32_t> entries() { return numbers_; }
  std::span<const std::uint32_t> entries() const { return numbers_; }
  RegisterId first() const { return RegisterId(first_); }

  friend bool operator==(const RegisterNumbers&, const RegisterNumbers&) = default;

  // The table read through plain values, for the passes' inner loops: kept
  // in a table they would be read again after every store through a byte
  // pointer. Valid while the table is not resized. Made from a table
  // implicitly, so that a walk takes either.
  class Reader {
   public:
    Reader(const RegisterNumbers& table)
        : numbers_(table.numbers_.data()), first_(table.first_), size_(table.numbers_.size()) {}

    std::uint32_t number(RegisterId id) const {
      const std::uint64_t at = id.value() - first_;
      return at < size_ ? numbers_[at] : kUnnumbered;
    }

   private:
    const std::uint32_t* numbers_;
    std::uint64_t first_;
    std::uint64_t size_;
  };

 private:
  std::uint64_t first_ = 0;
  std::vector<std::uint32_t> numbers_;
};

}  // namespace codegen
