// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in for ffmpeg.exe, for the recorder's video under Wine (Debian has no Windows ffmpeg):
// it reads the frames from its standard input and the sound from the input the recorder names
// after the second -i, both to their end and at once, and writes into the output (its last
// argument) how many bytes of each it got. With RETRACE_FAKE_FFMPEG_EXIT set it says so on its
// standard error and exits with that status instead, after reading everything; with
// RETRACE_FAKE_FFMPEG_HANG it reads and then works on and on, never ending (for the recorder to
// end it).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

unsigned long long ReadToEnd(HANDLE from) {
  static char chunk[1 << 16];
  unsigned long long total = 0;
  DWORD n = 0;
  while (ReadFile(from, chunk, sizeof chunk, &n, nullptr) && n > 0) total += n;
  return total;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring sound_path;
  int inputs = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wstring(argv[i]) == L"-i" && ++inputs == 2) sound_path = argv[i + 1];
  }
  std::wstring output = argv[argc - 1];
  if (output.rfind(L"file:", 0) == 0) output = output.substr(5);
  HANDLE sound = CreateFileW(sound_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (sound == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the sound input\n");
    return 8;
  }
  unsigned long long sound_bytes = 0;
  std::thread sound_reader([&] { sound_bytes = ReadToEnd(sound); });
  const unsigned long long frame_bytes = ReadToEnd(GetStdHandle(STD_INPUT_HANDLE));
  sound_reader.join();
  // At work for good, for the recorder to be ended meanwhile.
  if (std::getenv("RETRACE_FAKE_FFMPEG_HANG") != nullptr) {
    for (volatile unsigned long long spin = 0;; spin = spin + 1) {
    }
  }
  if (const char* status = std::getenv("RETRACE_FAKE_FFMPEG_EXIT")) {
    std::fprintf(stderr, "some noise\nthe encoder gave up\n");
    return std::atoi(status);
  }
  // As ffmpeg opens its output: by name, truncating what is there.
  FILE* out = _wfopen(output.c_str(), L"wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot open the output\n");
    return 9;
  }
  std::fprintf(out, "frames %llu sound %llu\n", frame_bytes, sound_bytes);
  std::fclose(out);
  return 0;
}
