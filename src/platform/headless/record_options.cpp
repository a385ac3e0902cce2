// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/record_options.h"

#include <fcntl.h>
#if !defined(_WIN32)
#include <poll.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_identity.h"
#include "platform/headless/frame_writer.h"
#include "platform/headless/quote.h"

namespace retrace {

namespace {

// Turns a command line into recorder settings and reports each refusal as text, with an empty
// string meaning success. ParseRecordArguments walks the arguments once, storing values and
// checking their form; combinations are checked after that loop, so options may come in any order.
// It then has ReadKeysFile gather the keys file into lines for ParseKeysLine, and last compares
// where the outputs and the keys file lie on disk, which needs the final paths and frame range.
// After a recording has run, FinishRecording turns its result into an exit code and a reason.
constexpr const char* kUsage =
    "usage: retrace-record [--keys FILE] [--date YYYY-MM-DD] [--log FILE] [--frames DIR] [--wav FILE]\n"
    "                      [--video FILE [--video-size WxH] [--video-lossless]] [--from A] [--to B]\n"
    "                      [--max-refreshes N]\n"
    "\n"
    "  --keys FILE          keys to type: lines \"REFRESH HEX [HEX ...]\" of set-1 scan codes, '#' for\n"
    "                       comments; a line holds at most 4096 bytes, the file at most 1000000 codes\n"
    "  --date YYYY-MM-DD    the day the show sees, from 1980-01-01 (today's date otherwise)\n"
    "  --log FILE           one line per refresh ('-' for standard output; a device or a FIFO is\n"
    "                       written into as it is)\n"
    "  --frames DIR         one PNG per refresh, made in DIR\n"
    "  --wav FILE           the music, 1/70 s of sound per refresh\n"
    "  --video FILE         a 70 fps video with the music, made by ffmpeg (which must be on PATH); its\n"
    "                       container by the name: .mp4 (or .m4v), .mov or .mkv. H.264 in RGB, most\n"
    "                       pixels exact and nearly all within two levels, and AAC sound; it plays\n"
    "                       in ffmpeg-based players (mpv, VLC)\n"
    "  --video-size WxH     the video's size, 1600x1200 unless given (16x16 to 7680x4320): the picture\n"
    "                       4:3 in it, enlarged by whole pixels and then smoothed to the size\n"
    "  --video-lossless     every pixel exact, and the sound too (FLAC in .mkv, ALAC otherwise), for\n"
    "                       keeping: a smaller file, made in a tenth or so more time\n"
    "  --from A, --to B     frames and video hold only refreshes A to B\n"
    "  --max-refreshes N    stop after N refreshes (with --wav at most 1704352, the WAV format's 4 GiB)\n"
    "\n"
    "Each output is written under a fresh name beside its own and renamed over it when complete.\n"
    "SIGINT, SIGTERM and SIGHUP end the recording with its outputs whole (exit 130, 143, 129), but\n"
    "a video not finished is not kept; a failed write ends it with exit 1, a refused command line\n"
    "(or a missing ffmpeg) with exit 2.\n";

// Indexed by month - 1, so a month must have passed the 1 to 12 check in ParseDate first.
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// Empty text is not a number here. Signs and spaces fail too, which strtoul alone would let
// through.
bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Checks nothing itself: ParseDate passes only text that IsDigits accepted, at most four
// characters, so the sum cannot overflow. "07" gives 0, then 0 * 10 + 7 = 7.
int Digits(std::string_view text) {
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

// The month must be 1 to 12, since it indexes the table. 2000 divides by 400, so its February has
// 29 days; 2100 divides by 100 but not by 400, so its February has 28.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A count or refresh number: digits only, at most nine of them.
bool ParseNumber(const std::string& text, std::uint32_t& out) {
  // Nine digits reach at most 999999999, which fits in 32 bits, so neither strtoul nor the cast
  // can lose anything. Leading zeros count towards the nine. On refusal `out` keeps its value.
  if (!IsDigits(text) || text.size() > 9) return false;
  out = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

// Where a file's name lives: its directory (by its identity) and the name in it. Two paths
// that name the same place are the same output; an output replaces whatever has its name there.
struct Place {
  FileIdentity directory;
  std::string name;

  bool operator==(const Place& other) const { return directory == other.directory && SameEntryName(name, other.name); }
};

// Takes the last name as written, without ResolvedPath: an output is renamed over that entry, and
// a rename replaces a symbolic link itself, not the file it points to.
Place PlaceOf(const std::string& path) {
  Place place;
  std::string directory;
  SplitPath(path, directory, place.name);
  place.directory = IdentityOf(directory);
  return place;
}

// An input's place is that of the file it finally is, links followed: that is what an output
// of the same place would replace.
Place PlaceOfInput(const std::string& path) {
  const std::string real = ResolvedPath(path);
  // A path that does not resolve is not refused here; it yields a default Place with an empty
  // name.
  return real.empty() ? Place{} : PlaceOf(real);
}

// Whether `place` is the name of a frame the run writes into `frames`.
bool IsFrameOf(const Place& place, const std::string& frames, std::uint32_t from, std::uint32_t to) {
  if (!(place.directory == IdentityOf(frames))) return false;
  std::uint32_t refresh = 0;
  // The range test may read `refresh` only because FrameRefresh has accepted the name first. With
  // --from 10 --to 20, the name of frame 15 clashes, while that of frame 21 does not, as this run
  // leaves it alone.
  return FrameRefresh(place.name, refresh) && refresh >= from && refresh <= to;
}

// "WxH" within the video's bounds.
bool ParseVideoSize(const std::string& text, VideoFormat& format) {
  // Splits at the first 'x': "1600x1200" gives "1600" and "1200". In "16x16x16" the height would
  // be "16x16", which ParseNumber refuses, as it does an empty side.
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  std::uint32_t width = 0, height = 0;
  if (!ParseNumber(text.substr(0, x), width) || !ParseNumber(text.substr(x + 1), height)) return false;
  if (width < kVideoLeastSide || height < kVideoLeastSide || width > kVideoMostWidth || height > kVideoMostHeight) {
    return false;
  }
  // Written only once both sides have passed, so a refused size leaves `format` as it was. The
  // bounds also make the casts to int exact.
  format.width = static_cast<int>(width);
  format.height = static_cast<int>(height);
  return true;
}

// ParseRecordArguments uses this both to recognise options and to notice a missing value. A new
// option must be listed here as well as handled there, or it is refused before its branch is
// reached.
bool IsOption(const std::string& text) {
  static constexpr const char* kOptions[] = {"--keys", "--date", "--log", "--frames", "--from", "--to",
                                             "--max-refreshes", "--wav", "--video", "--video-size",
                                             "--video-lossless", "--help", "-h"};
  for (const char* option : kOptions) {
    if (text == option) return true;
  }
  return false;
}

std::string Refuse(const std::string& argument, const std::string& reason) {
  return "bad argument " + Quote(argument) + ": " + reason;
}

// No output may replace another output or the keys file.
std::string CheckOutputsApart(const RecordSettings& settings) {
  const HeadlessOptions& o = settings.headless;
  struct Named {
    const char* option;
    std::string path;
    Place place;
  };
  std::vector<Named> files;
  // A log written into a device, a FIFO or a standard descriptor replaces nothing.
  const OutputTarget log_target = LookAtOutputTarget(AT_FDCWD, o.log_path);
  if (!o.log_path.empty() && o.log_path != "-" && log_target != OutputTarget::Device &&
      log_target != OutputTarget::OwnDescriptor) {
    files.push_back({"--log", o.log_path, PlaceOf(o.log_path)});
  }
  if (!o.wav_path.empty()) files.push_back({"--wav", o.wav_path, PlaceOf(o.wav_path)});
  if (!o.video_path.empty()) files.push_back({"--video", o.video_path, PlaceOf(o.video_path)});
  // Counted before the keys file is added, so the outer loop below covers outputs only and the
  // keys file, being last, is only ever the one replaced. With --log, --wav and --keys the pairs
  // are log and wav, log and keys, wav and keys.
  const std::size_t outputs = files.size();
  if (!settings.keys_path.empty()) files.push_back({"--keys", settings.keys_path, PlaceOfInput(settings.keys_path)});
  for (std::size_t i = 0; i < outputs; ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (files[i].place == files[j].place) {
        return Refuse(std::string(files[i].option) + " " + files[i].path,
                      std::string("it is also the ") + files[j].option + " file, which it would replace");
      }
    }
  }
  if (!o.frames_dir.empty()) {
    // Frames are many files, so they are matched by name and range instead of having entries in
    // `files`. The keys file is included here, since a frame could replace it too.
    for (const Named& file : files) {
      if (IsFrameOf(file.place, o.frames_dir, o.frames_from, o.frames_to)) {
        return Refuse(std::string(file.option) + " " + file.path, "a frame of --frames has that name and would replace it");
      }
    }
  }
  return "";
}

// One line of a keys file, comment and all.
std::string ParseKeysLine(const std::string& path, std::size_t number, std::string line, std::size_t& codes,
                          std::map<std::uint32_t, std::vector<std::uint8_t>>& keys) {
  // The comment is cut wherever '#' stands, even against a word: "70 1E#note" leaves "70 1E".
  if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
  const std::string at = Quote(path) + ":" + std::to_string(number) + ": ";
  // '\r' counts as space, so lines ending in CR LF read the same as those ending in LF.
  constexpr const char* kSpace = " \t\r\v\f";
  std::size_t begin = line.find_first_not_of(kSpace);
  if (begin == std::string::npos) return "";
  std::uint32_t refresh = 0;
  bool first = true;
  bool any = false;
  // The first word is the refresh in decimal, the others are codes in hex: "70 1E 9E" appends 0x1E
  // and 0x9E to keys[70]. `begin` moves to the next word before this one is judged, so the
  // `continue` below cannot loop on the same word.
  while (begin != std::string::npos) {
    std::size_t end = line.find_first_of(kSpace, begin);
    if (end == std::string::npos) end = line.size();
    const std::string word = line.substr(begin, end - begin);
    begin = line.find_first_not_of(kSpace, end);
    if (first) {
      if (!ParseNumber(word, refresh)) return at + "refresh number expected, found " + Quote(word, 32);
      first = false;
      continue;
    }
    char* stop = nullptr;
    const unsigned long value = std::strtoul(word.c_str(), &stop, 16);
    // The length and character tests are needed beside strtoul, which would accept a sign or a
    // "0x" prefix: "+5" would pass as 5.
    if (word.size() > 2 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos || *stop != '\0' ||
        value > 0xFF) {
      return at + "scan code byte in hex expected, found " + Quote(word, 32);
    }
    // `codes` runs on across all lines of the file. It is raised before the comparison, so code
    // number 1000000 is still taken and the next one refused.
    if (++codes > kKeysFileCodes) return at + "more than " + std::to_string(kKeysFileCodes) + " scan codes in the file";
    // Appending lets several lines name the same refresh; their codes follow one another in file
    // order. Codes stored before a later refusal stay in `keys`.
    keys[refresh].push_back(static_cast<std::uint8_t>(value));
    any = true;
  }
  if (!any) return at + "no scan codes after the refresh number";
  return "";
}

}  // namespace

const char* RecordUsage() { return kUsage; }

std::string ParseDate(const std::string& text, CalendarDate& date) {
  // The length is tested first, so the fixed positions read after it exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !IsDigits(text.substr(0, 4)) ||
      !IsDigits(text.substr(5, 2)) || !IsDigits(text.substr(8, 2))) {
    return "the form is YYYY-MM-DD";
  }
  const int year = Digits(text.substr(0, 4));
  const int month = Digits(text.substr(5, 2));
  const int day = Digits(text.substr(8, 2));
  if (year < 1980) return "year " + std::to_string(year) + ": the PC's calendar starts in 1980";
  if (month < 1 || month > 12) return "month " + std::to_string(month) + ": months are 01 to 12";
  // The month must already be known good, as DaysInMonth and kMonthNames index by it. "2023-02-29"
  // fails with 29 > 28 and is told that February 2023 has 28 days.
  if (day < 1 || day > DaysInMonth(year, month)) {
    return "no such day: " + std::string(kMonthNames[month - 1]) + " " + std::to_string(year) + " has " +
           std::to_string(DaysInMonth(year, month)) + " days";
  }
  date = {year, month, day};
  return "";
}

std::string ReadKeysFile(const std::string& path, std::map<std::uint32_t, std::vector<std::uint8_t>>& keys,
                         int end_fd) {
  const std::string cannot = "cannot read keys file " + Quote(path) + ": ";
  // Not blocking: a FIFO or a pipe is waited on below, where an ending signal is heard too.
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Some systems (Windows) refuse to open a directory at all, and say only that access is denied.
    const int error = errno;
    struct stat st {};
    return cannot + std::strerror(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : error);
  }
  struct stat st {};
  // Where a directory can be opened for reading, it is caught here, before any waiting, with the
  // same reason as above.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return cannot + std::strerror(EISDIR);
  }
  std::string refusal;
  std::string line;
  std::size_t number = 1;
  std::size_t codes = 0;
  char chunk[65536];
  bool at_end = false;
  while (refusal.empty() && !at_end) {
#if !defined(_WIN32)
    // A FIFO that no writer has opened yet is not at its end: it waits for one, as a read would.
    pollfd waits[2] = {{fd, POLLIN, 0}, {end_fd, POLLIN, 0}};
    // poll ignores an entry whose descriptor is negative, so with the default `end_fd` of -1 this
    // waits for the keys file alone, without a time limit.
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      refusal = cannot + std::strerror(errno);
      break;
    }
    // Tested before the read, so an ending signal wins even when keys are ready too. The keys
    // file's own events are not tested: on a hang-up or an error, the read below tells which it
    // is.
    if ((waits[1].revents & POLLIN) != 0) {
      refusal = cannot + "the recording was ended first";
      break;
    }
