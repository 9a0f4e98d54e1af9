#pragma once
// The levels of one run of the interpreter loop. A CALLR or CALLM of a
// routine or compiled class method does not start another run through the
// engine: the loop pushes a level for the callee on the run it is in, runs
// the callee's code there, and pops the level when the callee halts or
// raises, going on with the caller at the calling op.
//
// A level is the callee's scope. Its registers are a window of a stack of
// registers that every level of every run on the thread shares, taken and
// given back in call order, so a call allocates nothing once the stack has
// grown to the depth of the calls. Its inputs are the slots of the caller's
// call-argument value, read in place; its outputs are the slots of the
// call-argument value that the caller receives, filled in place.
//
// What a level needs of its callee (its code, frame and fields) is read
// once, when the run first enters that callee, and kept for the calls after
// it; so is the routine that a CALLR found through a pointer, which the
// loop calls again through the same pointer without looking it up.
//
// Entering and leaving do what the engine's Run and the callee's Execute do
// around a call, in the same order: the inputs are checked, the frame is
// pushed, the code runs, the frame is popped, the outputs are filled and
// checked. A failure of the checks, a refused frame and the callee's own
// exception are all the caller's call op raising, charged 30.
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "volm/runtime/callscope.h"
#include "volm/runtime/execute.h"
#include "volm/values/class.h"
#include "volm/values/decode.h"

namespace volm::runtime {

class Levels {
 public:
  explicit Levels(Callscope& base) : base_(&base) {}
  // Pops the levels left, should the run end while calls are open.
  ~Levels();
  Levels(const Levels&) = delete;
  Levels& operator=(const Levels&) = delete;

  // Whether the innermost scope is a level, not the run's own scope.
  bool Nested() const { return top_ != nullptr; }

  // The routine that a CALLR finds through the pointer in `ptr`, when a
  // CALLR of this run found it there before (and called it): a routine is
  // found, and is no endpoint, for the run's whole engine. Else nullptr.
  const Executable* Known(const Register& ptr) const {
    return ptr.GetTag() == Register::Tag::Ptr && ptr.AsPointer().Value() == knownPtr_ ? known_ : nullptr;
  }
  // CALLR found `routine` through the pointer in `ptr` and calls it.
  void Remember(const Register& ptr, const Executable& routine) {
    knownPtr_ = ptr.AsPointer().Value();
    known_ = &routine;
  }

  // Makes the call that the innermost scope, `caller`, left for the loop
  // (Callscope::Call): answers the callee's scope, or nullptr when the
  // inputs do not fit or the stack refuses the frame, with that exception
  // parked in the caller.
  [[gnu::noinline]] Callscope* Enter(Callscope& caller);
  // The innermost level halted: pops it, fills and checks its outputs and
  // stores them in the calling op's destination. Answers the caller's scope
  // (whose `at` is the calling op) and sets `next` to the op after the call,
  // or to kRaised with the outputs' failure parked.
  Callscope* Return(const Op*& next);
  // The innermost level raised e: pops it and parks e in the caller.
  // Answers the caller's scope.
  Callscope* Unwind(Exception e);

 private:
  struct Level;
  class Stack;
  // The check of a call's inputs or outputs against fields that the
  // registers' tags decide: at most RegisterSet::kInline fields, each of a
  // primitive type that a register holds in itself (bool, u64, i64, ptr)
  // but for one field of a class type (a method's receiver), which a class
  // value made from that very type fits. It then costs a compare per field.
  // For other fields it cannot tell and answers false, and values::Fits
  // decides.
  class Tags {
   public:
    // Cannot tell.
    Tags() = default;
    explicit Tags(const datatypes::TypeFields& fields);
    // true when the set fits the fields; false when it does not or when
    // the check cannot tell.
    bool Fit(const RegisterSet& set) const {
      if (!set.TagsAre(tags_.data(), count_)) return false;
      if (classType_ == nullptr) return true;
      const auto* value = set.Get(classSlot_).As<values::Class>();
      return value != nullptr && value->Type().get() == classType_;
    }

   private:
    // More fields than a set holds inline when it cannot tell.
    std::uint8_t count_ = 0xFF;
    std::uint8_t classSlot_ = 0;
    std::array<Register::Tag, RegisterSet::kInline> tags_{};
    // The type of the class field, if there is one.
    const datatypes::Datatype* classType_ = nullptr;
  };
  // What entering a level reads of its callee.
  struct Callee {
    const Executable* executable = nullptr;
    const Program* program = nullptr;
    // The level's room on the stack, its registers included, rounded up to
    // the stack's alignment.
    std::size_t bytes = 0;
    // The callee's frame, as pushed.
    Callframe frame{{}, {}, 0};
    const datatypes::TypeFields* inputs = nullptr;
    const datatypes::TypeFields* outputs = nullptr;
    Tags inputTags;
    Tags outputTags;
  };

