/*
 * Gives each log target an accessor that looks its logger up by name on the first call and keeps
 * the reference in a static local, so later calls skip GetLogger. As the functions are inline, the
 * source files that include the header share the same statics.
 */
#pragma once
// The loggers of the code generator's record operations, one per target.
#include "support/log.h"

namespace codegen {

inline support::logging::Logger& module_log() {
  // The reference is held until the program ends, so the logger must stay where GetLogger found
  // it.
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::module");
  return log;
}

inline support::logging::Logger& function_log() {
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::function");
  return log;
}

inline support::logging::Logger& builder_log() {
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::function::builder");
  return log;
}

inline support::logging::Logger& instruction_log() {
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::instruction");
  return log;
}

// This target's name is the prefix of the five below it: class, state, call, var and expr.
inline support::logging::Logger& compiler_log() {
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::compiler");
  return log;
}

inline support::logging::Logger& class_log() {
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::compiler::class");
  return log;
}

inline support::logging::Logger& state_log() {
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::compiler::state");
  return log;
}

inline support::logging::Logger& call_log() {
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::compiler::call");
  return log;
}

inline support::logging::Logger& var_log() {
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::compiler::var");
  return log;
}

inline support::logging::Logger& expr_log() {
  static support::logging::Logger& log = support::logging::GetLogger("volm_codegen::compiler::expr");
  return log;
}

}  // namespace codegen
