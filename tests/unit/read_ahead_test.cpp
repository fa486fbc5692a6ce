#include "engine/read_ahead.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/cli_runner.h"

namespace sondrix {
namespace {

constexpr uint32_t kBytes = 4096 + 1024;  // an engine buffer: -buf 4 and its spare

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 99;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

struct Fill {
  uint32_t offset, count;
  uint64_t then;
  uint32_t expect_got;
};

// Fills that ask for what was read ahead, for less, for more, behind carried
// bytes, with nothing announced and past the end: the bytes come in the
// order of the file, and a fill that asks for just what was read ahead gets
// its buffer handed over.
TEST(ReadAhead, TheBytesComeInTheirOrderWhateverTheFillsAsk) {
  test::TempDir dir;
  const std::string content = Pattern(40000);
  dir.Write("in.wav", content);
  const int fd = open(dir.File("in.wav").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  RunSettings s;
  StartReadAhead(s, fd, kBytes);
  const Fill fills[] = {
      {0, 4096, 4096, 4096},  // read itself, 4096 read ahead
      {0, 4096, 4096, 4096},  // handed over
      {0, 1000, 4096, 1000},  // less than was read ahead
      {0, 4096, 4096, 4096},  // the rest of it and more from the file
      {96, 4000, 4096, 4000}, // behind carried bytes: copied
      {0, 4096, 0, 4096},     // nothing announced: none read ahead
      {0, 5000, 4096, 5000},  // read itself
      {0, 4096, 4096, 4096},  // handed over
      {0, 4096, 4096, 4096},
      {0, 4096, 4096, 4096},  // 38672 bytes so far
      {0, 4096, 4096, 1328},  // the file ends in what was read ahead
      {0, 4096, 4096, 0},
  };
  std::vector<uint8_t> buffer(kBytes, 0);
  std::string seen;
  int handed_over = 0;
  for (const Fill& f : fills) {
    const uint8_t* before = buffer.data();
    uint32_t got = 12345;
    std::string error;
    ASSERT_TRUE(ReadAheadInto(fd, buffer, f.offset, f.count, got, error, f.then)) << error;
    ASSERT_EQ(got, f.expect_got) << seen.size();
    ASSERT_EQ(buffer.size(), kBytes);
    if (buffer.data() != before) ++handed_over;
    seen.append(reinterpret_cast<const char*>(buffer.data()) + f.offset, got);
  }
  EXPECT_EQ(seen, content);
  EXPECT_EQ(handed_over, 4);

  // A file that has grown since its end was met is read on.
  const std::string more = Pattern(500);
  const int append = open(dir.File("in.wav").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(append, 0);
  ASSERT_EQ(write(append, more.data(), more.size()), 500);
  close(append);
  uint32_t grown = 0;
  std::string failure;
  ASSERT_TRUE(ReadAheadInto(fd, buffer, 0, 4096, grown, failure, 4096));
  EXPECT_EQ(grown, 500u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 500), more);
  DropReadAhead();

  // After a drop the input can be moved: the next fill reads the new place.
  ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
  uint32_t got = 0;
  std::string error;
  ASSERT_TRUE(ReadAheadInto(fd, buffer, 0, 4096, got, error, 4096));
  ASSERT_TRUE(ReadAheadInto(fd, buffer, 0, 300, got, error, 4096));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 300),
            content.substr(4196, 300));
  DropReadAhead();
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  ASSERT_TRUE(ReadAheadInto(fd, buffer, 0, 10, got, error, 0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 10), content.substr(0, 10));
  DropReadAhead();
  close(fd);
}

// The process's own memory as a regular file: a page that is mapped, then
// one that is not, whose read fails. The failure met while reading ahead is
// told by the fill that reaches it, with the bytes before it; the fill
// before it gets its bytes and no failure.
TEST(ReadAhead, AFailureAheadIsToldByTheFillThatMeetsIt) {
  const long page = sysconf(_SC_PAGESIZE);
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(munmap(static_cast<char*>(map) + page, page), 0);
  std::memset(map, 0x5A, page);
  const int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /proc/self/mem";
  const off_t at = static_cast<off_t>(reinterpret_cast<uintptr_t>(map) + page - 3000);
  ASSERT_EQ(lseek(fd, at, SEEK_SET), at);
  RunSettings s;
  StartReadAhead(s, fd, kBytes);
  std::vector<uint8_t> buffer(kBytes, 0);
  uint32_t got = 0;
  std::string error;
  ASSERT_TRUE(ReadAheadInto(fd, buffer, 0, 2000, got, error, 2000)) << error;
  EXPECT_EQ(got, 2000u);
  // 1000 mapped bytes were read ahead before the failure.
  EXPECT_FALSE(ReadAheadInto(fd, buffer, 0, 2000, got, error, 2000));
  EXPECT_EQ(got, 1000u);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(buffer[999], 0x5A);
  DropReadAhead();
  close(fd);
  munmap(map, page);
}

// A pipe is never read ahead: what it holds past a fill stays in it.
TEST(ReadAhead, APipeIsReadOnlyAsFarAsEachFillAsks) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string sent = Pattern(3000);
  ASSERT_EQ(write(fds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  RunSettings s;
  StartReadAhead(s, fds[0], kBytes);
  std::vector<uint8_t> buffer(kBytes, 0);
  uint32_t got = 0;
  std::string error;
  ASSERT_TRUE(ReadAheadInto(fds[0], buffer, 0, 1000, got, error, 4096));
  EXPECT_EQ(got, 1000u);
  DropReadAhead();
  close(fds[1]);
  std::string rest(3000, '\0');
  EXPECT_EQ(read(fds[0], rest.data(), rest.size()), 2000);
  EXPECT_EQ(rest.substr(0, 2000), sent.substr(1000));
  close(fds[0]);
}

}  // namespace
}  // namespace sondrix
