#include "volm/runtime/levels.h"

#include "support/invariant.h"

namespace volm::runtime {

void Levels::Stack::next(std::size_t bytes) {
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

void Levels::Stack::back() {
  --chunk_;
  base_ = chunks_[chunk_].data.get();
  top_ = base_ + chunks_[chunk_].used;
  end_ = base_ + kChunk;
}

void Levels::Stack::outOfOrder() { support::Abort("levels popped out of order"); }

Levels::~Levels() {
  while (top_ != nullptr) pop();
}

void Levels::prepare(const Executable& callee) {
  const Program& program = callee.Body()->Decoded();
  static_assert(sizeof(Level) % alignof(Register) == 0);
  prepared_ = {.executable = &callee,
               .program = &program,
               .bytes = sizeof(Level) + program.Registers() * sizeof(Register),
               .scope = callee.FrameScope(),
               .name = callee.Name(),
               .point = callee.Point(),
               .inputs = &callee.Callfields().Inputs,
               .outputs = &callee.Callfields().Outputs};
}

Callscope* Levels::refuse(Callscope& caller, Exception e) {
  caller.Pass(std::move(e), 30);
  return nullptr;
}

Levels::Stack& Levels::threadStack() {
  thread_local Stack stack;
  return stack;
}

}  // namespace volm::runtime
