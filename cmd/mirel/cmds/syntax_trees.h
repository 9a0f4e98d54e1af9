#pragma once
// What `mirel compile --ast` prints: each file's syntax tree as indented
// JSON without places.
#include <ostream>
#include <vector>

#include "parser/ast.h"

namespace mirel {

// Writes "[", each file's tree indented by two blanks with every object's
// keys in byte order, joined by ", ", then "]" and a line feed. A tree reads
// as the parser's JSON of it (parser/ast_json.h) does after strip_locations
// (compile_output.h). The text is made straight from the tree and written in
// pieces: no JSON value of a tree is ever made, so a large tree costs little
// memory, and running out of it part-way leaves nothing whose clean-up needs
// more (a JSON value's destructor allocates). What was written before such
// a failure stays written.
void write_syntax_trees(std::ostream& out, const std::vector<parser::ParsedFile>& files);

}  // namespace mirel
