// Starting the page's driver and speaking its line protocol.
#include "support/browser_page.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/scripted_player.h"

namespace kerblo::testing {
namespace {

// Runs a Python helper as a child process and talks to it over two pipes, one request line out and
// one answer line back. Command carries the exchange, and typing, reading the screen and fetching
// frames go through it. WaitFor gathers frames in received_ and moves mark_ past what it has
// matched, so successive waits follow the door's output in order. Trouble is reported as a test
// failure, not thrown by the protocol code.
constexpr char kDriver[] = KERBLO_SOURCE_DIR "/tests/support/cdp_page.py";
// Limits the whole answer, not each read.
constexpr int kAnswerLimitMs = 30000;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // Without the cast a byte such as 0xe2 could be negative and index before the digits; as
    // unsigned it gives 14 and 2, so e2.
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Takes digits in pairs, so 6869 becomes hi; an odd last digit is dropped. std::stoi throws on a
// pair that does not start as hex.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

}  // namespace

BrowserPage::BrowserPage() {
  int to_child[2];
  int from_child[2];
  // The flag closes the original pipe ends when python3 starts, while the copies made by dup2 stay
  // open. Otherwise the child would hold the writing end of its own input and never see it close.
  if (pipe2(to_child, O_CLOEXEC) != 0) return;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    execlp("python3", "python3", kDriver, static_cast<char*>(nullptr));
    // Reached when python3 cannot be started. _exit skips the exit handlers and buffered output
    // copied from the test process.
    _exit(127);
  }
  // The parent must drop the child's ends, or its read would not see end of file when the driver
  // ends.
  close(to_child[0]);
  close(from_child[1]);
  if (pid_ < 0) {
    close(to_child[1]);
    close(from_child[0]);
    return;
  }
  to_driver_ = to_child[1];
  from_driver_ = from_child[0];
}

BrowserPage::~BrowserPage() {
  if (to_driver_ >= 0) {
    (void)Command("quit");
    close(to_driver_);
  }
  if (from_driver_ >= 0) close(from_driver_);
  if (pid_ > 0) {
    // Allows about five seconds, 100 waits of 50 ms, before killing the driver; the last waitpid
    // then reaps it so no zombie is left.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Gives nullopt, with a test failure recorded, when the exchange fails; an ok without data gives
// an empty string.
std::optional<std::string> BrowserPage::Command(std::string_view command,
                                                std::string_view argument) {
  if (to_driver_ < 0) {
    ADD_FAILURE() << "the browser's driver did not start";
    return std::nullopt;
  }
  // Hex keeps line breaks and odd bytes in these arguments from breaking the one-line request.
  const bool hex_argument = command == "type" || command == "eval";
  std::string line(command);
  if (!argument.empty()) line += " " + (hex_argument ? Hex(argument) : std::string(argument));
  line += "\n";
  if (write(to_driver_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    ADD_FAILURE() << "the browser's driver has gone";
    return std::nullopt;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerLimitMs);
  while (pending_.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{from_driver_, POLLIN, 0};
    // The time left is tested first because poll takes a negative timeout as no limit.
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << "no answer from the browser's driver to " << command;
      return std::nullopt;
    }
    char buffer[65536];
    const ssize_t got = read(from_driver_, buffer, sizeof buffer);
    if (got <= 0) {
      ADD_FAILURE() << "the browser's driver ended at " << command;
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string answer = pending_.substr(0, pending_.find('\n'));
  // Removes the newline too and keeps any bytes after it for the next command.
  pending_.erase(0, answer.size() + 1);
  if (answer.rfind("ok", 0) != 0) {
    ADD_FAILURE() << command << ": " << answer;
    return std::nullopt;
  }
  // For the answer ok 6869 the data starts at index 3 and decodes to hi.
  return answer.size() > 3 ? FromHex(answer.substr(3)) : std::string();
}

bool BrowserPage::Type(std::string_view text) { return Command("type", text).has_value(); }

std::string BrowserPage::Screen() { return Command("screen").value_or(""); }

std::string BrowserPage::Frames() {
  std::string frames = Command("frames").value_or("");
  // Keeps a copy, so frames a test fetches itself still count in the next WaitFor.
  received_ += frames;
  return frames;
}

::testing::AssertionResult BrowserPage::WaitFor(std::string_view question,
                                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    (void)Frames();
    // The new text must end with the question; more text after it means the door has not stopped
    // there.
    if (received_.size() > mark_ && PlainTail(received_.substr(mark_)).ends_with(question)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure()
             << "the door never stopped at \"" << question << "\"; its last words: \""
             << PlainTail(received_.substr(mark_)) << "\"\nthe page shows:\n"
             << Screen();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // The same question asked again must arrive anew to match.
  mark_ = received_.size();
  // The page draws what came a moment later.
  std::string_view visible = question;
  while (!visible.empty() && visible.back() == ' ') visible.remove_suffix(1);
  // Shares the deadline with the loop above, and looks for the question without its trailing
  // spaces.
  while (Screen().find(visible) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "the page never showed \"" << question << "\"";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult BrowserPage::Answer(std::string_view question, std::string_view keys) {
  if (auto r = WaitFor(question); !r) return r;
  if (!Type(keys)) return ::testing::AssertionFailure() << "could not type";
  return ::testing::AssertionSuccess();
}

// Drops spaces at row ends and empty rows at the bottom; empty rows higher up stay, so row
// positions hold.
std::string TrimScreen(std::string_view screen) {
  std::string out;
  while (!screen.empty()) {
    const std::size_t end = std::min(screen.find('\n'), screen.size());
    std::string_view row = screen.substr(0, end);
    while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
    out += row;
    out += '\n';
    // The last row may lack a newline, and the limit keeps the step inside the view.
    screen.remove_prefix(std::min(end + 1, screen.size()));
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace kerblo::testing
