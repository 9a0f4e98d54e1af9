/*
 * Enters the levels on which the interpreter loop runs its nested calls, and manages the memory
 * they stand on. A call first tries a short path that relies on what earlier calls left behind:
 * the prepared callee, the thread's stack and a spare result value. What that path cannot take
 * goes to a slower one, which prepares the callee, checks the inputs in full and parks a refusal
 * in the caller.
 */
#include "volm/runtime/levels.h"

#include <algorithm>
#include <iterator>

#include "support/invariant.h"

namespace volm::runtime {

// A block never spans two chunks, so the rest of the current one stays unused. On the very first
// push there is no chunk to leave and chunk_ stays 0.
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

// The chunk being left stays in chunks_, so calls that cross the boundary again allocate nothing.
void Levels::Stack::back() {
  --chunk_;
  base_ = chunks_[chunk_].data.get();
  top_ = base_ + chunks_[chunk_].used;
  end_ = base_ + kChunk;
}

void Levels::Stack::outOfOrder() { support::Abort("levels popped out of order"); }

Levels::Tags::Tags(const datatypes::TypeFields& fields) {
  // The registers that hold their value in themselves, one of each tag.
  static const Register kInline[] = {values::Bool(false), values::U64(0), values::I64(0), values::Pointer(0)};
  const auto positions = fields.Positions();
  // Returning early keeps count_ at 0xFF, so Fit leaves the decision to the full check.
  if (positions.size() > tags_.size()) return;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const auto* held = std::ranges::find_if(
        kInline, [&](const Register& r) { return values::PrimitiveOf(r) == positions[i].primitive; });
    if (held != std::end(kInline)) {
      tags_[i] = held->GetTag();
      continue;
    }
    const datatypes::Datatype* type = fields.Get(positions[i].slot)->Type.get();
    // There is room for one class type, so a second one gives up. A receiver followed by a u64
    // ends with classSlot_ 0 and count_ 2.
    if (type->Kind() != datatypes::Kind::Class || classType_ != nullptr) {
      classType_ = nullptr;
      return;
    }
    tags_[i] = Register::Tag::Heap;
    classSlot_ = static_cast<std::uint8_t>(i);
    classType_ = type;
  }
  count_ = static_cast<std::uint8_t>(positions.size());
}

Levels::~Levels() {
  while (top_ != nullptr) pop();
}

// The common call, in fewer steps than enterSlow: the callee entered last,
// inputs that fit, a spare result value and room on both stacks.
Callscope* Levels::Enter(Callscope& caller) {
  const Callee& callee = prepared_;
  InterpreterEngine& engine = caller.engine;
  if (caller.callee != callee.executable || stack_ == nullptr || !spare_) [[unlikely]] return enterSlow(caller);
  if (!callee.inputTags.Fit(*caller.calleeInputs)) [[unlikely]] return enterSlow(caller);
  // Room is tested before the frame is pushed, so falling back from a full chunk leaves no frame
  // that enterSlow would push again.
  if (!stack_->Holds(callee.bytes) || !engine.Stack().MarkAndPushInRoom(*caller.program, caller.at, callee.frame))
      [[unlikely]] {
    return enterSlow(caller);
  }
  auto* at = static_cast<std::byte*>(stack_->PushInChunk(callee.bytes));
  top_ = new (at) Level(caller, callee, top_, reinterpret_cast<Register*>(at + sizeof(Level)), std::move(spare_));
  return &top_->scope;
}

Callscope* Levels::enterSlow(Callscope& caller) {
  caller.Publish();
  if (caller.callee != prepared_.executable) prepare(*caller.callee);
  const Callee& callee = prepared_;
  InterpreterEngine& engine = caller.engine;
  // Cheapest check first: CheckInputs runs only when both others say no, and the call still goes
  // on if it accepts.
  if (!callee.inputTags.Fit(*caller.calleeInputs) && !values::Fits(*caller.calleeInputs, *callee.inputs)) {
    if (auto in = detail::CheckInputs(engine, *callee.executable, *caller.calleeInputs); !in) {
      return refuse(caller, std::move(in.error()));
    }
  }
  if (!engine.PushCallframe(callee.frame)) return refuse(caller, MaxCallDepth(engine));
  auto* at = static_cast<std::byte*>(stack().Push(callee.bytes));
  top_ = new (at) Level(caller, callee, top_, reinterpret_cast<Register*>(at + sizeof(Level)),
                        spare_ ? std::move(spare_) : values::NewCallargs());
  return &top_->scope;
}

// This overwrites the previous callee even while its levels are open, so each Level copies what
// its return needs.
void Levels::prepare(const Executable& callee) {
  const Program& program = callee.Body()->Decoded();
  static_assert(sizeof(Level) % alignof(Register) == 0);
  // PushInChunk does not round, so bytes is rounded here: with an alignment of 16, 1000 becomes
  // 1008.
  prepared_ = {.executable = &callee,
               .program = &program,
               .bytes = (sizeof(Level) + program.Registers() * sizeof(Register) + Stack::kAlign - 1) &
                        ~(Stack::kAlign - 1),
               .frame = Callframe(callee.FrameScope(), callee.Name(), callee.Point()),
               .inputs = &callee.Callfields().Inputs,
               .outputs = &callee.Callfields().Outputs,
               .inputTags = Tags(callee.Callfields().Inputs),
               .outputTags = Tags(callee.Callfields().Outputs)};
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
