// The server's settings: the command line, the settings file, and which wins.
#include "server/server_options.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/exit_codes.h"

namespace kerblo {
namespace {

// Checks how text becomes a ServerOptions: ParseServerCommandLine reads arguments, ApplyConfigText
// reads the settings file's lines, and LoadServerOptions joins the two when --config names a file.
// Failures come back as an Outcome whose Why is meant for the person who wrote the setting, so the
// tests look at its wording too. The loading tests touch no disk: they fill the map g_files and
// pass ReadFake as the reader. That map is shared between tests, so each of them puts in the files
// it needs before it loads.
TEST(ServerOptions, DefaultsAreThoseTheManualGives) {
  ServerOptions options;
  ASSERT_TRUE(ParseServerCommandLine({}, options).Ok());
  EXPECT_EQ(options.dir, ".");
  EXPECT_EQ(options.nodes, 32);
  EXPECT_EQ(options.minutes, 60);
  EXPECT_EQ(options.per_address, 4);
  EXPECT_EQ(options.per_second, 10);
  EXPECT_TRUE(options.listeners.empty());  // nothing is bound unless named
  EXPECT_EQ(options.rlogin_name, RloginNameField::kServer);
  EXPECT_EQ(options.terminal, TerminalOverride::kNone);
}

// The host must be a numeric address, so localhost is refused. An IPv6 address needs brackets,
// because in ::1:23 nothing tells the port's colon from the address's own; the brackets are gone
// from the parsed host. Ports run from 0 to 65535, and an absent or empty port is an error, not a
// default.
TEST(ServerOptions, ListenerAddressesInBothFamilies) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  for (const Case& c : std::initializer_list<Case>{{"127.0.0.1:2323", true, "127.0.0.1", 2323},
                                                   {"[::1]:23", true, "::1", 23},
                                                   {"0.0.0.0:0", true, "0.0.0.0", 0},
                                                   {"[::]:65535", true, "::", 65535},
                                                   {"::1:23", false, "", 0},
                                                   {"localhost:23", false, "", 0},
                                                   {"127.0.0.1", false, "", 0},
                                                   {"127.0.0.1:65536", false, "", 0},
                                                   {"127.0.0.1:-1", false, "", 0},
                                                   {"[::1]:", false, "", 0}}) {
    const auto parsed = ParseListenerAddress(c.text, ListenerKind::kTelnet);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    // An address accepted by mistake has already failed above; its empty expected fields are not
    // worth comparing.
    if (parsed && c.ok) {
      EXPECT_EQ(parsed->host, c.host);
      EXPECT_EQ(parsed->port, c.port);
    }
  }
}

TEST(ServerOptions, EveryOptionOnTheCommandLine) {
  ServerOptions options;
  // A value may follow its option as the next argument or be joined to it with an equals sign, as
  // for --kerblo. Giving --telnet twice adds a second listener and does not replace the first.
  const Outcome result = ParseServerCommandLine({"--dir",
                                                 "/srv/kerblo",
                                                 "--kerblo=/usr/games/kerblo",
                                                 "--telnet",
                                                 "127.0.0.1:2323",
                                                 "--telnet",
                                                 "[::1]:2323",
                                                 "--rlogin",
                                                 "127.0.0.1:513",
                                                 "--nodes",
                                                 "8",
                                                 "--minutes",
                                                 "30",
                                                 "--per-address",
                                                 "2",
                                                 "--per-second",
                                                 "50",
                                                 "--rlogin-allow",
                                                 "192.0.2.0/24",
                                                 "--rlogin-name",
                                                 "client",
                                                 "--terminal",
                                                 "utf8"},
                                                options);
  ASSERT_TRUE(result.Ok()) << result.Why;
  EXPECT_EQ(options.dir, "/srv/kerblo");
  EXPECT_EQ(options.kerblo, "/usr/games/kerblo");
  // Listeners keep the order of the command line, so index 1 is the second telnet address and
  // index 2 the rlogin one. The checks below index into the list, hence the assertion on its size.
  ASSERT_EQ(options.listeners.size(), 3u);
  EXPECT_EQ(options.listeners[1], (ListenerAddress{ListenerKind::kTelnet, "::1", 2323}));
  EXPECT_EQ(options.listeners[2].kind, ListenerKind::kRlogin);
  EXPECT_EQ(options.nodes, 8);
  EXPECT_EQ(options.minutes, 30);
  EXPECT_EQ(options.per_address, 2);
  EXPECT_EQ(options.per_second, 50);
  ASSERT_EQ(options.rlogin_allow.size(), 1u);
  EXPECT_EQ(options.rlogin_allow[0].prefix_bits, 24);
  EXPECT_EQ(options.rlogin_name, RloginNameField::kClient);
  EXPECT_EQ(options.terminal, TerminalOverride::kUtf8);
}

TEST(ServerOptions, BadValuesAreRefusedWithTheSettingNamed) {
  // The cases cover values out of range (0 nodes, a /33 prefix on an IPv4 address), trailing
  // letters after a number, empty values, words outside a fixed choice, an option at the end with
  // no value, an unknown option and an argument that is no option.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--nodes", "0"},
                                             {"--nodes", "12x"},
                                             {"--minutes", "-5"},
                                             {"--per-address", ""},
                                             {"--rlogin-allow", "10.0.0.0/33"},
                                             {"--rlogin-name", "both"},
                                             {"--terminal", "vt52"},
                                             {"--web", "localhost:8080"},
                                             {"--web-origin", "games.example.org"},
                                             {"--web-root", ""},
                                             {"--ssh", "[::1]"},
                                             {"--ssh-host-key", ""},
                                             {"--web-tls-cert", ""},
                                             {"--telnet", "example.org:23"},
                                             {"--telnet"},
                                             {"--bogus", "1"},
                                             {"stray"}}) {
    ServerOptions options;
    const Outcome result = ParseServerCommandLine(args, options);
    EXPECT_FALSE(result.Ok()) << args[0];
    // The message has to contain the setting's name, with or without its dashes: for --nodes the
    // text looked for is nodes, while stray, which has no dashes, is looked for whole.
    EXPECT_NE(result.Why.find(args[0].substr(args[0].starts_with("--") ? 2 : 0)), std::string::npos)
        << result.Why;
  }
}