  // Reads what entering a level needs of the callee.
  [[gnu::noinline]] void prepare(const Executable& callee);
  // Enter for the calls that the quick way does not take: another callee
  // than the last, inputs that the tags cannot tell, no spare result value,
  // a stack or frame list that must grow first, a refusal.
  [[gnu::noinline]] Callscope* enterSlow(Callscope& caller);
  // Enter's way out when the inputs do not fit or the stack is full.
  [[gnu::cold]] Callscope* refuse(Callscope& caller, Exception e);

  // Destroys the innermost level and pops its frame; answers the scope
  // under it.
  Callscope& pop();
  Stack& stack();
  [[gnu::noinline]] static Stack& threadStack();

  Callscope* base_;
  Level* top_ = nullptr;
  // The thread's stack, looked up at the run's first call.
  Stack* stack_ = nullptr;
  // An empty call-argument value for the next call's results: the one that
  // the last return replaced, when nothing else held it.
  values::Ref<values::Callargs> spare_;
  // The callee entered last.
  Callee prepared_;
  // The routine that the last CALLR to look one up found, and its pointer.
  std::uint64_t knownPtr_ = 0;
  const Executable* known_ = nullptr;
};

// A level and, right behind it, the room for its registers.
struct Levels::Level {
  Level(Callscope& caller, const Callee& callee, Level* parent, Register* registers,
        values::Ref<values::Callargs> empty)
      : results(std::move(empty)),
        parent(parent),
        callee(callee.executable),
        outputs(callee.outputs),
        outputTags(callee.outputTags),
        scope(caller.engine, *caller.calleeInputs, results->Registers(), *callee.program, registers) {}
  [[gnu::always_inline]] ~Level() = default;

  // The caller's result, which the callee's YIELDs fill.
  values::Ref<values::Callargs> results;
  Level* parent;
  const Executable* callee;
  const datatypes::TypeFields* outputs;
  Tags outputTags;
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

  // Whether the chunk in use holds a block of `bytes`, a multiple of kAlign;
  // PushInChunk then takes it.
  bool Holds(std::size_t bytes) const { return static_cast<std::size_t>(end_ - top_) >= bytes; }
  void* PushInChunk(std::size_t bytes) {
    void* at = top_;
    top_ += bytes;
    return at;
  }

  // Gives back the memory from `at`, the last block pushed, onwards.
  void Pop(void* at) {
    auto* p = static_cast<std::byte*>(at);
    if (p < base_ || p >= top_) [[unlikely]] outOfOrder();
    top_ = p;
    if (p == base_ && chunk_ > 0) [[unlikely]] back();
  }

  static constexpr std::size_t kAlign = alignof(std::max_align_t);

 private:
  static constexpr std::size_t kChunk = std::size_t{256} << 10;

  struct Chunk {
    std::unique_ptr<std::byte[]> data;
    // Where the chunk's free room began when the next chunk was taken.
    std::size_t used;
  };

  // Goes on in the next chunk, made when there is none yet.
  [[gnu::noinline]] void next(std::size_t bytes);
  // Back in the chunk before, where it was left.
  [[gnu::noinline]] void back();
  [[noreturn, gnu::cold]] static void outOfOrder();

  std::byte* base_ = nullptr;
  std::byte* top_ = nullptr;
  std::byte* end_ = nullptr;
  std::vector<Chunk> chunks_;
  std::size_t chunk_ = 0;
};

inline Levels::Stack& Levels::stack() {
  if (stack_ == nullptr) [[unlikely]] stack_ = &threadStack();
  return *stack_;
}

[[gnu::always_inline]] inline Callscope& Levels::pop() {
  Level* done = top_;
  InterpreterEngine& engine = done->scope.engine;
  top_ = done->parent;
  done->~Level();
  stack_->Pop(done);
  engine.PopCallframe();
  return top_ != nullptr ? top_->scope : *base_;
}

[[gnu::always_inline]] inline Callscope* Levels::Return(const Op*& next) {
  values::Ref<values::Callargs> results = std::move(top_->results);
  const Executable& callee = *top_->callee;
  const datatypes::TypeFields& outputs = *top_->outputs;
  const bool tagsFit = top_->outputTags.Fit(results->Registers());
  Callscope& caller = pop();
  if (!tagsFit && !values::Fits(results->Registers(), outputs)) [[unlikely]] {
    if (auto checked = detail::CheckOutputs(caller.engine, callee, results->Registers()); !checked) {
      next = caller.Pass(std::move(checked.error()), 30);
      return &caller;
    }
  }
  // The call-argument value that the destination held goes, unless another
  // holder keeps it: emptied at once, it is the next call's.
  Register& to = caller.memory.Slot(caller.at->a);
  if (auto* old = to.As<values::Callargs>(); old != nullptr && !old->Shared()) {
    old->Registers().Clear();
    spare_ = to.Take<values::Callargs>();
  }
  to = Register(std::move(results));
  next = caller.at + 1;
  return &caller;
}

inline Callscope* Levels::Unwind(Exception e) {
  Callscope& caller = pop();
  caller.Pass(std::move(e), 30);
  return &caller;
}

}  // namespace volm::runtime
