#pragma once
// The entry of the compiler program: logging from LOG_FILTER, the command
// line, the sorted ".mirel" names of the current folder, then one command.
namespace mirel {

// Answers the process's exit status.
int compiler_main(int argc, const char* const* argv);

}  // namespace mirel