#else
    (void)end_fd;
#endif
    const ssize_t n = read(fd, chunk, sizeof chunk);
    // The descriptor does not block, so EAGAIN only means nothing is there yet; going round
    // returns to the wait.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      refusal = cannot + std::strerror(errno);
      break;
    }
    at_end = n == 0;
    for (ssize_t i = 0; i < n && refusal.empty(); ++i) {
      // Chunks do not end where lines do, so `line` carries an unfinished line over to the next
      // read. The newline is tested before the length: a line of exactly 4096 bytes passes, and
      // one more byte is refused.
      if (chunk[i] == '\n') {
        refusal = ParseKeysLine(path, number++, line, codes, keys);
        line.clear();
      } else if (line.size() == kKeysLineBytes) {
        refusal = Quote(path) + ":" + std::to_string(number) + ": line longer than " + std::to_string(kKeysLineBytes) +
                  " bytes";
      } else {
        line += chunk[i];
      }
    }
  }
  // A last line without a newline has not been parsed yet.
  if (refusal.empty() && !line.empty()) refusal = ParseKeysLine(path, number, line, codes, keys);
  close(fd);
  return refusal;
}

std::string ParseRecordArguments(int argc, const char* const* argv, RecordSettings& settings) {
  HeadlessOptions& o = settings.headless;
  std::vector<std::string> seen;
  bool from_given = false;
  bool to_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Help ends the parsing at once, before the keys file is read, but an argument refused earlier
    // still wins: "--bogus --help" is refused, "--help --bogus" shows the help.
    if (option == "--help" || option == "-h") {
      settings.help = true;
      return "";
    }
    if (!IsOption(option)) return Refuse(option, "no such option (retrace-record --help lists them)");
    for (const std::string& s : seen) {
      if (s == option) return Refuse(option, "given twice");
    }
    seen.push_back(option);
    // Takes no value, so it must be handled before the next argument is fetched as one.
    if (option == "--video-lossless") {
      o.video.lossless = true;
      continue;
    }
    if (i + 1 >= argc) return Refuse(option, "a value must follow it");
    const std::string value = argv[++i];
    // A forgotten value does not take the next option for it.
    if (IsOption(value)) {
      return Refuse(option, "a value must follow it, and " + Quote(value) + " is an option (./" + value +
                                " names a file of that name)");
    }
    const std::string both = option + " " + value;
    if (value.empty()) return Refuse(option, "the value is empty");
    if (option == "--keys") {
      settings.keys_path = value;
    } else if (option == "--date") {
      if (const std::string wrong = ParseDate(value, o.date); !wrong.empty()) return Refuse(both, wrong);
    } else if (option == "--log") {
      o.log_path = value;
    } else if (option == "--frames") {
      o.frames_dir = value;
    } else if (option == "--from" || option == "--to") {
      if (!ParseNumber(value, option == "--from" ? o.frames_from : o.frames_to)) {
        return Refuse(both, "a refresh number of at most 9 digits expected");
      }
      (option == "--from" ? from_given : to_given) = true;
    } else if (option == "--max-refreshes") {
      // Zero is refused because the video check after this loop reads 0 as no limit given.
      if (!ParseNumber(value, o.max_refreshes) || o.max_refreshes == 0) {
        return Refuse(both, "a count from 1, of at most 9 digits, expected");
      }
    } else if (option == "--wav") {
      o.wav_path = value;
    } else if (option == "--video") {
      o.video_path = value;
      if (VideoContainer(value) == nullptr) {
        return Refuse(both, "a video's name ends in .mp4, .m4v, .mov or .mkv, which chooses its container");
      }
    } else if (option == "--video-size") {
      if (!ParseVideoSize(value, o.video)) {
        return Refuse(both, "a size WxH from " + std::to_string(kVideoLeastSide) + "x" + std::to_string(kVideoLeastSide) +
                                " to " + std::to_string(kVideoMostWidth) + "x" + std::to_string(kVideoMostHeight) +
                                " expected");
      }
    }
  }
  for (const std::string& s : seen) {
    // Matches by prefix; "--video" itself lacks the final dash and does not match. It has to wait
    // for the end of the loop because --video may come after the options that shape it.
    if (s.rfind("--video-", 0) == 0 && o.video_path.empty()) return Refuse(s, "it shapes the video, and there is no --video");
  }
  if ((from_given || to_given) && o.frames_dir.empty() && o.video_path.empty()) {
    return Refuse(from_given ? "--from" : "--to", "it chooses frames to write, and there is no --frames or --video");
  }
  // Refreshes count from 0, so --max-refreshes 100 ends with refresh 99: --from 99 still gives the
  // video one frame, --from 100 none, and VideoFile::Commit fails a video without a refresh.
  if (!o.video_path.empty() && o.max_refreshes != 0 && o.frames_from >= o.max_refreshes) {
    return Refuse("--from " + std::to_string(o.frames_from) + " --max-refreshes " + std::to_string(o.max_refreshes),
                  "the recording ends before the video's first refresh");
  }
  // Equal ends are accepted and select a single refresh.
  if (o.frames_from > o.frames_to) {
    return Refuse("--from " + std::to_string(o.frames_from) + " --to " + std::to_string(o.frames_to),
                  "the first frame comes after the last");
  }
  if (!o.wav_path.empty() && o.max_refreshes > kWavMaxRefreshes) {
    return Refuse("--max-refreshes " + std::to_string(o.max_refreshes),
                  "a WAV file holds at most " + std::to_string(kWavMaxRefreshes) + " refreshes of sound (4 GiB)");
  }
  // Read only after the options have been checked, since the keys file may be a FIFO, and a wrong
  // command line should not first wait for its writer.
  if (!settings.keys_path.empty()) {
    if (std::string refusal = ReadKeysFile(settings.keys_path, o.keys, o.end_fd); !refusal.empty()) return refusal;
  }
  return CheckOutputsApart(settings);
}

RecordingEnd FinishRecording(const RecordSettings& settings, const HeadlessBackend& backend, const ProgramEnd& end) {
  // A failed output outranks the show's own exit code, which is then not reported.
  if (backend.failed()) return {1, backend.failure()};
  // With both --wav and --video the message names the WAV file. With neither, no sound was asked
  // for, so music that could not start does not fail the recording.
  const std::string& sound_path =
      settings.headless.wav_path.empty() ? settings.headless.video_path : settings.headless.wav_path;
  if (!sound_path.empty() && !end.music_failure.empty()) {
    return {1, Quote(sound_path) + " has no music: the music could not be started: " + end.music_failure};
  }
  return {end.exit_code, ""};
}

}  // namespace retrace
