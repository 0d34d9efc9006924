// Writes the state it started with to the file named by its argument: the
// descriptors it found open and its signal mask and ignored signals, as the
// system shows them.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // Before this program opens anything of its own.
  std::string open_descriptors;
  for (int fd = 0; fd < 1024; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) open_descriptors += " " + std::to_string(fd);
  }
  std::ifstream status("/proc/self/status");
  std::ofstream report(argv[1]);
  report << "Open:" << open_descriptors << "\n";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) report << line << "\n";
  }
  return report ? 0 : 1;
}
