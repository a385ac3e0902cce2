// SPDX-License-Identifier: GPL-2.0-or-later
// ffmpeg as a child on Windows. ffmpeg.exe is looked for only in the folders of PATH (never in the
// current folder, where someone may have put a program of that name), started with CreateProcessW
// and an explicit list of the handles it inherits (the frames' pipe as its standard input, NUL as
// its output, the pipe its messages come back through), in a job object that ends it and anything
// it started when the recording is given up or the recorder ends. The frames and the sound go
// through named pipes of this process's own (one instance each, local clients only; the frames'
// client end is opened here and handed over, the sound's is checked to be ffmpeg's when it
// connects), written overlapped: a send starts a write and comes back, and the video's thread
// waits for its completion together with news and ffmpeg's end. ffmpeg writes the fresh file by
// its full path: the recorder holds that file open without letting anyone rename or delete it, so
// the name keeps naming our file.
#include "platform/headless/encoder_process.h"

#include <windows.h>

#include <bcrypt.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/headless/output_file.h"
#include "platform/windows/windows_files.h"
#include "platform/windows/windows_text.h"

namespace retrace {

namespace {

constexpr DWORD kPipeBytes = 1 << 20;
constexpr std::size_t kErrorTail = 4096;

void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// ffmpeg.exe in the first folder of PATH that has it; empty if none does.
std::wstring FindOnPath() {
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find(L';', begin);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(begin, end - begin);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
    // Only full paths: a relative entry would be looked up from the current folder.
    const bool full = folder.size() >= 3 && ((folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
                                             folder.rfind(L"\\\\", 0) == 0);
    if (full) {
      const std::wstring candidate = folder + (folder.back() == L'\\' || folder.back() == L'/' ? L"" : L"\\") + L"ffmpeg.exe";
      const DWORD attributes = GetFileAttributesW(candidate.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return candidate;
    }
    begin = end + 1;
  }
  return {};
}

// One argument as CommandLineToArgvW and the C runtime read it back.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// A pipe of ours that ffmpeg reads, written overlapped. A write in progress keeps its bytes where
// they are until it completes.
struct Way {
  HANDLE pipe = nullptr;
  OVERLAPPED overlapped{};
  bool pending = false;

  // Whether the write in progress, if any, has completed; adds what it took to `done`. False with
  // errno set once the pipe takes no more.
  bool Complete(std::size_t& done, bool& still_pending) {
    still_pending = false;
    if (!pending) return true;
    DWORD written = 0;
    if (!GetOverlappedResult(pipe, &overlapped, &written, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) {
        still_pending = true;
        return true;
      }
      pending = false;
      errno = EPIPE;
      return false;
    }
    pending = false;
    done += written;
    return true;
  }

  EncoderSent Send(const void* bytes, std::size_t size, std::size_t& done) {
    bool still_pending = false;
    if (!Complete(done, still_pending)) return EncoderSent::Failed;
    if (still_pending) return EncoderSent::Blocked;
    while (done < size) {
      const std::size_t left = size - done;
      const DWORD part = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
      if (!WriteFile(pipe, static_cast<const std::uint8_t*>(bytes) + done, part, nullptr, &overlapped) &&
          GetLastError() != ERROR_IO_PENDING) {
        errno = EPIPE;
        return EncoderSent::Failed;
      }
      pending = true;
      if (!Complete(done, still_pending)) return EncoderSent::Failed;
      if (still_pending) return EncoderSent::Blocked;
    }
    return EncoderSent::All;
  }

  // Gives up the write in progress (it may hold bytes that are about to go) and closes the pipe.
  void Close() {
    if (pipe == nullptr) return;
    if (pending) {
      CancelIoEx(pipe, &overlapped);
      DWORD unused = 0;
      GetOverlappedResult(pipe, &overlapped, &unused, TRUE);
      pending = false;
    }
    CloseHandle(pipe);
    pipe = nullptr;
  }
};

// A fresh name for a pipe of ours that no one can have guessed; empty without randomness.
std::wstring PipeName(const wchar_t* what) {
  unsigned char random[8];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return {};
  std::wstring name = L"\\\\.\\pipe\\retrace-" + std::wstring(what) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (const unsigned char r : random) name += L"0123456789abcdef"[r & 15];
  return name;
}

// The first and only instance of `name`, written overlapped: if the name was taken already, this
// fails instead of sharing it. Null on a failure.
HANDLE MakePipe(const std::wstring& name, Way& way) {
  way.pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBytes, 0, 0, nullptr);
  if (way.pipe == INVALID_HANDLE_VALUE) way.pipe = nullptr;
  way.overlapped.hEvent = way.pipe != nullptr ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
  return way.overlapped.hEvent != nullptr ? way.pipe : nullptr;
}

}  // namespace

struct EncoderProcess::Host {
  HANDLE frames_read = nullptr;  // ffmpeg's, until it is started
  HANDLE errors_write = nullptr;
  HANDLE null_output = nullptr;
  Way frames;  // ours
  Way sound;
  bool sound_connected = false;
  bool sound_connecting = false;  // the connection is waited for on sound's event
  std::wstring sound_name;
  std::wstring output;
  HANDLE wake = nullptr;  // set when there is news for the video's thread
  HANDLE process = nullptr;
  DWORD process_id = 0;
  std::mutex job_mutex;
  HANDLE job = nullptr;  // guarded by job_mutex once the process runs
  std::thread errors_reader;
  mutable std::mutex errors_mutex;
  std::string errors_tail;  // guarded by errors_mutex

