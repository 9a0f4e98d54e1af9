#include "volm/runtime/levels.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "support/invariant.h"
#include "volm/runtime/execute.h"
#include "volm/values/class.h"

namespace volm::runtime {

// A level and, right behind it, the room for its registers.
struct Levels::Level {
  Level(Callscope& caller, const Executable& callee, const Program& program, Level* parent, Register* registers,
        values::Ref<values::Callargs> empty)
      : results(std::move(empty)),
        parent(parent),
        callee(&callee),
        scope(caller.engine, *caller.calleeInputs, results->Registers(), program, registers) {}

  // The caller's result, which the callee's YIELDs fill.
  values::Ref<values::Callargs> results;
  Level* parent;
  const Executable* callee;
  // Last, so that it goes first: it refers to the results.
  Callscope scope;
};

// Memory for levels, handed out and taken back in stack order, in chunks
// that are kept for the thread's next calls.
class Levels::Stack {
 public:
  void* Push(std::size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(end_ - top_) < bytes) [[unlikely]] next(bytes);
    void* at = top_;
    top_ += bytes;
    return at;
  }

  // Gives back the memory from `at`, the last block pushed, onwards.
  void Pop(void* at) {
    auto* p = static_cast<std::byte*>(at);
    if (p < base_ || p >= top_) [[unlikely]] support::Abort("levels popped out of order");
    top_ = p;
    if (p == base_ && chunk_ > 0) [[unlikely]] back();
  }

 private:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kChunk = std::size_t{256} << 10;

  struct Chunk {
    std::unique_ptr<std::byte[]> data;
    // Where the chunk's free room began when the next chunk was taken.
    std::size_t used;
  };

  // Goes on in the next chunk, made when there is none yet.
  void next(std::size_t bytes) {
    if (!chunks_.empty()) {
      chunks_[chunk_].used = static_cast<std::size_t>(top_ - base_);
      ++chunk_;
    }
    // A level with all 256 registers takes a few kilobytes.
    if (bytes > kChunk) support::Abort("a level larger than a chunk");
    if (chunk_ == chunks_.size()) {
      // operator new aligns to 16 bytes, as much as a level needs.
      chunks_.push_back({std::unique_ptr<std::byte[]>(new std::byte[kChunk]), 0});
    }
    base_ = top_ = chunks_[chunk_].data.get();
    end_ = base_ + kChunk;
  }
  // Back in the chunk before, where it was left.
  void back() {
    --chunk_;
    base_ = chunks_[chunk_].data.get();
    top_ = base_ + chunks_[chunk_].used;
    end_ = base_ + kChunk;
  }

  std::byte* base_ = nullptr;
  std::byte* top_ = nullptr;
  std::byte* end_ = nullptr;
  std::vector<Chunk> chunks_;
  std::size_t chunk_ = 0;
};

Levels::~Levels() {
  while (top_ != nullptr) pop();
}

Callscope* Levels::Enter(Callscope& caller) {
  const Executable& callee = *caller.callee;
  if (auto in = CheckInputs(caller.engine, callee, *caller.calleeInputs); !in) [[unlikely]] {
    caller.Pass(std::move(in.error()), 30);
    return nullptr;
  }
  if (auto pushed = PushFrame(caller.engine, callee); !pushed) [[unlikely]] {
    caller.Pass(std::move(pushed.error()), 30);
    return nullptr;
  }
  const Program& program = callee.Body()->Decoded();
  if (stack_ == nullptr) stack_ = &threadStack();
  static_assert(sizeof(Level) % alignof(Register) == 0);
  auto* at = static_cast<std::byte*>(stack_->Push(sizeof(Level) + program.Registers() * sizeof(Register)));
  top_ = new (at) Level(caller, callee, program, top_, reinterpret_cast<Register*>(at + sizeof(Level)),
                        spare_ ? std::move(spare_) : values::NewCallargs());
  return &top_->scope;
}

Callscope& Levels::pop() {
  Level* done = top_;
  InterpreterEngine& engine = done->scope.engine;
  top_ = done->parent;
  done->~Level();
  stack_->Pop(done);
  engine.PopCallframe();
  return top_ != nullptr ? top_->scope : *base_;
}

Callscope* Levels::Return(const Op*& next) {
  values::Ref<values::Callargs> results = std::move(top_->results);
  const Executable& callee = *top_->callee;
  Callscope& caller = pop();
  if (auto checked = CheckOutputs(caller.engine, callee, results->Registers()); !checked) [[unlikely]] {
    next = caller.Pass(std::move(checked.error()), 30);
  } else {
    // The call-argument value that the destination held goes, unless
    // another holder keeps it: emptied at once, it is the next call's.
    Register& to = caller.memory.Slot(caller.at->a);
    if (auto* old = to.As<values::Callargs>(); old != nullptr && !old->Shared()) {
      old->Registers().Clear();
      spare_ = values::Ref<values::Callargs>(old);
    }
    to = Register(std::move(results));
    next = caller.at + 1;
  }
  return &caller;
}

Callscope* Levels::Unwind(Exception e) {
  Callscope& caller = pop();
  caller.Pass(std::move(e), 30);
  return &caller;
}

Levels::Stack& Levels::threadStack() {
  thread_local Stack stack;
  return stack;
}

}  // namespace volm::runtime
