// The league's folders, its log and the outbound's flow files.
#include "league/league_files.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/busy_flag.h"
#include "platform/durable_file.h"
#include "platform/file_replace.h"
#include "records/league_standings.h"

namespace kerblo::league {
namespace {

namespace fs = std::filesystem;

// The file's path in a flow line: what follows the line's directive character.
std::string_view FlowPath(std::string_view line) {
  // Just one character is taken off: "^/out/a" gives "/out/a", and a plain "/out/a" comes back
  // whole. The result views the caller's text and must not outlive it.
  if (!line.empty() && (line.front() == '^' || line.front() == '#' || line.front() == '~' ||
                        line.front() == '-' || line.front() == '!' || line.front() == '@')) {
    line.remove_prefix(1);
  }
  return line;
}

}  // namespace

// An empty file gives an empty string, not nullopt. Copying nothing sets the fail state of text,
// not of in, which is why in.bad() is the test after the read.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

bool MakeLeagueFolders(const LeaguePaths& paths) {
  std::error_code error;
  for (const std::string& folder : {paths.Folder(), paths.Sent(), paths.Bad(), paths.Out()}) {
    // The error here is not the verdict. The directory test below decides, so a folder that exists
    // already passes and a plain file of that name fails.
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error)) return false;
  }
  return true;
}

void AppendLog(const LeaguePaths& paths, std::int64_t now, std::string_view line) {
  std::ofstream log(paths.Log(), std::ios::app | std::ios::binary);
  log << FormatLeagueTime(now) << ' ' << line << '\n';
}

bool MoveInto(const std::string& path, const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string name = fs::path(path).filename().string();
  fs::path target = fs::path(folder) / name;
  for (int n = 1; fs::exists(target, error) && n < 1000; ++n) {
    // The number is added to the original name each time, so a second and third "a.klt" become
    // "a.klt.1" and "a.klt.2", not "a.klt.1.2".
    target = fs::path(folder) / (name + "." + std::to_string(n));
  }
  fs::rename(path, target, error);
  if (!error) return true;
  // Another file system: a copy, then the original removed.
  error.clear();
  // The original goes only after the copy succeeded, so a failed copy leaves it where it was.
  fs::copy_file(path, target, error);
  if (error) return false;
  fs::remove(path, error);
  return true;
}

// The flow file is read, filtered, extended and written back whole. The busy flag is held from
// before the read until after the write, or a change made by the mailer in between would be
// overwritten.
std::string QueueForNode(const std::string& outbound, const FtnAddress& node,
                         const std::vector<std::string>& files,
                         const std::function<bool(std::string_view path)>& drop, int busy_wait_ms) {
  std::error_code error;
  fs::create_directories(outbound, error);
  const std::string base = outbound + "/" + OutboundBaseName(node);
  const std::string busy = base + ".bsy";
  // A steady clock keeps the wait's length right when the system time is set meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_wait_ms);
  BusyFlag flag;
  for (;;) {
    const int made = flag.Take(busy, "kerblo-league\n");
    if (made == 0) break;
    // Only kTaken is worth waiting for; another failure ends the call at once, before the flow
    // file is touched. The flag is tried before the deadline is looked at, so a wait of 0 still
    // makes one attempt.
    if (made != BusyFlag::kTaken) return "cannot make the busy flag " + busy;
    if (std::chrono::steady_clock::now() >= deadline) {
      return "the mailer holds " + busy + "; the files stay queued in the league folder";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string flow = base + ".flo";
  std::string kept;
  if (const std::optional<std::string> old = ReadWholeFile(flow)) {
    std::string_view rest = *old;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // A last line without a newline is still handled: end is npos, and the whole rest is
      // consumed.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.empty()) continue;
      const std::string_view path = FlowPath(line);
      // An empty drop function keeps every line. It is asked about the bare path, but a kept line
      // goes back with its directive character, ending in a plain newline.
      if (drop && drop(path)) {
        fs::remove(std::string(path), error);
        continue;
      }
      kept.append(line).append("\n");
    }
  }
  for (const std::string& file : files) {
    // The path is made absolute because the mailer need not run in this program's working
    // directory.
    kept.append("^").append(fs::absolute(file, error).string()).append("\n");
  }
  const int written = WriteFileDurably(flow, kept, 0644, false);
  // Released before the result is examined, so a failed write frees the node too.
  flag.Release();
  if (written != 0) return "cannot write " + flow + " (DOS error " + std::to_string(written) + ")";
  return {};
}

// Lines are split here as in QueueForNode, and the two must stay in step. No busy flag is taken,
// so the list is a snapshot the mailer may outdate. A flow file that cannot be read gives an empty
// list.
std::vector<std::string> QueuedFiles(const std::string& outbound, const FtnAddress& node) {
  std::vector<std::string> files;
  const std::optional<std::string> flow =
      ReadWholeFile(outbound + "/" + OutboundBaseName(node) + ".flo");
  if (!flow) return files;
  std::string_view rest = *flow;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) files.emplace_back(FlowPath(line));
  }
  return files;
}

}  // namespace kerblo::league
