#pragma once
// Call frames: one per active call of a VM call (the root, each routine,
// class method, library builtin and builtin method running inside it). The
// frames, outermost first, give the call trace that every exception carries.
//
// Frames are made and dropped on every call, so they hold no text of their
// own: scope and label are views of texts that the callee owns (a routine's
// name, a builtin method's type text) and the running instruction is kept as
// a pointer to its op in the callee's decoded code. The callee outlives its
// frame: Execute pushes the frame and pops it before returning. Text, and the
// running line, are only worked out when a trace is read, that is, when an
// exception is raised.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace volm::runtime {

class Program;
struct Op;

class Callframe {
 public:
  Callframe(std::string_view scope, std::string_view label, std::uint64_t point)
      : scope_(scope), label_(label), point_(point) {}

  std::string_view Scope() const { return scope_; }
  std::string_view Label() const { return label_; }
  std::uint64_t Point() const { return point_; }
  // Records the running instruction, an op of the program, which must stay
  // alive while the frame is on a stack.
  void Mark(const Program& program, const Op* op) {
    program_ = &program;
    op_ = op;
  }

  // The trace line: "routine.Get() [0x3] ... [0x5: ADD 0x3 0x1 0x2]";
  // the root frame prints "runtime.root()".
  std::string String() const;

 private:
  std::string_view scope_;
  std::string_view label_;
  std::uint64_t point_;
  // Both null until the first instruction is marked.
  const Program* program_ = nullptr;
  const Op* op_ = nullptr;
};

class Callstack {
 public:
  static constexpr std::size_t kMaxDepth = 1024;

  // Appends the frame; false, and nothing changes, at kMaxDepth frames.
  bool Push(const Callframe& frame) {
    if (frames_.size() >= kMaxDepth) [[unlikely]] return false;
    frames_.push_back(frame);
    return true;
  }
  // The same, making the frame in place: a frame built elsewhere and copied
  // in costs a store-forwarding stall on every call.
  bool Push(std::string_view scope, std::string_view label, std::uint64_t point) {
    if (frames_.size() >= kMaxDepth) [[unlikely]] return false;
    frames_.emplace_back(scope, label, point);
    return true;
  }
  // Marks the innermost frame with the caller's running op (Inject) and
  // pushes the callee's frame, without growing the list: false, and nothing
  // changes, when there is no frame to mark, at kMaxDepth frames, or when
  // the list has no room left (Push then makes it). It copies a frame that
  // was made once and kept, not one just built.
  bool MarkAndPushInRoom(const Program& program, const Op* op, const Callframe& frame) {
    if (frames_.empty() || frames_.size() >= kMaxDepth || frames_.size() == frames_.capacity()) [[unlikely]] {
      return false;
    }
    // Tells the compiler that push_back does not grow the list here.
    if (frames_.size() == frames_.capacity()) __builtin_unreachable();
    frames_.back().Mark(program, op);
    frames_.push_back(frame);
    return true;
  }
  // Drops the innermost frame; nothing on an empty stack.
  void Pop() {
    if (!frames_.empty()) frames_.pop_back();
  }
  // The innermost frame, or nullptr.
  Callframe* Head() { return frames_.empty() ? nullptr : &frames_.back(); }
  const Callframe* Head() const { return frames_.empty() ? nullptr : &frames_.back(); }
  // Marks the innermost frame with the running instruction.
  void Inject(const Program& program, const Op* op) {
    if (!frames_.empty()) [[likely]] frames_.back().Mark(program, op);
  }
  std::uint64_t Depth() const { return frames_.size(); }
  // One line per frame, outermost first.
  std::vector<std::string> Trace() const;

 private:
  std::vector<Callframe> frames_;
};

}  // namespace volm::runtime
