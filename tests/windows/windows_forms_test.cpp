// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows forms of the host's services, where they differ from the POSIX ones in what they
// promise: the private file's owner-only directory, device names, case-blind names, file
// identities, the encoder's search of PATH. Cross-built into retrace_unit_tests.exe and run under
// Wine (tests/windows/run).
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/headless/encoder_process.h"
#include "platform/headless/frame_writer.h"
#include "platform/headless/output_file.h"
#include "platform/pacing_clock.h"
#include "platform/private_file.h"
#include "support/files.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::SortedNames;
using testing::WriteWholeFile;

// Takes one file from Create to Remove: where it lies, who may open its directory, what a reader
// gets back, and that nothing is left on disk afterwards.
TEST(WindowsPrivateFile, LivesInAnOwnerOnlyDirectoryAndGoesWithIt) {
  PrivateFile file;
  const std::vector<std::uint8_t> bytes = {'U', 'N', '0', '4', 0, 1, 2, 3};
  ASSERT_TRUE(file.Create("plomdrek.tmp", bytes.data(), bytes.size())) << file.failure();
  const fs::path path = fs::u8path(file.path());
  const fs::path directory = path.parent_path();
  EXPECT_EQ(path.filename(), "plomdrek.tmp");
  EXPECT_EQ(directory.parent_path(), (fs::temp_directory_path() / "").parent_path());
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);

  // Access for this user only (Wine, which keeps a file's access in its Unix mode, adds the local
  // system account, as Windows' own folders have it), nothing for anyone else.
  PACL dacl = nullptr;
  // The list that dacl points to lies inside this descriptor, so the descriptor may be freed only
  // after the loop has read the last entry.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(directory.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // A null list means full access for everyone, the opposite of an empty one, and the loop below
  // would read through the null pointer.
  ASSERT_NE(dacl, nullptr);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  // This first call has no buffer and is expected to fail; it is made for the size it leaves
  // behind, which the second call needs.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  // Points into the user buffer, which therefore has to outlive the loop.
  PSID self = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  bool user_allowed = false;
  for (WORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    // Entries of other types, such as denials, grant nothing and are laid out differently in some
    // cases, so they are passed over.
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    // The SID is stored in place at the end of the entry, and SidStart is merely its first four
    // bytes; its address is the SID's address.
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(sid, &text);
    const std::wstring name = text != nullptr ? text : L"";
    LocalFree(text);
    user_allowed = user_allowed || EqualSid(sid, self);
    EXPECT_TRUE(EqualSid(sid, self) || name == L"S-1-5-18") << "access for " << std::string(name.begin(), name.end());
  }
  // An empty list would run the loop zero times and pass every check in it, so the user's own
  // entry has to have been seen.
  EXPECT_TRUE(user_allowed);
  LocalFree(descriptor);

  std::FILE* stream = file.TakeForReading();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(file.TakeForReading(), nullptr) << "a stream is given once";
  // One byte more than was written: a file that had grown would give 9 bytes here instead of 8.
  std::vector<std::uint8_t> read(bytes.size() + 1);
  EXPECT_EQ(std::fread(read.data(), 1, read.size(), stream), bytes.size());
  read.resize(bytes.size());
  EXPECT_EQ(read, bytes);
  // As the show does: the library's stream is closed once the module is loaded, then the file goes.
  std::fclose(stream);
  file.Remove();
  EXPECT_FALSE(file.exists());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(directory));
}

TEST(WindowsOutputs, RefuseDevicesAndDirectoriesAndReplaceAFileWhole) {
  const ScratchDir scratch("retrace-windows-outputs");
  OutputDirectory directory;
  ASSERT_TRUE(directory.Open(scratch.path().string(), "outputs")) << directory.failure();
  // Windows reserves these names in any case and also with an extension, so "con" and "COM1.log"
  // are devices just as "NUL" is.
  for (const char* device : {"NUL", "con", "COM1.log", "LPT9", "aux.wav"}) {
    OutputFile file;
    EXPECT_FALSE(file.Create(directory, device, device)) << device;
    EXPECT_NE(file.failure().find("a device or a FIFO, which only --log writes into"), std::string::npos) << file.failure();
  }
  fs::create_directory(scratch.path() / "taken");
  {
    OutputFile file;
    EXPECT_FALSE(file.Create(directory, "taken", "taken"));
    EXPECT_NE(file.failure().find("Is a directory"), std::string::npos) << file.failure();
  }
  WriteWholeFile(scratch.path() / "show.log", "an older recording\n");
  {
    OutputFile file;
    ASSERT_TRUE(file.Create(directory, "show.log", "show.log")) << file.failure();
    file.Write("new\n", 4);
    // Until it is complete, the old file is there as it was, beside the fresh one.
    EXPECT_EQ(ReadWholeFile(scratch.path() / "show.log"), "an older recording\n");
    // The three are show.log, the directory taken, and the fresh file that Commit has yet to put
    // in place.
    EXPECT_EQ(SortedNames(scratch.path()).size(), 3u);
    EXPECT_TRUE(file.Commit()) << file.failure();
  }
  EXPECT_EQ(ReadWholeFile(scratch.path() / "show.log"), "new\n");
  // Read once the OutputFile is gone, so this also shows that neither the refused names nor the
  // committed file left anything beside the result.
  EXPECT_EQ(SortedNames(scratch.path()), (std::vector<std::string>{"show.log", "taken"}));
}

