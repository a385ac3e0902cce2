// SPDX-License-Identifier: GPL-2.0-or-later
// retrace-record as a user runs it: its options, its log and its frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pictures.h"
#include "support/scene_frames.h"

namespace {

namespace fs = std::filesystem;
using retrace::testing::LineCount;
using retrace::testing::ReadPng;
using retrace::testing::ReadTabSeparated;
using retrace::testing::ReadWholeFile;
using retrace::testing::RunRecorder;
using retrace::testing::ScratchDir;
using retrace::testing::SortedNames;

// Runs the recorder with a command line per check and judges it from outside, by its exit status,
// what it says on standard error, and the files it leaves. The first tests make good recordings
// and read back the log or the frames; the later ones go through tables of arguments or keys
// files, each paired with a piece of the message expected. Exit 0 means the recording was made,
// even where a notice is printed, and exit 2 that the input was refused. Tests that need files
// build them in a ScratchDir of their own, so no test relies on what another wrote.
TEST(Recorder, LogsEveryRefreshWithTheOpeningsFrames) {
  const ScratchDir scratch("retrace-record-test");
  const fs::path log = scratch.path() / "log.tsv";
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --log " + log.string()), 0);
  const auto rows = ReadTabSeparated(log);
  // Fatal, because the checks below index the first row and the last one.
  ASSERT_GT(rows.size(), 33u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"refresh", "mode", "scene", "present", "crc32"}));
  int presented = 0;
  // Row 0 is the header, so row i belongs to refresh i - 1: row 1 must say 0, row 2 must say 1,
  // and a skipped or repeated refresh shows up as a mismatch.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Fatal as well: the columns up to index 4 are read without a further check.
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], std::to_string(i - 1));
    EXPECT_TRUE(rows[i][1] == "text" || rows[i][1] == "13h");
    EXPECT_EQ(rows[i][4].size(), 8u);
    // Together with the length of 8 this fixes the form of the checksum: lower-case hex with its
    // leading zeros kept.
    EXPECT_EQ(rows[i][4].find_first_not_of("0123456789abcdef"), std::string::npos);
    // A scene can be current on a refresh without presenting a frame, so only rows marked 1 count
    // towards the scene's total.
    if (rows[i][2] == "DotWipeScene" && rows[i][3] == "1") ++presented;
  }
  EXPECT_EQ(presented, retrace::testing::FramesOf("DotWipeScene"));
  EXPECT_EQ(rows.back()[1], "text");
}

TEST(Recorder, TwoRunsGiveTheSameLog) {
  const ScratchDir scratch("retrace-record-test");
  // The date is given so that both runs play the same day; the logs get different names so that
  // the second run cannot overwrite the first.
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --log " + (scratch.path() / "a").string()), 0);
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --log " + (scratch.path() / "b").string()), 0);
  EXPECT_EQ(ReadTabSeparated(scratch.path() / "a"), ReadTabSeparated(scratch.path() / "b"));
}

TEST(Recorder, WritesIndexedFramesWithTheDacAsPalette) {
  const ScratchDir scratch("retrace-record-test");
  const fs::path frames = scratch.path() / "frames";
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --frames " + frames.string() + " --from 30 --to 31"), 0);
  // Both ends of the range are included, so 30 to 31 gives two files, and a name is the refresh
  // number padded to six digits. Nothing else may be in the directory.
  ASSERT_EQ(SortedNames(frames), (std::vector<std::string>{"000030.png", "000031.png"}));
  const auto image = ReadPng(frames / "000031.png");
  ASSERT_FALSE(image.rgb.empty());
  // The frame has mode 13h's own 320x200 pixels, not stretched to the 4:3 shape in which a monitor
  // shows them.
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_TRUE(image.colour_mapped);
}

