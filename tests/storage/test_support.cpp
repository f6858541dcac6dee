/*
 * Runs the outside readers and tools for the storage tests and finds their inputs. RunProgram
 * forks and execs a program with its standard output and input on pipes; HaveProgram,
 * HaveMdbReader and MdbReaderDump are built on it. Fixture and tool paths come from QB_ build
 * macros, and TempDir gives each test a folder of its own that is removed afterwards.
 */
#include "tests/storage/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace qunbot::storage_test {

TempDir::TempDir() {
  std::random_device rd;
  // The process id and a random number keep apart the folders of tests running at once in separate
  // processes.
  path_ = std::filesystem::temp_directory_path() /
          ("qb-storage-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

Output RunProgram(const std::vector<std::string>& argv, const std::string& input) {
  Output result;
  int outFds[2], inFds[2];
  // A pipe that cannot be made gives empty output and exitCode -1.
  if (::pipe(outFds) != 0) return result;
  if (::pipe(inFds) != 0) {
    ::close(outFds[0]);
    ::close(outFds[1]);
    return result;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outFds[1], 1);
    ::dup2(inFds[0], 0);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    // The child closes all four pipe ends after dup2, so the parent's read sees end of output once
    // the child closes its standard output.
    for (int fd : {outFds[0], outFds[1], inFds[0], inFds[1]}) ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp needs a list ending in a null pointer; if the exec fails the child exits with 127,
    // which the caller sees as exitCode 127.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(outFds[1]);
  ::close(inFds[0]);
  ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
  // The input goes in from a thread of its own, so that a child writing much output while it
  // reads never waits for us.
  std::thread feeder([fd = inFds[1], &input] {
    for (size_t done = 0; done < input.size();) {
      ssize_t n = ::write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  });
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(outFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
  ::close(outFds[0]);
  // The feeder is joined only after all output is read, so a child that reads input slowly never
  // blocks the reader.
  feeder.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal rather than by exiting gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool HaveProgram(const std::string& name) {
  // The name goes through sh's command -v, which exits 0 only when it finds the program.
  return RunProgram({"sh", "-c", "command -v " + name}).exitCode == 0;
}

std::filesystem::path FixtureDir() {
  std::filesystem::path dir = QB_FIXTURES;
  std::error_code ec;
  // A missing fixtures folder gives an empty path rather than an error, which callers take as no
  // fixtures.
  return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

std::vector<std::filesystem::path> FixtureFiles() {
  std::vector<std::filesystem::path> files;
  if (FixtureDir().empty()) return files;
  for (const auto& entry : std::filesystem::directory_iterator(FixtureDir())) {
    if (entry.path().extension() == ".mdb") files.push_back(entry.path());
  }
  // Sorted because directory_iterator gives entries in no set order, so fixtures run in the same
  // order each time.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Jetdb() { return QB_JETDB; }

bool HaveMdbReader() {
  std::error_code ec;
  return HaveProgram("node") &&
         std::filesystem::exists(std::filesystem::path(QB_NODE_MODULES) / "mdb-reader", ec);
}

Output MdbReaderDump(const std::filesystem::path& file) {
  return RunProgram({"node", QB_MDB_READER_DUMP, QB_NODE_MODULES, file.string()});
}

}  // namespace qunbot::storage_test