  void ReadErrors(HANDLE errors) {
    char chunk[1024];
    DWORD n = 0;
    while (ReadFile(errors, chunk, sizeof chunk, &n, nullptr) && n > 0) {
      std::lock_guard<std::mutex> lock(errors_mutex);
      errors_tail.append(chunk, n);
      if (errors_tail.size() > kErrorTail) errors_tail.erase(0, errors_tail.size() - kErrorTail);
    }
    CloseHandle(errors);
  }
};

EncoderProcess::EncoderProcess() : host_(std::make_unique<Host>()) {}

EncoderProcess::~EncoderProcess() {
  if (host_->process != nullptr) {
    Kill();
    Reap();
  }
  host_->frames.Close();
  host_->sound.Close();
  for (HANDLE event : {host_->frames.overlapped.hEvent, host_->sound.overlapped.hEvent}) {
    if (event != nullptr) CloseHandle(event);
  }
  for (HANDLE* handle : {&host_->frames_read, &host_->errors_write, &host_->null_output, &host_->wake, &host_->job}) {
    CloseIfOpen(*handle);
  }
  if (host_->errors_reader.joinable()) host_->errors_reader.join();
}

std::string EncoderProcess::SoundInput() const { return windows::Narrow(host_->sound_name); }

std::string EncoderProcess::Output() const { return "file:" + windows::Narrow(host_->output); }

std::string EncoderProcess::MissingAdvice() const { return "put the folder that holds ffmpeg.exe on PATH"; }

std::string EncoderProcess::Prepare(const OutputFile& file) {
  host_->output = windows::FinalPath(windows::HandleOf(file.fd()));
  if (host_->output.empty()) return windows::ErrorText(GetLastError());
  // Inheritable only where ffmpeg is to have them; the handle list below names exactly those.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE errors_read = nullptr;
  if (!CreatePipe(&errors_read, &host_->errors_write, &inherit, 0)) return windows::ErrorText(GetLastError());
  SetHandleInformation(errors_read, HANDLE_FLAG_INHERIT, 0);
  host_->errors_reader = std::thread([this, errors_read] { host_->ReadErrors(errors_read); });
  host_->null_output = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                   nullptr);
  if (host_->null_output == INVALID_HANDLE_VALUE) {
    host_->null_output = nullptr;
    return windows::ErrorText(GetLastError());
  }
  host_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (host_->wake == nullptr) return windows::ErrorText(GetLastError());
  const std::wstring frames_name = PipeName(L"frames");
  host_->sound_name = PipeName(L"sound");
  if (frames_name.empty() || host_->sound_name.empty()) return "no random name for the pipes";
  if (MakePipe(frames_name, host_->frames) == nullptr || MakePipe(host_->sound_name, host_->sound) == nullptr) {
    return windows::ErrorText(GetLastError());
  }
  // The frames' client end, ffmpeg's standard input, opened here: the pipe's one instance is then
  // taken, by us.
  host_->frames_read = CreateFileW(frames_name.c_str(), GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (host_->frames_read == INVALID_HANDLE_VALUE) {
    host_->frames_read = nullptr;
    return windows::ErrorText(GetLastError());
  }
  ULONG client = 0;
  if (!GetNamedPipeClientProcessId(host_->frames.pipe, &client) || client != GetCurrentProcessId()) {
    return "the frames' pipe was taken by another program";
  }
  return "";
}

std::string EncoderProcess::Start(const std::vector<std::string>& arguments, bool& missing) {
  const std::wstring program = FindOnPath();
  if (program.empty()) {
    missing = true;
    return "ffmpeg.exe is not on PATH";
  }
  std::wstring line;
  AppendQuoted(line, program);
  for (const std::string& argument : arguments) AppendQuoted(line, windows::Wide(argument));

  HANDLE inherited[] = {host_->frames_read, host_->null_output, host_->errors_write};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> list_bytes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
      !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                 nullptr)) {
    return windows::ErrorText(GetLastError());
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = host_->frames_read;
  startup.StartupInfo.hStdOutput = host_->null_output;
  startup.StartupInfo.hStdError = host_->errors_write;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job; a process group of its own and no console, so that a
  // Ctrl+C at the recorder's console is the recorder's to act on (it ends ffmpeg itself).
  const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW |
                      CREATE_UNICODE_ENVIRONMENT;
  const bool made = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                   &startup.StartupInfo, &started) != 0;
  const DWORD error = made ? 0 : GetLastError();
  DeleteProcThreadAttributeList(list);
  CloseIfOpen(host_->frames_read);
  CloseIfOpen(host_->null_output);
  CloseIfOpen(host_->errors_write);
  if (!made) return windows::ErrorText(error);
  host_->job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (host_->job == nullptr ||
      !SetInformationJobObject(host_->job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !AssignProcessToJobObject(host_->job, started.hProcess)) {
    const DWORD job_error = GetLastError();
    TerminateProcess(started.hProcess, 1);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return windows::ErrorText(job_error);
  }
  host_->process = started.hProcess;
  host_->process_id = started.dwProcessId;
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  return "";
}