TEST(Recorder, ScriptedKeysAndLimitEndTheRecording) {
  const ScratchDir scratch("retrace-record-test");
  const fs::path keys = scratch.path() / "keys.txt";
  // A line is a refresh number followed by scan code bytes in hex: here, at refresh 5, 01 presses
  // ESC and 81 (01 with the top bit set) releases it. The unnamed stream is closed at the end of
  // the statement, so the text is on disk before the recorder starts.
  std::ofstream(keys) << "# ESC during the opening\n5 01 81\n";
  const fs::path log = scratch.path() / "log.tsv";
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --keys " + keys.string() + " --max-refreshes 12 --log " + log.string()),
            0);
  EXPECT_EQ(ReadTabSeparated(log).size(), 13u);  // header and refreshes 0..11
}

// Every refusal is one line that says what is wrong, exit 2, and nothing is played or written.
TEST(Recorder, RejectsBadInputWithOneLineSayingWhatIsWrong) {
  const ScratchDir scratch("retrace-record-test");
  const fs::path keys = scratch.path() / "keys.txt";
  std::ofstream(keys) << "12 zz\n";
  const fs::path log = scratch.path() / "log.tsv";
  const std::string frames = (scratch.path() / "frames").string();
  const std::string video = (scratch.path() / "show.mp4").string();
  // The arguments are one piece of command line, quoted as for a shell where a value holds a space
  // or is empty. The message is a part of the line expected, not the whole of it.
  struct Case {
    std::string arguments;
    std::string message;
  };
  for (const Case& c : {
           // The date cases separate the reasons for a refusal. 1900-02-29 is refused for its
           // year, although that day does not exist either; 2100 divides by 100 but not by 400, so
           // its February has 28 days; and a sign or a space in place of a digit is an error of
           // form, even where a lenient number parser would accept it.
           Case{"--date 2001-02-30", "bad argument '--date 2001-02-30': no such day: February 2001 has 28 days"},
           Case{"--date 2001-02-29", "no such day: February 2001 has 28 days"},
           Case{"--date 1900-02-29", "year 1900: the PC's calendar starts in 1980"},
           Case{"--date 2100-02-29", "no such day: February 2100 has 28 days"},
           Case{"--date 1999-04-31", "no such day: April 1999 has 30 days"},
           Case{"--date 1999-13-01", "month 13: months are 01 to 12"},
           Case{"--date 1999-00-10", "month 0: months are 01 to 12"},
           Case{"--date 1999-06-00", "no such day"},
           Case{"--date '1999- 6-01'", "the form is YYYY-MM-DD"},
           Case{"--date '+999-06-01'", "the form is YYYY-MM-DD"},
           Case{"--date '1999-+6-01'", "the form is YYYY-MM-DD"},
           Case{"--date ' 1999-06-01'", "the form is YYYY-MM-DD"},
           Case{"--date 1999-6-1", "the form is YYYY-MM-DD"},
           Case{"--bogus", "bad argument '--bogus': no such option"},
           Case{"--log", "bad argument '--log': a value must follow it"},
           Case{"--log --max-refreshes 3",
                "bad argument '--log': a value must follow it, and '--max-refreshes' is an option (./--max-refreshes "
                "names a file of that name)"},
           Case{"--date --video-lossless", "bad argument '--date': a value must follow it, and '--video-lossless'"},
           Case{"--keys ''", "bad argument '--keys': the value is empty"},
           Case{"--max-refreshes 0", "a count from 1"},
           Case{"--max-refreshes 12x", "a count from 1"},
           Case{"--frames " + frames + " --from 10 --to 5", "'--from 10 --to 5': the first frame comes after the last"},
           Case{"--from 10", "'--from': it chooses frames to write, and there is no --frames"},
           Case{"--to 10", "'--to': it chooses frames to write, and there is no --frames"},
           Case{"--frames " + frames + " --from -3", "a refresh number of at most 9 digits expected"},
           Case{"--log a --log b", "'--log': given twice"},
           Case{"--keys " + keys.string(), "keys.txt':1: scan code byte in hex expected, found 'zz'"},
           Case{"--keys " + (scratch.path() / "missing").string(), "cannot read keys file"},
           Case{"--log /nonexistent-dir/log", "cannot write '/nonexistent-dir/log': No such file or directory"},
           Case{"--video " + (scratch.path() / "show.avi").string(),
                "a video's name ends in .mp4, .m4v, .mov or .mkv, which chooses its container"},
           Case{"--video " + (scratch.path() / "show").string(), "a video's name ends in .mp4"},
           Case{"--video-size 800x600", "'--video-size': it shapes the video, and there is no --video"},
           Case{"--video-lossless", "'--video-lossless': it shapes the video, and there is no --video"},
           Case{"--video " + video + " --video-size 8x6", "a size WxH from 16x16 to 7680x4320 expected"},
           Case{"--video " + video + " --video-size 7681x4320", "a size WxH from 16x16 to 7680x4320 expected"},
           Case{"--video " + video + " --video-size 1600", "a size WxH"},
           Case{"--video " + video + " --video-size x1200", "a size WxH"},
           Case{"--video " + video + " --video-lossless --video-lossless", "'--video-lossless': given twice"},
           Case{"--video " + video + " --from 10 --max-refreshes 10",
                "'--from 10 --max-refreshes 10': the recording ends before the video's first refresh"},
           Case{"--video " + video + " --from 10 --to 5", "the first frame comes after the last"},
       }) {
    std::string errors;
    // A log is asked for wherever the case does not name one, so that its absence afterwards shows
    // that nothing was played. Cases with their own --log are left as they are: adding another to
    // a bare "--log" would put an option after it, which is a different refusal.
    EXPECT_EQ(RunRecorder(c.arguments + (c.arguments.find("--log") == std::string::npos ? " --log " + log.string() : ""),
                          &errors),
              2)
        << c.arguments;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.arguments << ": " << errors;
    EXPECT_EQ(LineCount(errors), 1u) << c.arguments << ": " << errors;
    // The directory is shared by the whole table, so an output left by one case would also fail
    // the cases after it.
    EXPECT_FALSE(fs::exists(log)) << c.arguments;
    EXPECT_FALSE(fs::exists(frames)) << c.arguments;
    EXPECT_FALSE(fs::exists(video)) << c.arguments;
  }
}

