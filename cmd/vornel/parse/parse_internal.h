#pragma once
// The parse functions of the individual commands, shared by the parser's
// source files. Each takes the tokenizer on the command's first word.
#include "cmd/vornel/parse/commands.h"
#include "symbolizer/parser.h"

namespace vornel::detail {

using symbolizer::Parser;

Command parseHelpCommand(Parser& tokens);
Command parseGetCommand(Parser& tokens);
Command parseSetCommand(Parser& tokens);
Command parseWipeCommand(Parser& tokens);
Command parseManifestCommand(Parser& tokens);
Command parseRegisterCommand(Parser& tokens);
Command parseCompileCommand(Parser& tokens);
Command parseLogicCall(Parser& tokens, CallKind kind);
Command parseCallencodeCommand(Parser& tokens);
Command parseCalldecodeCommand(Parser& tokens);
Command parseErrdecodeCommand(Parser& tokens);
Command parseSlothashCommand(Parser& tokens);
Command parseConvertCommand(Parser& tokens);

}  // namespace vornel::detail
