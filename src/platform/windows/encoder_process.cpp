// ffmpeg as a child on Windows. ffmpeg.exe is looked for only in the folders of PATH (never in the
// current folder, where someone may have put a program of that name), started with CreateProcessW
// and an explicit list of the handles it inherits (the frames' pipe as its standard input, NUL as
// its output, the pipe its messages come back through), in a job object that ends it and anything
// it started when the recording is given up or the recorder ends. The sound goes through a named
// pipe of this process's own (one instance, local clients only, checked to be ffmpeg when it
// connects). ffmpeg writes the fresh file by its full path: the recorder holds that file open
// without letting anyone rename or delete it, so the name keeps naming our file.
#include "platform/headless/encoder_process.h"

#include <windows.h>

#include <bcrypt.h>

#include <cerrno>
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

bool WriteAllTo(HANDLE handle, const void* bytes, std::size_t count, HANDLE event) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    const DWORD part = count > kPipeBytes ? kPipeBytes : static_cast<DWORD>(count);
    DWORD written = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    bool ok = WriteFile(handle, at, part, &written, event != nullptr ? &overlapped : nullptr) != 0;
    if (!ok && event != nullptr && GetLastError() == ERROR_IO_PENDING) {
      ok = GetOverlappedResult(handle, &overlapped, &written, TRUE) != 0;
    }
    if (!ok || written == 0) {
      errno = EPIPE;
      return false;
    }
    at += written;
    count -= written;
  }
  return true;
}

}  // namespace

struct EncoderProcess::Host {
  HANDLE frames_read = nullptr;  // ffmpeg's, until it is started
  HANDLE errors_write = nullptr;
  HANDLE null_output = nullptr;
  HANDLE frames = nullptr;  // ours
  HANDLE sound = nullptr;   // the named pipe's server end, overlapped
  HANDLE sound_event = nullptr;
  bool sound_connected = false;
  std::wstring sound_name;
  std::wstring output;
  HANDLE process = nullptr;
  DWORD process_id = 0;
  HANDLE job = nullptr;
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
    Wait();
  }
  for (HANDLE* handle : {&host_->frames_read, &host_->errors_write, &host_->null_output, &host_->frames, &host_->sound,
                         &host_->sound_event, &host_->job}) {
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
  if (!CreatePipe(&host_->frames_read, &host_->frames, &inherit, kPipeBytes) ||
      !CreatePipe(&errors_read, &host_->errors_write, &inherit, 0)) {
    return windows::ErrorText(GetLastError());
  }
  SetHandleInformation(host_->frames, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errors_read, HANDLE_FLAG_INHERIT, 0);
  host_->errors_reader = std::thread([this, errors_read] { host_->ReadErrors(errors_read); });
  host_->null_output = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                   nullptr);
  if (host_->null_output == INVALID_HANDLE_VALUE) {
    host_->null_output = nullptr;
    return windows::ErrorText(GetLastError());
  }
  unsigned char random[8];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return "no random name for the sound's pipe";
  }
  host_->sound_name = L"\\\\.\\pipe\\retrace-sound-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (const unsigned char r : random) host_->sound_name += L"0123456789abcdef"[r & 15];
  // The first and only instance: if the name was taken already, this fails instead of sharing it.
  host_->sound = CreateNamedPipeW(host_->sound_name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE |
                                                                 FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBytes, 0, 0, nullptr);
  if (host_->sound == INVALID_HANDLE_VALUE) {
    host_->sound = nullptr;
    return windows::ErrorText(GetLastError());
  }
  host_->sound_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (host_->sound_event == nullptr) return windows::ErrorText(GetLastError());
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

bool EncoderProcess::SendFrame(const void* bytes, std::size_t count) {
  return WriteAllTo(host_->frames, bytes, count, nullptr);
}

bool EncoderProcess::SendSound(const void* bytes, std::size_t count) {
  if (!host_->sound_connected) {
    // ffmpeg connects when it opens its inputs; if it ends first, it never will.
    OVERLAPPED overlapped{};
    overlapped.hEvent = host_->sound_event;
    bool connected = ConnectNamedPipe(host_->sound, &overlapped) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
    if (!connected && GetLastError() == ERROR_IO_PENDING) {
      HANDLE waits[] = {host_->sound_event, host_->process};
      connected = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
      DWORD unused = 0;
      if (!connected) CancelIo(host_->sound);
      connected = connected && GetOverlappedResult(host_->sound, &overlapped, &unused, FALSE) != 0;
    }
    ULONG client = 0;
    if (!connected || !GetNamedPipeClientProcessId(host_->sound, &client) || client != host_->process_id) {
      errno = EPIPE;
      return false;
    }
    host_->sound_connected = true;
  }
  return WriteAllTo(host_->sound, bytes, count, host_->sound_event);
}

void EncoderProcess::CloseInputs() {
  CloseIfOpen(host_->frames);
  if (host_->sound != nullptr && host_->sound_connected) FlushFileBuffers(host_->sound);
  CloseIfOpen(host_->sound);
}

void EncoderProcess::Kill() {
  if (host_->job != nullptr) TerminateJobObject(host_->job, 1);
}

// The job is ours until the end, whatever became of the process: ending it never reaches another.
bool EncoderProcess::killing_while_waited() const { return true; }

std::string EncoderProcess::Wait() {
  if (host_->process == nullptr) return "";
  WaitForSingleObject(host_->process, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(host_->process, &code);
  CloseIfOpen(host_->process);
  // Its messages are all in once every holder of the pipe's end has gone.
  if (host_->errors_reader.joinable()) host_->errors_reader.join();
  return code == 0 ? "" : "ffmpeg failed with exit status " + std::to_string(code);
}

std::string EncoderProcess::LastWords() const {
  std::lock_guard<std::mutex> lock(host_->errors_mutex);
  std::string text = host_->errors_tail;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const auto newline = text.find_last_of("\r\n");
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace retrace
