// SPDX-License-Identifier: MIT
// The floor for the renderer: a program that only puts given bytes in a file, as
// durably (written, flushed to the disk) and with nothing else.
// Usage: bare_write SOURCE TARGET [SOURCE TARGET ...]; the sources are read first.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::vector<char>> contents;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::ifstream in(argv[i], std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (int i = 1, n = 0; i + 1 < argc; i += 2, ++n) {
    const int fd = ::open(argv[i + 1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    const std::vector<char>& bytes = contents[static_cast<std::size_t>(n)];
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w <= 0) return 1;
      done += static_cast<std::size_t>(w);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return 1;
  }
  return 0;
}
