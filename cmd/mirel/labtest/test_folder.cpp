#include "cmd/mirel/labtest/test_folder.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace mirel::labtest {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The largest multiple of the alphabet's size that a byte can reach: bytes
// from here up are drawn again, so every character is equally likely.
constexpr unsigned kUnbiasedBelow = 256 / kAlphabet.size() * kAlphabet.size();

}  // namespace

support::Result<std::string> random_letters_and_digits(std::size_t n) {
  std::string out;
  out.reserve(n);
  unsigned char buf[32];
  while (out.size() < n) {
    const ssize_t got = ::getrandom(buf, sizeof buf, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return support::Fail(std::strerror(errno));
    for (ssize_t i = 0; i < got && out.size() < n; ++i) {
      if (buf[i] < kUnbiasedBelow) out.push_back(kAlphabet[buf[i] % kAlphabet.size()]);
    }
  }
  return out;
}

std::string temporary_folder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (const char* value = ::secure_getenv(name)) return value;
  }
  return "/tmp";
}

support::Result<std::string> create_test_folder() {
  const std::string temp = temporary_folder();
  const auto letters = random_letters_and_digits(6);
  if (!letters) return std::unexpected(letters.error());
  const std::string folder = (std::filesystem::path(temp) / ("mireltest_" + *letters)).string();
  // An empty name is no folder, not the current one.
  const int err = temp.empty() ? ENOENT : ::mkdir(folder.c_str(), 0700) != 0 ? errno : 0;
  if (err != 0) {
    return support::Failf("cannot create a folder in the temporary folder '{}': {}", temp, std::strerror(err));
  }
  return folder;
}

}  // namespace mirel::labtest
