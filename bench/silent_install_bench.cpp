// The silent install through the program's own job against the stand-in
// installer run with "/S" directly, in folders of the benchmark's own.
//   quibrel-bench-silent-install INSTALLER ROUNDS
// Prints one line per round, "<through the job> <directly>" in seconds; the
// caller drops its warm-up rounds and takes the medians.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/process.h"
#include "runner/installer.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INSTALLER ROUNDS\n", argv[0]);
    return 2;
  }
  const std::string installer = argv[1];
  const int rounds = std::atoi(argv[2]);
  char root_template[] = "/tmp/quibrel-bench-XXXXXX";
  const char* root = mkdtemp(root_template);
  if (root == nullptr) return 1;
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
    setenv(variable, root, 1);
  }

  const std::vector<std::string> silent = {"/S"};
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    const quibrel::Status job = quibrel::run_silent_install();
    const double through_job = seconds_since(start);
    if (!job) {
      std::fprintf(stderr, "install job failed: %s\n", job.message().text.c_str());
      return 1;
    }
    start = std::chrono::steady_clock::now();
    auto child = quibrel::platform::start_process(installer, silent);
    if (!child) return 1;
    const auto code = child.value().wait();
    const double direct = seconds_since(start);
    if (!code || !code.value().succeeded()) return 1;
    std::printf("%.6f %.6f\n", through_job, direct);
  }
  std::error_code removed;
  std::filesystem::remove_all(root, removed);
  return removed ? 1 : 0;
}