TEST(Recorder, AcceptsEveryDayOfTheCalendarAndOnlyThose) {
  // These are the edges of what is accepted: the first and last day of the range, the end of a
  // 30-day month and of a year, and two leap days. 2000 divides by 400 and so has a 29 February,
  // unlike the 2100 refused above.
  for (const char* date : {"1980-01-01", "2000-02-29", "2024-02-29", "1999-12-31", "2026-04-30", "9999-12-31"}) {
    std::string errors;
    // Two refreshes are enough, since a bad date is refused before anything plays.
    EXPECT_EQ(RunRecorder(std::string("--max-refreshes 2 --date ") + date, &errors), 0) << date << ": " << errors;
    EXPECT_EQ(errors, "") << date;
  }
}

// Keys the show cannot take yet go to the system, as on the machine; the recorder says so once.
TEST(Recorder, NamesTheFirstRefreshThatTakesKeysWhenTheFileHasEarlierOnes) {
  const ScratchDir scratch("retrace-record-test");
  struct Case {
    std::string date;
    std::string keys;
    std::string message;  // "" for none
  };
  // Each date has one case that comes too early and one exactly on the first refresh that takes
  // keys, so a boundary off by one fails on one side or the other. In the third case the key at
  // 200 is in time, and the message still names 50, the earliest.
  for (const Case& c : {
           Case{"1999-06-01", "0 01 81\n", "keys before refresh 1 go to the system, not the show (the first is at refresh 0)"},
           Case{"1999-06-01", "1 1e 9e\n", ""},
           // A greeting holds the screen for 120 refreshes before the show's handler is in place.
           Case{"2026-12-24", "50 01 81\n200 01\n", "keys before refresh 121 go to the system, not the show (the first is at refresh 50)"},
           Case{"2026-12-24", "121 1e 9e\n", ""},
       }) {
    const fs::path keys = scratch.path() / "keys.txt";
    // Opening the stream empties the file, so a case does not see the keys of the one before.
    std::ofstream(keys) << c.keys;
    const fs::path log = scratch.path() / "log.tsv";
    std::string errors;
    // The limit of 300 lies beyond the latest key, at 200. Early keys are a notice and not a
    // refusal, hence exit 0 even when a message is expected.
    ASSERT_EQ(RunRecorder("--date " + c.date + " --max-refreshes 300 --keys " + keys.string() + " --log " + log.string(),
                          &errors),
              0)
        << errors;
    if (c.message.empty()) {
      EXPECT_EQ(errors, "") << c.keys;
    } else {
      EXPECT_EQ(LineCount(errors), 1u) << errors;
      EXPECT_NE(errors.find("keys.txt': " + c.message), std::string::npos) << errors;
    }
  }
}

