/*
 * Checks SkipStdin by putting a file on descriptor 0 and reading what is left there after the
 * skip.
 */
#include "wav/skip_stdin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/cli_runner.h"

namespace sondrix {
namespace {

// Standard input taken from a file for the length of one test.
class StdinFromFile {
 public:
  StdinFromFile(const test::TempDir& dir, const std::string& bytes) {
    dir.Write("stdin.bin", bytes);
    saved_ = dup(0);
    FILE* f = fopen(dir.File("stdin.bin").c_str(), "rb");
    // Descriptor 0 now refers to the open file on its own, so closing f leaves it readable, and
    // nothing was read through f that could have moved its position.
    dup2(fileno(f), 0);
    fclose(f);
  }
  ~StdinFromFile() {
    dup2(saved_, 0);
    close(saved_);
  }
  // Reads the descriptor itself, so bytes that a buffered reader had taken ahead would be missing
  // from the result.
  std::string Rest() {
    std::string rest;
    char buf[512];
    ssize_t n;
    while ((n = read(0, buf, sizeof buf)) > 0) rest.append(buf, static_cast<size_t>(n));
    return rest;
  }

 private:
  int saved_;
};

std::string Counting(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(SkipStdin, DropsExactlyTheCountOverSeveralReads) {
  test::TempDir dir;
  const std::string data = Counting(1000);
  for (uint32_t count : {0u, 1u, 256u, 257u, 600u}) {
    SCOPED_TRACE(count);
    StdinFromFile in(dir, data);
    EXPECT_TRUE(SkipStdin(count));
    EXPECT_EQ(in.Rest(), data.substr(count));
  }
}

TEST(SkipStdin, ShortStreamEndsTheSkip) {
  test::TempDir dir;
  StdinFromFile in(dir, Counting(300));
  EXPECT_FALSE(SkipStdin(1000));
  EXPECT_EQ(in.Rest(), "");
}

}  // namespace
}  // namespace sondrix
