// A page in headless Chromium for the web listener's program tests:
// cdp_page.py beside this file drives the browser through the DevTools
// protocol, and this class speaks its line protocol.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kerblo::testing {

class BrowserPage {
 public:
  BrowserPage();
  ~BrowserPage();
  BrowserPage(const BrowserPage&) = delete;
  BrowserPage& operator=(const BrowserPage&) = delete;

  bool Ok() const { return to_driver_ >= 0; }

  // The command's answer, or nullopt with the failure added to the test.
  std::optional<std::string> Command(std::string_view command, std::string_view argument = "");

  bool Open(const std::string& url) { return Command("open", url).has_value(); }
  // Types text key by key into the page (CR is Enter).
  bool Type(std::string_view text);
  // The terminal's 25 rows as xterm.js holds them, joined by LF.
  std::string Screen();
  // Waits until the door, having sent something since the last wait, has
  // stopped with question as its last words (escape sequences left out) and
  // the page shows them.
  ::testing::AssertionResult WaitFor(std::string_view question,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // The same wait, then keys typed.
  ::testing::AssertionResult Answer(std::string_view question, std::string_view keys);
  // Everything the page's WebSocket has received so far.
  const std::string& Received() {
    (void)Frames();
    return received_;
  }
  // The state of the page's WebSocket: none, connecting, open, closing, closed.
  std::string Socket() { return Command("socket").value_or("?"); }
  bool ShowsEnded() { return Command("ended").value_or("") == "yes"; }
  // The bytes of the WebSocket messages the page received since last asked.
  std::string Frames();
  // The JSON of a JavaScript expression's value.
  std::string Eval(std::string_view expression) { return Command("eval", expression).value_or(""); }
  bool Screenshot(const std::string& path) { return Command("shot", path).has_value(); }
  // Closes the page as a player closes its tab.
  bool Close() { return Command("close").has_value(); }

 private:
  pid_t pid_ = -1;
  int to_driver_ = -1;
  int from_driver_ = -1;
  std::string pending_;
  std::string received_;
  std::size_t mark_ = 0;
};

// The screen's rows without their trailing blanks, trailing empty rows left off.
std::string TrimScreen(std::string_view screen);

}  // namespace kerblo::testing
