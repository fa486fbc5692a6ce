// Runs the built sondrix binary in a fresh temporary directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sondrix::test {

struct RunResult {
  int exit_status = -1;   // exit code, or 128 + signal number
  bool timed_out = false;
  std::string out;        // raw stdout bytes
  std::string err;        // raw stderr bytes (CP932 unless the charset is forced)
};

struct RunOptions {
  std::string stdin_data;                  // fed to the program's stdin, then closed
  bool close_stdin = false;                // no stdin at all (fd 0 closed)
  std::string stdin_file;                  // stdin redirected from this file (as "< file")
  std::vector<std::string> env;            // extra NAME=VALUE entries (after the defaults)
  double timeout_seconds = 60.0;
  std::string cwd;                         // empty: the TempDir's path
};

// The whole content of a file (empty when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// A temporary directory removed with everything in it at the end of the test.
class TempDir {
 public:
  // Where it is made: the temporary directory, or in memory (/dev/shm) when
  // that can be written, for a test that makes very many small files.
  enum Where { kTemporary, kInMemory };
  explicit TempDir(Where where = kTemporary);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// Path of the built binary: SONDRIX_TEST_BIN when set (e.g. sondrix.exe),
// else the one built next to the tests.
std::string SondrixBinary();

// The command prefix that runs the binary, from SONDRIX_TEST_WRAPPER split
// at blanks (e.g. "wine"); empty when the binary runs directly.
std::vector<std::string> TestWrapper();
bool UnderWrapper();

// Skips the calling test when the binary runs under a wrapper that cannot
// give what the test needs; the reason is shown with the skip.
#define SONDRIX_SKIP_UNDER_WRAPPER(reason)                                          \
  do {                                                                             \
    if (::sondrix::test::UnderWrapper()) GTEST_SKIP() << "under the wrapper: " << (reason); \
  } while (0)

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif

// A run of gigabytes is made once, in the release suite: skipped under a
// sanitizer (what: what it reads or writes, shown with the skip).
#define SONDRIX_SKIP_UNDER_SANITIZER(what)                                                   \
  do {                                                                                      \
    if (::sondrix::test::kUnderSanitizer) GTEST_SKIP() << "once, in the release suite: " << (what); \
  } while (0)

// Skips the calling test where the file system of path has fewer than
// gigabytes GB free.
#define SONDRIX_SKIP_WITHOUT_ROOM(path, gigabytes)                                           \
  do {                                                                                      \
    if (std::filesystem::space(path).available < (uint64_t{gigabytes} << 30))              \
      GTEST_SKIP() << "needs " << (gigabytes) << " GB free where the test writes";         \
  } while (0)

// Every run (RunSondrix, RunProgram, StartSondrix) gets SONDRIX_CHARSET=cp932
// and SONDRIX_LANG=ja first, so the texts compare as the program's own CP932
// bytes whatever the machine's locale; an entry of the test's env overrides
// them ("SONDRIX_CHARSET=" leaves the choice to the locale).

// The environment of a run that prints its English texts as UTF-8.
inline const std::vector<std::string> kEnglishEnv = {"SONDRIX_LANG=en", "SONDRIX_CHARSET=utf-8"};

// Runs the built sondrix with the arguments (without the program name) in dir.

RunResult RunSondrix(const TempDir& dir, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// The words of text, split at white space.
std::vector<std::string> Words(const std::string& text);

// Runs sondrix in dir with the options (words split at white space), then the
// input and output names.
RunResult RunWith(const TempDir& dir, const std::string& options, const std::string& in = "in.wav",
                  const std::string& out = "out.wav");

// How StartSondrix sets up the child.
struct StartOptions {
  std::string cwd;               // empty: the test's own
  std::vector<std::string> env;  // extra NAME=VALUE entries (after the defaults)
  bool own_group = false;        // leads a process group of its own
  bool unblock_signals = false;  // starts with no signal blocked
};

// Starts the built sondrix (not under a wrapper) with the arguments, its
// standard input, output and error on the descriptors given (-1: /dev/null),
// and returns its pid; the caller waits for it. Any other descriptor the child
// must not hold (the other ends of its pipes) has to be close-on-exec.
int StartSondrix(const std::vector<std::string>& args, int in, int out, int err,
                 const StartOptions& options = {});

// Reads fd to its end (the descriptor stays open).
std::string ReadToEnd(int fd);

// Runs any program (args[0] looked up on PATH) in dir.
RunResult RunProgram(const TempDir& dir, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// True when a program is on PATH (for tests that need sox, flac or lame).
bool HaveProgram(const std::string& name);

// Whether the program's standard error holds, or ends with, the CP932 form
// of a UTF-8 text.
bool Contains(const std::string& err, const std::string& utf8);
bool Contains(const RunResult& r, const std::string& utf8);
bool EndsWith(const std::string& err, const std::string& utf8);
bool EndsWith(const RunResult& r, const std::string& utf8);

// Whether stderr ends with the message, then the line "name: reason" that
// names a file that is not there (the POSIX system's reason, or under the
// wrapper the Windows one, whatever its words).
bool EndsWithMissingFile(const std::string& err, const std::string& utf8, const std::string& name);

}  // namespace sondrix::test
