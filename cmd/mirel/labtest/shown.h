#pragma once
// How a labtest message shows a text it did not write: a value the lab
// printed, an expectation, the lab's own words. A control character would
// act on the terminal or the log (a carriage return wipes the line, an
// escape sequence colours it), and a byte that is not UTF-8 would show as
// U+FFFD, like any other such byte and the character itself, so each is
// shown as an escape instead.
#include <string>
#include <string_view>
#include <utility>

namespace mirel::labtest {

// The text with every control character (C0, DEL, C1) escaped as the lab's
// messages escape them (support::EscapeControls): "\r", "\n", "\t", "\x1b",
// "\u009b", and every byte that is not part of valid UTF-8 as "\xff".
// Everything else stays as it is, quotes and backslashes included.
std::string shown(std::string_view text);

// The same, but line feeds stay: for the lab's answer, shown over its lines.
std::string shown_lines(std::string_view text);

// Whether two texts differ, but shown side by side would look alike: they
// differ only in their white space, or shown() makes them equal (a control
// character against its escape typed out, "\x01").
bool look_alike(std::string_view a, std::string_view b);

// An actual and an expected value as a message shows them side by side:
// both quoted (support::Quote, which escapes a typed backslash too) when
// they look alike; else as shown() gives them.
std::pair<std::string, std::string> shown_apart(std::string_view actual, std::string_view expected);

// What a test expected, as its failure shows it on a line of its own:
// "expected => " and the (cleaned) expectation, "(empty)" for none.
std::string expected_line(std::string_view expectation);

}  // namespace mirel::labtest
