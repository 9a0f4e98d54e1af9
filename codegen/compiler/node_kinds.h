#pragma once

// For the visitors over syntax nodes: one branch serves several kinds.
#include <type_traits>

namespace codegen::compiler {

template <class T, class... Ts>
constexpr bool is_one_of = (std::is_same_v<T, Ts> || ...);

}  // namespace codegen::compiler
