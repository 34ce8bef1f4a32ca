// Reads an input list with table::Get, as the program does, and prints how
// many entries it holds, or the error on its own line with exit status 1.
// Lets a test watch the reader alone in a process of its own, under limits
// that would disturb the test runner.
#include <cstdio>

#include "table/table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: %s <list file>\n", argv[0]);
    return 2;
  }
  auto list = varnholt::table::Get(argv[1]);
  if (list.IsError()) {
    std::printf("%s\n", list.GetError().Text().c_str());
    return 1;
  }
  std::printf("%zu entries\n", list.Value().size());
  return 0;
}