TEST(WindowsOutputs, SplitPathsWithBackslashesAndDriveLetters) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  };
  // "C:show.log" has no separator after the drive, so it is relative to the current folder of
  // drive C: its directory is "C:." and not the root "C:\". In "D:\a/b\show.log" both kinds of
  // separator count, and the split comes at the last one.
  for (const Case& c : {Case{"show.log", ".", "show.log"}, Case{"out\\show.log", "out", "show.log"},
                        Case{"C:\\show.log", "C:\\", "show.log"}, Case{"C:show.log", "C:.", "show.log"},
                        Case{"D:\\a/b\\show.log", "D:\\a/b", "show.log"}, Case{"\\show.log", "\\", "show.log"}}) {
    std::string directory, name;
    SplitPath(c.path, directory, name);
    EXPECT_EQ(directory, c.directory) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(WindowsFileIdentity, TellsFilesApartAndNamesAlikeWhateverTheirCase) {
  const ScratchDir scratch("retrace-windows-identity");
  WriteWholeFile(scratch.path() / "one", "1");
  WriteWholeFile(scratch.path() / "two", "2");
  const FileIdentity one = IdentityOf((scratch.path() / "one").string());
  EXPECT_TRUE(one.known);
  EXPECT_FALSE(one == IdentityOf((scratch.path() / "two").string())) << "the C runtime's inode is 0 for both";
  EXPECT_TRUE(one == IdentityOf((scratch.path() / "ONE").string()));
  EXPECT_FALSE(IdentityOf((scratch.path() / "three").string()).known);
  EXPECT_TRUE(SameEntryName("Show.LOG", "show.log"));
  EXPECT_FALSE(SameEntryName("show.log", "show.wav"));
  EXPECT_TRUE(IdentityOf(ResolvedPath((scratch.path() / "one").string())) == one);
}

TEST(WindowsProcessors, AreTheAffinityMasks) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  // One bit stands for each processor the process may run on: a mask of binary 1011 gives 3, even
  // if the machine has more.
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process))));
}

TEST(WindowsPacing, SleepsUntilTheMomentAndNotMuchLonger) {
  PacingClock clock;
  const std::atomic<bool> never{false};
  // Each round restarts the clock, so every moment is measured from its own start. For the first,
  // waking anywhere from 5,000,000 up to but not including 205,000,000 passes.
  for (const std::int64_t due : {5'000'000LL, 14'285'714LL, 50'000'000LL}) {
    clock.Start();
    clock.SleepUntil(due, never);
    const std::int64_t woke = clock.Now();
    EXPECT_GE(woke, due);
    // Generous: a busy machine wakes a sleeper late, never early.
    EXPECT_LT(woke, due + 200'000'000) << due;
  }
}

TEST(WindowsEncoder, LooksForFfmpegOnlyInThePathsFolders) {
  const ScratchDir scratch("retrace-windows-encoder");
  // An ffmpeg.exe in the current folder is not one on PATH.
  const fs::path before = fs::current_path();
  // The current folder and PATH belong to the whole process, so both are put back at the end for
  // the tests that follow. Windows also refuses to remove a folder that is some process's current
  // one, which the scratch folder would otherwise still be.
  fs::current_path(scratch.path());
  WriteWholeFile(scratch.path() / "ffmpeg.exe", "not a program");
  // Copied into a string because changing the variable may invalidate the pointer getenv returned.
  // An unset PATH is kept as "", and _putenv_s with an empty value removes the variable again.
  const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // The folder "empty" is never created, so the search has one entry and nothing to find in it.
  _putenv_s("PATH", (scratch.path() / "empty").string().c_str());
  const ScratchDir output_dir("retrace-windows-encoder-out");
  OutputDirectory directory;
  ASSERT_TRUE(directory.Open(output_dir.path().string(), "video"));
  OutputFile video;
  ASSERT_TRUE(video.Create(directory, "show.mp4", "show.mp4"));
  EncoderProcess encoder;
  EXPECT_EQ(encoder.Prepare(video), "");
  bool missing = false;
  EXPECT_NE(encoder.Start({"-version"}, missing), "");
  // The message alone would prove little, since trying to run the text file planted above would
  // fail too. The flag tells that no program was found from one that was found and would not
  // start.
  EXPECT_TRUE(missing);
  _putenv_s("PATH", saved.c_str());
  fs::current_path(before);
}

}  // namespace
}  // namespace retrace
