// SPDX-License-Identifier: GPL-2.0-or-later
// Checks refresh logs of the show played without keys against the scene lengths the tests hold
// (tests/support/scene_frames.h). scripts/regenerate-golden runs it on the logs it has recorded and
// keeps none of them unless every one passes.
//
//   retrace_golden_check LOG...
#include <cstdio>
#include <string>

#include "support/scene_frames.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: retrace_golden_check LOG...\n", stderr);
    return 2;
  }
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    if (const std::string failure = retrace::testing::SceneFramesFailure(argv[i]); !failure.empty()) {
      std::fprintf(stderr, "retrace_golden_check: %s\n", failure.c_str());
      code = 1;
    }
  }
  return code;
}