TEST(ServerOptions, AnUnknownOptionIsNamedSoAndNotAskedForAValue) {
  ServerOptions options;
  // Nothing follows --bogus here, so the name must be checked before the value is asked for;
  // otherwise the message would send the reader looking for a value.
  EXPECT_EQ(ParseServerCommandLine({"--bogus"}, options).Why, "unknown option \"--bogus\"");
  // A setting at fault ends the server with the settings exit code.
  EXPECT_EQ(ParseServerCommandLine({"--bogus"}, options).ExitCode, kExitServerSettings);
  EXPECT_EQ(ApplyConfigText(options, "nodes = many\n").ExitCode, kExitServerSettings);
  EXPECT_EQ(ParseServerCommandLine({"--nodes"}, options).Why, "--nodes wants a value");
  // On the command line --ipv6-only takes no value: the argument after it is read as the next
  // option. In the settings file, where a line is a name and a value, the same setting is written
  // with yes.
  ASSERT_TRUE(ParseServerCommandLine({"--ipv6-only", "--rlogin-tag", "KB"}, options).Ok());
  EXPECT_TRUE(options.ipv6_only);
  EXPECT_EQ(options.rlogin_tag, "KB");
  ServerOptions from_file;
  ASSERT_TRUE(ApplyConfigText(from_file, "ipv6-only = yes\nrlogin-tag = BBS\n").Ok());
  EXPECT_TRUE(from_file.ipv6_only);
  // The tag is checked when the options are read, so a bad one stops the server's start and not a
  // caller's visit.
  EXPECT_FALSE(ParseServerCommandLine({"--rlogin-tag", "K@B"}, options).Ok());
}

// Path to contents, standing in for the disk. Entries outlive the test that made them, unless a
// later test assigns the whole map.
std::map<std::string, std::string> g_files;
// No value means that the file could not be read, which differs from an empty file.
std::optional<std::string> ReadFake(const std::string& path) {
  const auto found = g_files.find(path);
  if (found == g_files.end()) return std::nullopt;
  return found->second;
}