std::size_t EncoderProcess::frames_buffer_bytes() const { return kPipeBytes; }

EncoderSent EncoderProcess::SendFrame(const void* bytes, std::size_t size, std::size_t& done) {
  return host_->frames.Send(bytes, size, done);
}

EncoderSent EncoderProcess::SendSound(const void* bytes, std::size_t size, std::size_t& done) {
  Way& sound = host_->sound;
  if (!host_->sound_connected) {
    // ffmpeg connects when it opens its inputs; if it ends first, it never will.
    if (!host_->sound_connecting) {
      const bool now = ConnectNamedPipe(sound.pipe, &sound.overlapped) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
      if (!now && GetLastError() != ERROR_IO_PENDING) {
        errno = EPIPE;
        return EncoderSent::Failed;
      }
      host_->sound_connecting = !now;
      sound.pending = !now;
    }
    bool still_pending = false;
    std::size_t unused = 0;
    if (!sound.Complete(unused, still_pending)) return EncoderSent::Failed;
    if (still_pending) return EncoderSent::Blocked;
    host_->sound_connecting = false;
    ULONG client = 0;
    if (!GetNamedPipeClientProcessId(sound.pipe, &client) || client != host_->process_id) {
      errno = EPIPE;
      return EncoderSent::Failed;
    }
    host_->sound_connected = true;
  }
  return sound.Send(bytes, size, done);
}

void EncoderProcess::Wake() {
  if (host_->wake != nullptr) SetEvent(host_->wake);
}

bool EncoderProcess::WaitForNews(bool frames_blocked, bool sound_blocked, int ms) {
  HANDLE waits[4];
  DWORD count = 0;
  if (host_->wake != nullptr) waits[count++] = host_->wake;
  if (host_->process != nullptr) waits[count++] = host_->process;
  if (frames_blocked && host_->frames.pending) waits[count++] = host_->frames.overlapped.hEvent;
  if (sound_blocked && host_->sound.pending) waits[count++] = host_->sound.overlapped.hEvent;
  if (count == 0) {
    Sleep(static_cast<DWORD>(ms));
    return false;
  }
  return WaitForMultipleObjects(count, waits, FALSE, static_cast<DWORD>(ms)) != WAIT_TIMEOUT;
}

bool EncoderProcess::Ended() const {
  return host_->process == nullptr || WaitForSingleObject(host_->process, 0) == WAIT_OBJECT_0;
}

// Not judged on Windows: nothing cheap tells whether a thread of another process runs or waits on
// a disk, and the processor times that Wine gives of another process stand still while it works,
// so an ffmpeg at work would be taken for one sitting idle. The recorder waits for ffmpeg as long
// as it lives, watching for its end, a failed pipe and the ending signals.
EncoderActivity EncoderProcess::Activity() const { return {}; }

void EncoderProcess::CloseInputs() {
  host_->frames.Close();
  host_->sound.Close();
}

// There is no asking a program without a console to end: both end the job, ffmpeg and whatever
// it started. The job is ours until the end, whatever became of the process: ending it never
// reaches another's.
void EncoderProcess::Terminate() { Kill(); }

void EncoderProcess::Kill() {
  std::lock_guard<std::mutex> lock(host_->job_mutex);
  if (host_->job != nullptr) TerminateJobObject(host_->job, 1);
}

EncoderEnd EncoderProcess::Reap() {
  EncoderEnd end;
  if (host_->process == nullptr) return end;
  WaitForSingleObject(host_->process, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(host_->process, &code);
  CloseIfOpen(host_->process);
  // Its messages are all in once every holder of the pipe's end has gone.
  if (host_->errors_reader.joinable()) host_->errors_reader.join();
  end.exited = true;
  end.status = static_cast<int>(code);
  return end;
}

std::string EncoderProcess::LastWords() const {
  std::lock_guard<std::mutex> lock(host_->errors_mutex);
  std::string text = host_->errors_tail;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const auto newline = text.find_last_of("\r\n");
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace retrace