// A keys file's words come back quoted and cut: no byte of them reaches the terminal as it is.
TEST(Recorder, QuotesAndCutsWhatItShowsOfABadKeysFile) {
  const ScratchDir scratch("retrace-record-test");
  // What is shown has its backslashes doubled in the source: the single byte 1b must come back as
  // the four characters \x1b.
  struct Case {
    std::string line;
    std::string shown;
  };
  // The cases reach different limits. The 4000 letters make a line of 4002 bytes, short enough to
  // be parsed, so the word is quoted, cut to 32 characters and given with its full length. The
  // line of 10 MiB is over the 4096 allowed and is refused for its length without being quoted.
  for (const Case& c : {Case{"12 \x1b]2;owned\x07\x1b[31m\n", "found '\\x1b]2;owned\\x07\\x1b[31m'"},
                        Case{"\x1b[2J 01\n", "refresh number expected, found '\\x1b[2J'"},
                        Case{"3 " + std::string(4000, 'f') + "\n", "found '" + std::string(32, 'f') + "'... (4000 bytes)"},
                        Case{std::string(10 * 1024 * 1024, '9') + "\n", "line longer than 4096 bytes"}}) {
    const fs::path keys = scratch.path() / "keys.txt";
    std::ofstream(keys, std::ios::binary) << c.line;
    std::string errors;
    EXPECT_EQ(RunRecorder("--keys " + keys.string(), &errors), 2);
    EXPECT_EQ(LineCount(errors), 1u);
    // A bound on the whole message, so that its size does not follow the size of the input.
    EXPECT_LT(errors.size(), 300u);
    EXPECT_NE(errors.find(c.shown), std::string::npos) << errors;
    // The last byte is left out because it is the newline that ends the message. The cast matters
    // where char is signed: bytes from 0x80 up would be negative and count as control characters.
    EXPECT_TRUE(std::all_of(errors.begin(), errors.end() - 1,
                            [](char b) { return static_cast<unsigned char>(b) >= 0x20 && b != 0x7F; }))
        << errors;
  }
}

