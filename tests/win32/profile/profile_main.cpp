// Runs our INI code and the system's ANSI profile functions on the same rows.
// The ANSI functions decode with the system code page, so the comparison only
// means something where that code page is 936.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const UINT codePage = GetACP();
  std::printf("ANSI code page: %u\n", codePage);
  if (codePage != 936) {
    std::fprintf(stderr,
                 "The ANSI code page is %u, not 936: run under a Chinese locale "
                 "(LC_ALL=zh_CN.UTF-8 for Wine).\n",
                 codePage);
    return 1;
  }
  return RUN_ALL_TESTS();
}