TEST(ServerOptions, TheFileUsesTheSameNamesAndTheCommandLineWins) {
  // The text mixes what the reader has to put up with: a comment, a blank line, blanks around a
  // setting, a carriage return before the line end, and an equals sign with no blanks beside it.
  g_files["/etc/kerblo.conf"] =
      "# the service's settings\n"
      "telnet = 0.0.0.0:2323\n"
      "rlogin = 0.0.0.0:5513\n"
      "  nodes = 16  \r\n"
      "\n"
      "minutes=45\n"
      "rlogin-allow = 10.1.0.0/16\n";
  ServerOptions options;
  // The command line wins wherever --config stands among the arguments; here it comes first. For
  // nodes the 4 beats the file's 16, while minutes, given in the file alone, becomes 45 in place
  // of the default 60.
  Outcome result = LoadServerOptions(
      {"--config", "/etc/kerblo.conf", "--nodes", "4", "--telnet", "127.0.0.1:23"}, ReadFake,
      options);
  ASSERT_TRUE(result.Ok()) << result.Why;
  EXPECT_EQ(options.nodes, 4);
  EXPECT_EQ(options.minutes, 45);
  // The command line's telnet listener replaces the file's; the file's rlogin one stays.
  ASSERT_EQ(options.listeners.size(), 2u);
  // Listeners are replaced by kind, not as one list. What is left of the file's comes first and
  // the command line's are put after it.
  EXPECT_EQ(options.listeners[0], (ListenerAddress{ListenerKind::kRlogin, "0.0.0.0", 5513}));
  EXPECT_EQ(options.listeners[1], (ListenerAddress{ListenerKind::kTelnet, "127.0.0.1", 23}));
  ASSERT_EQ(options.rlogin_allow.size(), 1u);

  // The second line lacks its equals sign. Lines count from 1 in the message, so that it leads to
  // the right place in an editor.
  g_files["/bad.conf"] = "nodes = 8\nnodes 9\n";
  result = LoadServerOptions({"--config", "/bad.conf"}, ReadFake, options);
  EXPECT_FALSE(result.Ok());
  EXPECT_NE(result.Why.find("line 2"), std::string::npos) << result.Why;
  // A settings file that was asked for but cannot be read is an error; the server does not go on
  // with defaults.
  EXPECT_FALSE(LoadServerOptions({"--config", "/missing.conf"}, ReadFake, options).Ok());
}

}  // namespace
// This test stands outside the unnamed namespace but in the same source file, so g_files and
// ReadFake are still in reach.
TEST(ServerOptions, TheWebListenerItsOriginsAndItsPage) {
  g_files = {{"/etc/kerblo.conf",
              "web = 0.0.0.0:8080\nweb-origin = https://old.example.org\ntelnet = 0.0.0.0:23\n"}};
  ServerOptions options;
  const Outcome result =
      LoadServerOptions({"--config", "/etc/kerblo.conf", "--web", "[::1]:8080", "--web-origin",
                         "HTTPS://Games.Example.org", "--web-origin", "http://127.0.0.1:8080",
                         "--web-root", "/srv/web"},
                        ReadFake, options);
  ASSERT_TRUE(result.Ok()) << result.Why;
  // The command line's web listeners and origins replace the file's; its telnet stays.
  ASSERT_EQ(options.listeners.size(), 2u);
  EXPECT_EQ(options.listeners[0], (ListenerAddress{ListenerKind::kTelnet, "0.0.0.0", 23}));
  EXPECT_EQ(options.listeners[1], (ListenerAddress{ListenerKind::kWeb, "::1", 8080}));
  EXPECT_EQ(options.web_origins,
            (std::vector<std::string>{"https://games.example.org:443", "http://127.0.0.1:8080"}));
  EXPECT_EQ(options.web_root, "/srv/web");
}

TEST(ServerOptions, TheSshListenerItsHostKeyAndTheWebListenersCertificate) {
  g_files = {{"/etc/kerblo.conf",
              "ssh = 0.0.0.0:2222\nssh-host-key = /etc/kerblo/key\nweb = 0.0.0.0:443\n"
              "web-tls-cert = /etc/kerblo/cert.pem\nweb-tls-key = /etc/kerblo/key.pem\n"}};
  ServerOptions options;
  Outcome result =
      LoadServerOptions({"--config", "/etc/kerblo.conf", "--ssh", "[::]:22"}, ReadFake, options);
  ASSERT_TRUE(result.Ok()) << result.Why;
  // The command line's SSH listener replaces the file's; the web listener stays.
  ASSERT_EQ(options.listeners.size(), 2u);
  EXPECT_EQ(options.listeners[0], (ListenerAddress{ListenerKind::kWeb, "0.0.0.0", 443}));
  EXPECT_EQ(options.listeners[1], (ListenerAddress{ListenerKind::kSsh, "::", 22}));
  // Settings with a single value that the command line leaves out keep what the file gave.
  EXPECT_EQ(options.ssh_host_key, "/etc/kerblo/key");
  EXPECT_EQ(options.web_tls_cert, "/etc/kerblo/cert.pem");
  EXPECT_EQ(options.web_tls_key, "/etc/kerblo/key.pem");

  // A certificate without its key, or a key without its certificate, serves nothing.
  for (const char* alone : {"--web-tls-cert", "--web-tls-key"}) {
    // A new object for each pass, so that the half set in one pass cannot complete the pair in the
    // next.
    ServerOptions half;
    result =
        LoadServerOptions({"--web", "127.0.0.1:8443", alone, "/etc/kerblo/x.pem"}, ReadFake, half);
    EXPECT_FALSE(result.Ok()) << alone;
    // The message names both options, whichever of them was given, so the reader learns which one
    // to add.
    EXPECT_NE(result.Why.find("--web-tls-cert and --web-tls-key go together"), std::string::npos)
        << result.Why;
  }
}

}  // namespace kerblo