// No output may replace another, or the keys file, however the paths are spelt.
TEST(Recorder, RefusesOutputsThatWouldReplaceEachOtherOrTheKeysFile) {
  const ScratchDir scratch("retrace-record-test");
  const fs::path dir = scratch.path();
  const std::string keys_text = "5 1e 9e\n";
  std::ofstream(dir / "keys.txt") << keys_text;
  fs::create_directory(dir / "frames");
  fs::create_directory(dir / "sub");
  // Two ways to spell one path: keys-link leads to the keys file, and here leads back to the
  // directory itself, so here/out and out are the same file.
  fs::create_symlink(dir / "keys.txt", dir / "keys-link");
  fs::create_symlink(dir, dir / "here");
  const std::string d = dir.string();
  struct Case {
    std::string arguments;
    std::string message;
  };
  // An empty message marks a pair that is allowed. Frames clash only within the chosen range:
  // 000040.png is taken when --to is 40, while 000030.png is free when --from is 31. The order
  // matters too: the case that writes its log to keys-link replaces the link, so a case that needs
  // it as a link has to come earlier.
  for (const Case& c : {
           Case{"--log " + d + "/out --wav " + d + "/out", "'--log " + d + "/out': it is also the --wav file"},
           Case{"--log " + d + "/out --wav " + d + "/sub/../out", "it is also the --wav file"},
           Case{"--log " + d + "/here/out --wav " + d + "/out", "it is also the --wav file"},
           Case{"--keys " + d + "/keys.txt --log " + d + "/keys.txt", "it is also the --keys file, which it would replace"},
           Case{"--keys " + d + "/keys-link --wav " + d + "/keys.txt", "it is also the --keys file"},
           Case{"--keys " + d + "/keys.txt --log " + d + "/keys-link", ""},  // the link is replaced, not the file
           Case{"--frames " + d + "/frames --log " + d + "/frames/000030.png",
                "a frame of --frames has that name and would replace it"},
           Case{"--frames " + d + "/here/frames --from 5 --to 40 --wav " + d + "/frames/000040.png", "a frame of --frames"},
           Case{"--frames " + d + "/frames --from 31 --log " + d + "/frames/000030.png", ""},
           Case{"--log " + d + "/show.mp4 --video " + d + "/here/show.mp4", "'--log " + d + "/show.mp4': it is also the --video file"},
           Case{"--wav " + d + "/show.mkv --video " + d + "/show.mkv", "it is also the --video file"},
       }) {
    std::string errors;
    const int code = RunRecorder("--date 1999-06-01 --max-refreshes 50 " + c.arguments, &errors);
    if (c.message.empty()) {
      EXPECT_EQ(code, 0) << c.arguments << ": " << errors;
    } else {
      EXPECT_EQ(code, 2) << c.arguments;
      EXPECT_EQ(LineCount(errors), 1u) << errors;
      EXPECT_NE(errors.find(c.message), std::string::npos) << c.arguments << ": " << errors;
    }
    // Checked after the allowed cases as well, since a log written through the link instead of
    // over it would destroy the keys.
    EXPECT_EQ(ReadWholeFile(dir / "keys.txt"), keys_text) << c.arguments;
  }
}

TEST(Recorder, HelpThatCannotBeWrittenFails) {
  std::string errors;
  EXPECT_EQ(RunRecorder("--help", &errors, "/dev/null"), 0);
  // Writing to /dev/full fails as on a full disk, so the lost help text has to show in the exit
  // status.
  EXPECT_NE(RunRecorder("--help", &errors, "/dev/full"), 0);
  EXPECT_EQ(LineCount(errors), 1u) << errors;
}

// A frames directory that cannot be used is found out before the show, and named.
TEST(Recorder, AnUnusableFramesDirectoryIsRefusedBeforeTheShow) {
  const ScratchDir scratch("retrace-record-test");
  std::ofstream(scratch.path() / "a-file") << "x";
  const fs::path log = scratch.path() / "log.tsv";
  // Three ways to be unusable: the path is a plain file, it lies beneath a plain file, or it would
  // have to be created in /proc, which does not allow it.
  for (const fs::path& frames : {scratch.path() / "a-file", scratch.path() / "a-file" / "frames",
                                 fs::path("/proc/self/frames")}) {
    std::string errors;
    EXPECT_EQ(RunRecorder("--date 1999-06-01 --frames " + frames.string() + " --log " + log.string(), &errors), 2);
    EXPECT_EQ(LineCount(errors), 1u) << errors;
    EXPECT_NE(errors.find("cannot write frames in '" + frames.string() + "'"), std::string::npos) << errors;
    // The log is a good path here, so its absence shows that the directory was tried before any
    // output was put in place.
    EXPECT_FALSE(fs::exists(log));
  }
}

}  // namespace
