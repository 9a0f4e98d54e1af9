#pragma once
// The private folder of one module's lab run: a fresh folder below the
// platform's temporary folder that holds the lab directory and the formula
// file, readable by this user alone.
#include <string>

#include "support/error.h"

namespace mirel::labtest {

// n characters drawn uniformly and independently from A-Z, a-z and 0-9 by
// the system's secure random source (an error with the system's text when
// that source cannot be read).
support::Result<std::string> random_letters_and_digits(std::size_t n);

// The platform's temporary folder as the C++ library finds it: the first of
// TMPDIR, TMP, TEMP and TEMPDIR that is set, else /tmp.
std::string temporary_folder();

// Creates temporary_folder()/"mireltest_" + 6 random letters and digits, one
// level only and with mode 0700, and returns its path. A path that exists
// already, like any failure, is an error naming the temporary folder, with
// the system's text.
support::Result<std::string> create_test_folder();

}  // namespace mirel::labtest
