// SPDX-License-Identifier: Apache-2.0
// Stands in for dxf.exe: writes its working directory and its arguments to
// "record" beside its own executable, each ended by a NUL byte, and exits
// with code 3 (a code the launcher must not pass on). The record is written
// under another name and renamed, so it is either complete or absent.
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 2;
  std::string dir(self, static_cast<std::size_t>(length));
  dir.erase(dir.rfind('/') + 1);

  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return 2;

  std::string record = cwd;
  record += '\0';
  for (int i = 0; i < argc; ++i) {
    record += argv[i];
    record += '\0';
  }

  const std::string partial = dir + "record.partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return 2;
  const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
  if (std::fclose(file) != 0 || !written) return 2;
  if (std::rename(partial.c_str(), (dir + "record").c_str()) != 0) return 2;
  return 3;
}
