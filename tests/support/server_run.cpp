// Starting kerblo-server for a test and connecting its callers.
#include "support/server_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "support/door_texts.h"

namespace kerblo::testing {
namespace {

using namespace std::string_literals;

int PortIn(const std::string& log, const std::string& kind) {
  std::smatch match;
  const std::regex listening("listening for " + kind + " callers on 127\\.0\\.0\\.1:([0-9]+)");
  return std::regex_search(log, match, listening) ? std::stoi(match[1]) : 0;
}

}  // namespace

// Walks /proc and compares the parent in each stat file with pid. The result is a snapshot: a
// listed process may have ended by the time the caller looks at it.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    // Only names made up entirely of digits are processes; this passes over entries such as "self"
    // and "meminfo".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read: its file then reads nothing.
    std::string line(512, '\0');
    const int fd = open((process.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : read(fd, line.data(), line.size());
    if (fd >= 0) close(fd);
    line.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const std::size_t after_name = line.rfind(") ");
    // A failed or empty read ends up here as well, since its line was cut to nothing, and the
    // process is skipped.
    if (after_name == std::string::npos) continue;
    // Searching from the end gets past any parentheses in the name: "812 (a) b) S 790" leaves "S
    // 790", from which the state and then the parent are read.
    std::istringstream fields(line.substr(after_name + 2));
    std::string state;
    pid_t parent = -1;
    if (fields >> state >> parent && parent == pid) {
      children.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return children;
}

// Looks two levels down: a child of the started program counts once it has a child itself. With a
// launcher this holds only if the launcher replaces itself with the server, so that the pid stays
// the same.
std::vector<pid_t> ServerRun::VisitsAtTheDoor() const {
  std::vector<pid_t> visits;
  if (!session_) return visits;
  for (const pid_t visit : ChildrenOf(session_->Pid())) {
    if (!ChildrenOf(visit).empty()) visits.push_back(visit);
  }
  return visits;
}

// Each early return leaves both ports at 0, so Ok() tells a test whether the server came up.
ServerRun::ServerRun(const GameDirectory& dir, std::vector<std::string> args,
                     std::vector<std::string> launcher)
    : dir_(dir), log_path_(dir.File("server.log")) {
  // A directory that is already there is no error, so a second server can be started on the same
  // game directory.
  std::filesystem::create_directory(dir.File("run"));
  const int log_fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) return;
  PtySession::Options options;
  options.program = KERBLO_SERVER_PROGRAM;
  options.args = {"--dir",    dir.Path().string(), "--kerblo", dir.Kerblo(),
                  "--telnet", "127.0.0.1:0",       "--rlogin", "127.0.0.1:0"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  if (!launcher.empty()) {
    // The server's program goes in front of its arguments first, then the launcher's arguments in
    // front of that. A launcher of {"prlimit", "--nofile=64"} thus runs prlimit with --nofile=64,
    // the server program, --dir and the rest.
    options.args.insert(options.args.begin(), options.program);
    options.args.insert(options.args.begin(), launcher.begin() + 1, launcher.end());
    options.program = launcher.front();
  }
  options.env = {{"RUNTIME_DIRECTORY", dir.File("run")}};
  options.stderr_fd = log_fd;
  std::string error;
  session_ = PtySession::Start(options, &error);
  // This process has no more use for the descriptor, whether or not the start worked; the log is
  // read back through its path.
  close(log_fd);
  if (!session_) {
    ADD_FAILURE() << "kerblo-server did not start: " << error;
    return;
  }
  // The telnet and rlogin ports are read once and kept, so their lines must be in the log by the
  // time this text appears.
  if (!WaitForLog("serving ")) return;
  telnet_port_ = PortIn(Log(), "telnet");
  rlogin_port_ = PortIn(Log(), "rlogin");
}

// Asks a server that is still running to end and gives it 15 seconds before killing it, so that
// none outlives its test.
ServerRun::~ServerRun() {
  if (session_ && !session_->Status()) {
    session_->SendSignal(SIGTERM);
    if (!session_->WaitForExit(std::chrono::seconds(15))) session_->Kill();
  }
}

// Unlike the telnet and rlogin ports, these two are looked up in the log again at each call.
int ServerRun::WebPort() const { return PortIn(Log(), "web"); }
int ServerRun::SshPort() const { return PortIn(Log(), "SSH"); }

std::string ServerRun::Log() const {
  std::ifstream in(log_path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

::testing::AssertionResult ServerRun::WaitForLog(const std::string& text,
                                                 std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Log().find(text) != std::string::npos) return ::testing::AssertionSuccess();
    // Pumping instead of sleeping keeps the callers' output moving, so the server is not held up
    // by a line nobody reads while the test waits for the log.
    PumpPtys(10);
  }
  // One last look catches text that arrived during the final pump; with a timeout of zero it is
  // the only look.
  if (Log().find(text) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the log never held \"" << text << "\":\n" << Log();
}

// A file that is missing, as when the node has no visit, reads as an empty string and not as an
// error.
std::string ServerRun::NodeDoorFile(int node) const {
  std::ifstream in(dir_.File("run/node" + std::to_string(node) + "/DOOR32.SYS"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The descriptor returned is open and belongs to whoever called; on failure it is closed here and
// -1 comes back.
int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectLoopback6(int port) {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  // The constant is already in network byte order, so only the port needs converting.
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Gives nullptr when the connection is refused, so the result must be checked before use.
std::unique_ptr<SocketCaller> TelnetCaller(int port) {
  auto caller = std::make_unique<SocketCaller>(SocketCaller::Options{.telnet = true}, nullptr);
  const int fd = ConnectLoopback(port);
  if (fd < 0) return nullptr;
  caller->Adopt(fd);
  return caller;
}

std::unique_ptr<SocketCaller> RloginCaller(int port, const std::string& handshake) {
  auto caller = std::make_unique<SocketCaller>(SocketCaller::Options{}, nullptr);
  const int fd = ConnectLoopback(port);
  if (fd < 0) return nullptr;
  caller->Adopt(fd);
  // The handshake holds zero bytes, so it has to travel as a std::string with its length, not as a
  // C string.
  caller->Type(handshake);
  return caller;
}

std::string BoardHandshake(const std::string& user, const std::string& terminal) {
  // The s suffix keeps the zeros inside the literals; as plain C strings they would end at the
  // first one. User "rita" with terminal "ansi" gives 23 bytes: a zero, "board", a zero, "rita", a
  // zero, "ansi/38400" and a closing zero.
  return "\0board\0"s + user + "\0"s + terminal + "/38400\0"s;
}

std::unique_ptr<PtySession> SshClient(const GameDirectory& dir, const ServerRun& server,
                                      const std::string& user, std::vector<std::string> more,
                                      std::vector<std::string> command, int rows, int columns) {
  PtySession::Options options;
  options.program = "/usr/bin/ssh";
  // The user's own ssh settings are kept out. With accept-new the server's unknown key is stored
  // at the first call without a question, while a changed key is refused on later calls that use
  // the same dir.
  options.args = {"-F", "/dev/null",
                  "-o", "UserKnownHostsFile=" + dir.File("known_hosts"),
                  "-o", "GlobalKnownHostsFile=/dev/null",
                  "-o", "StrictHostKeyChecking=accept-new",
                  "-o", "PubkeyAuthentication=no",
                  "-o", "LogLevel=ERROR",
                  "-o", "ConnectTimeout=10",
                  "-p", std::to_string(server.SshPort()),
                  "-l", user};
  // The order matters to ssh: what follows the host is taken as the remote command, so further
  // options must come before it.
  options.args.insert(options.args.end(), more.begin(), more.end());
  options.args.push_back("127.0.0.1");
  options.args.insert(options.args.end(), command.begin(), command.end());
  options.env = {{"TERM", "xterm"}, {"HOME", dir.Path().string()}};
  options.rows = rows;
  options.columns = columns;
  std::string error;
  std::unique_ptr<PtySession> session = PtySession::Start(options, &error);
  if (!session) ADD_FAILURE() << "ssh did not start: " << error;
  return session;
}

// Without a connection both members stay null. Name checks for that, and Claim and LogIn go
// through Name before they use talk.
TelnetLogin::TelnetLogin(int port) : caller(TelnetCaller(port)) {
  if (caller) talk = std::make_unique<Dialogue>(*caller);
}

::testing::AssertionResult TelnetLogin::Name(const std::string& typed) {
  if (!caller) return ::testing::AssertionFailure() << "no connection";
  if (auto r = talk->Answer("Enter your name: ", typed + "\r"); !r) return r;
  // The confirmation takes a single key, so no return follows it.
  return talk->Answer("(Yes/No)", "y");
}

::testing::AssertionResult TelnetLogin::Claim(const std::string& name,
                                              const std::string& password) {
  if (auto r = Name(name); !r) return r;
  // This question is what sets a new name apart: a name that already has a password is asked for
  // it instead, and the claim fails here.
  if (auto r = talk->Answer("Choose a password: ", password + "\r"); !r) return r;
  if (auto r = talk->Answer("Type the password again: ", password + "\r"); !r) return r;
  return talk->Answer(kMainMenuPrompt, "q", std::chrono::seconds(15));
}

::testing::AssertionResult TelnetLogin::LogIn(const std::string& name,
                                              const std::string& password) {
  if (auto r = Name(name); !r) return r;
  if (auto r = talk->Answer("Enter your password: ", password + "\r"); !r) return r;
  return talk->Answer(kMainMenuPrompt, "q", std::chrono::seconds(15));
}

::testing::AssertionResult TelnetLogin::TurnedAwayWith(const std::string& line) {
  // The close is awaited first, so the screen is searched only after the server has had its last
  // word.
  if (!caller->WaitUntil([&] { return caller->Closed(); }, std::chrono::seconds(10))) {
    return ::testing::AssertionFailure() << "still connected:\n" << caller->Screen().Text();
  }
  if (!caller->Screen().Seen(line)) {
    return ::testing::AssertionFailure() << "no \"" << line << "\":\n" << caller->Screen().Text();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kerblo::testing
