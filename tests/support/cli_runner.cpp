/*
 * Launches the tested program or another one as a child process, collects what it prints and how
 * it ends, and compares the error text with UTF-8 expectations converted to CP932. RunSondrix and
 * RunProgram both go through Run, which feeds stdin and drains both output pipes in one poll loop
 * until they reach their end or the deadline passes. StartSondrix only forks and returns the pid,
 * leaving the pipes and the waiting to its caller. The working directory of a Run child defaults
 * to the TempDir passed in, whose destructor deletes the tree.
 */
#include "support/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/encoding.h"

namespace sondrix::test {
namespace {

// The program's own texts, as the tests write them: Japanese, compared as the
// CP932 bytes. A test's own env entries come later and win.
const char* const kMessageDefaults[] = {"SONDRIX_CHARSET=cp932", "SONDRIX_LANG=ja"};

// The order matters because callers hand the entries to putenv one by one, and a later value
// replaces an earlier one of the same name: with SONDRIX_LANG=en in env, ja is set first and then
// overwritten.
std::vector<std::string> WithMessageDefaults(const std::vector<std::string>& env) {
  std::vector<std::string> all(std::begin(kMessageDefaults), std::end(kMessageDefaults));
  all.insert(all.end(), env.begin(), env.end());
  return all;
}

}  // namespace

TempDir::TempDir(Where where) {
  // Creating an entry in a directory takes both write and search permission, hence the two flags.
  const bool in_memory = where == kInMemory && access("/dev/shm", W_OK | X_OK) == 0;
  const std::filesystem::path parent =
      in_memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
  std::string tmpl = (parent / "sondrix-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
  // template.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream f(File(name), std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string TempDir::Read(const std::string& name) const { return ReadWholeFile(File(name)); }

// stat follows symbolic links, so a dangling link counts as absent, while a directory counts as
// present.
bool TempDir::Exists(const std::string& name) const {
  struct stat st;
  return ::stat(File(name).c_str(), &st) == 0;
}

std::string SondrixBinary() {
  const char* bin = std::getenv("SONDRIX_TEST_BIN");
  // A variable that is set but empty counts as unset.
  return bin && *bin ? bin : SONDRIX_BIN;
}

std::vector<std::string> TestWrapper() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("SONDRIX_TEST_WRAPPER");
  if (!wrapper) return words;
  std::stringstream ss(wrapper);
  std::string w;
  while (ss >> w) words.push_back(w);
  return words;
}

bool UnderWrapper() { return !TestWrapper().empty(); }

int StartSondrix(const std::vector<std::string>& args, int in, int out, int err,
                 const StartOptions& options) {
  // The strings are built before the fork, and argv only borrows their pointers, so bin, args and
  // env must stay alive until execv in the child.
  const std::string bin = SondrixBinary();
  std::vector<char*> argv = {const_cast<char*>(bin.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> env = WithMessageDefaults(options.env);
  pid_t pid = fork();
  if (pid == 0) {
    if (options.own_group) setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    // dup2 clears close-on-exec on the new descriptor, so 0 to 2 survive execv even when the
    // caller's pipe ends are marked close-on-exec.
    dup2(in >= 0 ? in : null, 0);
    dup2(out >= 0 ? out : null, 1);
    dup2(err >= 0 ? err : null, 2);
    if (null > 2) close(null);
    // Exit status 126 marks a failed chdir and 127 a failed execv.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    // The signal mask is inherited across fork and execv, so signals blocked in the test would
    // stay blocked in the program.
    if (options.unblock_signals) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Stops at end of file or at the first read error. A pipe ends only once all its write ends are
// closed, so the caller has to close its own copy first.
std::string ReadToEnd(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

namespace {

RunResult Run(const TempDir& dir, const std::vector<std::string>& args, const RunOptions& options,
              const std::string& program) {
  RunResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Without close-on-exec the program would inherit the write end of its own stdin pipe and never
  // see end of input.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  // Every program gets them: a shell or wine passes them on to sondrix.
  const std::vector<std::string> env = WithMessageDefaults(options.env);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A group of its own lets the timeout kill reach processes the program starts, such as those
    // under a shell or wrapper.
    setpgid(0, 0);
    if (options.close_stdin) {
      close(0);
    } else if (!options.stdin_file.empty()) {
      const int fd = open(options.stdin_file.c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
    } else {
      dup2(in_pipe[0], 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // An ignored signal stays ignored across exec, and the parent ignores SIGPIPE from its first
    // run on, so the default is restored here.
    signal(SIGPIPE, SIG_DFL);
    const std::string& cwd = options.cwd.empty() ? dir.path() : options.cwd;
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent's copies of the write ends must go, or the reads below would never return end of
  // file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  int in_fd = in_pipe[1];
  size_t in_pos = 0;
  if (options.stdin_data.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of large input could hang while the child is itself stuck on a full output
    // pipe that nobody drains.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  // Writing to a child that has closed its stdin then fails with EPIPE instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(options.timeout_seconds * 1000));
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  char buf[65536];
  // Unsent stdin does not keep the loop going; its descriptor is closed afterwards.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    int idx_out = -1, idx_err = -1, idx_in = -1;
    if (out_fd >= 0) { fds[n] = {out_fd, POLLIN, 0}; idx_out = n++; }
    if (err_fd >= 0) { fds[n] = {err_fd, POLLIN, 0}; idx_err = n++; }
    if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; idx_in = n++; }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      result.timed_out = true;
      // The negative pid addresses the whole group. Output read so far is kept, and a child ended
      // by this signal reports 128 + 9 = 137.
      kill(-pid, SIGKILL);
      break;
    }
    int wait_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    int r = poll(fds, static_cast<nfds_t>(n), wait_ms);
    if (r < 0 && errno == EINTR) continue;
    auto drain = [&](int& fd, int idx, std::string& sink) {
      // A hang-up can arrive with data still buffered, so the descriptor is closed only when read
      // returns 0 or a real error.
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0) sink.append(buf, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR) { close(fd); fd = -1; }
    };
    drain(out_fd, idx_out, result.out);
    drain(err_fd, idx_err, result.err);
    if (idx_in >= 0 && (fds[idx_in].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in_fd, options.stdin_data.data() + in_pos, options.stdin_data.size() - in_pos);
      if (put > 0) in_pos += static_cast<size_t>(put);
      // Any other error, such as EPIPE, counts as all input sent, so the next line closes the
      // pipe.
      if (put < 0 && errno != EAGAIN && errno != EINTR) in_pos = options.stdin_data.size();
      if (in_pos >= options.stdin_data.size()) { close(in_fd); in_fd = -1; }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_status = 128 + WTERMSIG(status);
  return result;
}

}  // namespace

RunResult RunSondrix(const TempDir& dir, const std::vector<std::string>& args,
                     const RunOptions& options) {
  // With the wrapper "wine" the program run is wine and the binary becomes its first argument;
  // without one the binary itself is at the front.
  std::vector<std::string> full = TestWrapper();
  full.push_back(SondrixBinary());
  full.insert(full.end(), args.begin(), args.end());
  return Run(dir, full, options, full.front());
}

RunResult RunProgram(const TempDir& dir, const std::vector<std::string>& args,
                     const RunOptions& options) {
  // at() throws on an empty list, before anything is forked.
  return Run(dir, args, options, args.at(0));
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

RunResult RunWith(const TempDir& dir, const std::string& options, const std::string& in,
                  const std::string& out) {
  // Splitting knows no quoting, so an option value cannot contain blanks; the two file names are
  // appended whole and can.
  std::vector<std::string> args = Words(options);
  args.push_back(in);
  args.push_back(out);
  return RunSondrix(dir, args);
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream ss(path);
  std::string d;
  while (std::getline(ss, d, ':')) {
    std::string p = d + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool Contains(const std::string& err, const std::string& utf8) {
  return err.find(Cp932(utf8)) != std::string::npos;
}

bool Contains(const RunResult& r, const std::string& utf8) { return Contains(r.err, utf8); }

bool EndsWith(const std::string& err, const std::string& utf8) {
  const std::string want = Cp932(utf8);
  // The length test comes first because the unsigned subtraction would wrap when err is shorter
  // than want.
  return err.size() >= want.size() && err.compare(err.size() - want.size(), want.size(), want) == 0;
}

bool EndsWith(const RunResult& r, const std::string& utf8) { return EndsWith(r.err, utf8); }

bool EndsWithMissingFile(const std::string& err, const std::string& utf8, const std::string& name) {
  if (!UnderWrapper()) return EndsWith(err, utf8 + name + ": No such file or directory\n");
  // The Windows program gives the system's own text after the name.
  const std::string lead = Cp932(utf8 + name + ": ");
  // The last occurrence is taken, then one non-empty line must close the text. With a 10-byte lead
  // at 0 and a 5-byte reason, the newline is at 15 and err must be 16 bytes long.
  const size_t at = err.rfind(lead);
  if (at == std::string::npos) return false;
  const size_t end = err.find('\n', at + lead.size());
  return end != std::string::npos && end > at + lead.size() && end + 1 == err.size();
}

}  // namespace sondrix::test
