// Settings by name, from the command line or a settings file.
#include "server/server_options.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "server/rlogin.h"
#include "server/web_origin.h"
#include "terminal/number_reader.h"
#include "terminal/text_util.h"

namespace kerblo {
namespace {

using Setting = std::pair<std::string, std::string>;

// Settings whose values add up, one a line; those of the command line replace the file's.
bool IsList(std::string_view name) {
  // The four listener names count as lists, since one server may listen on several addresses of a
  // kind. A new list setting needs its name here and its own clear in ParseServerCommandLine;
  // without that clear it would fall into the listener branch there and drop the file's rlogin
  // listeners.
  return name == "telnet" || name == "rlogin" || name == "rlogin-allow" || name == "web" ||
         name == "web-origin" || name == "web-trusted-proxy" || name == "ssh";
}
// Settings without a value on the command line.
bool IsFlag(std::string_view name) {
  // SplitCommandLine gives these an empty value and leaves the next argument alone, so
  // "--ipv6-only --nodes 4" stays two settings. A flag missing here would swallow "--nodes" as its
  // value.
  return name == "help" || name == "version" || name == "ipv6-only";
}

// Every setting's name, for telling an unknown option from one without its value.
bool IsKnownSetting(std::string_view name) {
  // This table only picks the wording of an error; the chain in ApplySetting is what accepts or
  // refuses a name. A setting added there but not here works, yet is reported as unknown when it
  // comes last without its value.
  static constexpr std::string_view kNames[] = {"dir",
                                                "kerblo",
                                                "config",
                                                "telnet",
                                                "rlogin",
                                                "web",
                                                "nodes",
                                                "minutes",
                                                "per-address",
                                                "per-second",
                                                "rlogin-allow",
                                                "rlogin-name",
                                                "rlogin-tag",
                                                "terminal",
                                                "web-origin",
                                                "web-root",
                                                "ipv6-only",
                                                "help",
                                                "version",
                                                "test-question-idle-ms",
                                                "test-questions-ms",
                                                "web-trusted-proxy",
                                                "ssh",
                                                "web-tls-cert",
                                                "web-tls-key",
                                                "ssh-host-key"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// ReadNumber counts in 64 bits, but the bounds handed to it are ints, so a value it accepts fits
// the cast at the end.
std::optional<int> Number(std::string_view text, int min, int max) {
  NumberRules rules;
  rules.min = min;
  rules.max = max;
  const std::optional<std::int64_t> value = ReadNumber(text, rules);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

// The text tells nothing of where the setting stood: ApplyConfigText puts the line number in front
// of it and LoadServerOptions the file's name.
OptionsResult Error(std::string text) { return OptionsResult{false, std::move(text)}; }

// Expects one of the four listener names. Any other name comes out as kRlogin, so callers check
// the name first.
ListenerKind KindOf(std::string_view name) {
  if (name == "web") return ListenerKind::kWeb;
  if (name == "ssh") return ListenerKind::kSsh;
  return name == "telnet" ? ListenerKind::kTelnet : ListenerKind::kRlogin;
}

// Writes field only once the value has passed, so a refused number leaves the earlier one
// standing. For nodes, "0" gives: --nodes wants a number from 1 to 9999, not "0".
OptionsResult SetNumber(int& field, std::string_view name, std::string_view value, int min,
                        int max) {
  const std::optional<int> number = Number(value, min, max);
  if (!number) {
    return Error("--" + std::string(name) + " wants a number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ", not \"" + std::string(value) + "\"");
  }
  field = *number;
  return {};
}

// The command line as settings by name, or an error.
OptionsResult SplitCommandLine(const std::vector<std::string>& args, std::vector<Setting>& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // The one short option is turned into its long name here, so that the steps below need no case
    // for it.
    if (arg == "-h") arg = "--help";
    if (!arg.starts_with("--")) return Error("unexpected argument \"" + args[i] + "\"");
    arg.remove_prefix(2);
    // The first = divides name from value, so a value may hold more of them. Without one, equals
    // is npos and the name is all of arg.
    const std::size_t equals = arg.find('=');
    std::string name(arg.substr(0, equals));
    if (IsFlag(name)) {
      out.emplace_back(name, "");
      continue;
    }
    // "--name=" passes on an empty value; whether that is allowed is for ApplySetting to say.
    if (equals != std::string_view::npos) {
      out.emplace_back(name, std::string(arg.substr(equals + 1)));
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it looks like, even when it starts with
      // "--". Moving i past it keeps the loop from reading it again as an option.
      out.emplace_back(name, args[++i]);
    } else {
      // Only the last argument can get here. An unknown name with something after it goes through
      // as a setting and is refused by ApplySetting.
      return Error(IsKnownSetting(name) ? "--" + name + " wants a value"
                                        : "unknown option \"--" + name + "\"");
    }
  }
  return {};
}

}  // namespace

std::optional<ListenerAddress> ParseListenerAddress(std::string_view text, ListenerKind kind) {
  // The last colon is the divider because an IPv6 host has colons of its own: "[::1]:2323" splits
  // into "[::1]" and "2323".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  // Needing both brackets means the host has at least two characters, so size() - 2 cannot wrap.
  // "[::1]" has five, and the three from index 1 are "::1".
  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;  // an IPv6 address needs its brackets before the port
  }
  // Port 0 is accepted too; for a socket it customarily means any free port the system picks.
  const std::optional<int> port = Number(text.substr(colon + 1), 0, 65535);
  if (!port || !ParseIpAddress(std::string(host))) return std::nullopt;
  return ListenerAddress{kind, std::string(host), *port};
}

// Every branch checks its value before storing it, so a failure leaves options unchanged. Plain
// settings overwrite and lists append, which lets the file be applied first and the command line
// over it. Both sources share these messages, so a fault in the file may also be told with a
// leading "--".
OptionsResult ApplySetting(ServerOptions& options, std::string_view name, std::string_view value) {
  if (name == "dir") {
    if (value.empty()) return Error("--dir wants a directory");
    options.dir = value;
  } else if (name == "kerblo") {
    if (value.empty()) return Error("--kerblo wants a program");
    options.kerblo = value;
  } else if (name == "config") {
    // An empty value is let through; LoadServerOptions takes it as no settings file.
    options.config = value;
  } else if (name == "telnet" || name == "rlogin" || name == "web" || name == "ssh") {
    const ListenerKind kind = KindOf(name);
    const std::optional<ListenerAddress> address = ParseListenerAddress(value, kind);
    if (!address) {
      return Error("--" + std::string(name) +
                   " wants ADDR:PORT (127.0.0.1:2323, [::1]:2323), not \"" + std::string(value) +
                   "\"");
    }
    options.listeners.push_back(*address);
  } else if (name == "nodes") {
    return SetNumber(options.nodes, name, value, 1, 9999);
  } else if (name == "minutes") {
    return SetNumber(options.minutes, name, value, 1, 1440);
  } else if (name == "per-address") {
    return SetNumber(options.per_address, name, value, 1, 9999);
  } else if (name == "per-second") {
    return SetNumber(options.per_second, name, value, 1, 9999);
  } else if (name == "rlogin-allow") {
    const std::optional<AddressRange> range = ParseAddressRange(value);
    if (!range)
      return Error("--rlogin-allow wants an address range (192.0.2.0/24), not \"" +
                   std::string(value) + "\"");
    options.rlogin_allow.push_back(*range);
  } else if (name == "rlogin-name") {
    if (value != "server" && value != "client") return Error("--rlogin-name is client or server");
    // The check above leaves just two values, so whatever is not "server" must be "client".
    options.rlogin_name = value == "server" ? RloginNameField::kServer : RloginNameField::kClient;
  } else if (name == "rlogin-tag") {
    // RloginTagFault answers with a phrase that ends this sentence, such as "not an empty tag". As
    // an empty tag is a fault, the command line can replace a file's tag but cannot take it away.
    if (const std::string fault = RloginTagFault(value); !fault.empty()) {
      return Error("--rlogin-tag wants a board's tag (KB), not " + fault);
    }
    options.rlogin_tag = value;
  } else if (name == "terminal") {
    if (value != "cp437" && value != "utf8") return Error("--terminal is cp437 or utf8");
    // TerminalOverride::kNone has no name among the values: it holds only as long as the setting
    // is not given.
    options.terminal = value == "utf8" ? TerminalOverride::kUtf8 : TerminalOverride::kCp437;
  } else if (name == "web-origin") {
    // What is kept is the form NormalOrigin returns, not the text as typed.
    std::optional<std::string> origin = NormalOrigin(value);
    if (!origin) {
      return Error("--web-origin wants an origin (https://games.example.org), not \"" +
                   std::string(value) + "\"");
    }
    options.web_origins.push_back(std::move(*origin));
  } else if (name == "web-trusted-proxy") {
    const std::optional<AddressRange> range = ParseAddressRange(value);
    if (!range) {
      return Error("--web-trusted-proxy wants an address or range (127.0.0.1, 10.0.0.0/8), not \"" +
                   std::string(value) + "\"");
    }
    options.web_trusted_proxies.push_back(*range);
  } else if (name == "web-root") {
    if (value.empty()) return Error("--web-root wants a directory");
    options.web_root = value;
  } else if (name == "test-question-idle-ms") {
    return SetNumber(options.question_idle_ms, name, value, 1, 60000);
  } else if (name == "test-questions-ms") {
    return SetNumber(options.questions_ms, name, value, 1, 120000);
  } else if (name == "ipv6-only") {
    // The empty value is what the bare flag on the command line gives, and it counts as yes. A
    // settings file can write "ipv6-only = no" to say the default outright.
    if (value != "" && value != "yes" && value != "no") return Error("ipv6-only is yes or no");
    options.ipv6_only = value != "no";
  } else if (name == "web-tls-cert") {
    // Only emptiness is checked here. That the certificate and its key come together cannot be
    // judged while settings arrive one by one, so LoadServerOptions does it at the end.
    if (value.empty()) return Error("--web-tls-cert wants a certificate file (PEM)");
    options.web_tls_cert = value;
  } else if (name == "web-tls-key") {
    if (value.empty()) return Error("--web-tls-key wants a private key file (PEM)");
    options.web_tls_key = value;
  } else if (name == "ssh-host-key") {
    if (value.empty()) return Error("--ssh-host-key wants a key file");
    options.ssh_host_key = value;
  } else if (name == "help") {
    options.help = true;
  } else if (name == "version") {
    options.version = true;
  } else {
    // Catches misspelt names from a settings file as well as those SplitCommandLine let through
    // because they had a value.
    return Error("unknown setting \"" + std::string(name) + "\"");
  }
  return {};
}

// Settings are applied as the lines are read, so on a fault the lines before it are already in
// options. LoadServerOptions therefore hands in a scratch object.
OptionsResult ApplyConfigText(ServerOptions& options, std::string_view text) {
  OptionsResult result;
  ForEachSettingLine(text, [&](const SettingLine& setting) {
    const std::string where = "line " + std::to_string(setting.number) + ": ";
    const std::string_view name = setting.name;
    // These three belong to the command line alone: LoadServerOptions takes the file's name from
    // there before it reads the file, and a file naming another would not be followed.
    if (!setting.has_equals || name == "config" || name == "help" || name == "version") {
      // At most 80 bytes of the line are quoted, which keeps the message short when the file is
      // not a settings file at all.
      result = Error(where + "not a setting: \"" + std::string(setting.line.substr(0, 80)) + "\"");
    } else if (const OptionsResult applied = ApplySetting(options, name, setting.value);
               !applied.ok) {
      result = Error(where + applied.error);
    }
    return result.ok;
  });
  return result;
}

OptionsResult ParseServerCommandLine(const std::vector<std::string>& args, ServerOptions& options) {
  std::vector<Setting> settings;
  // The whole line is split before anything is applied, so a malformed argument changes nothing in
  // options. A value refused later leaves the settings before it applied.
  if (OptionsResult split = SplitCommandLine(args, settings); !split.ok) return split;
  std::set<std::string> replaced;
  for (const auto& [name, value] : settings) {
    // insert reports true only at a list's first mention, so the file's entries are cleared once
    // and the command line's then add up. With telnet A in the file, "--telnet B --telnet C"
    // clears A, adds B, then adds C beside it.
    if (IsList(name) && replaced.insert(name).second) {
      if (name == "rlogin-allow") {
        options.rlogin_allow.clear();
      } else if (name == "web-origin") {
        options.web_origins.clear();
      } else if (name == "web-trusted-proxy") {
        options.web_trusted_proxies.clear();
      } else {
        // The listener kinds share one vector, so only this kind is taken out: a --web on the
        // command line leaves the file's telnet listeners alone.
        const ListenerKind kind = KindOf(name);
        std::erase_if(options.listeners,
                      [kind](const ListenerAddress& l) { return l.kind == kind; });
      }
    }
    if (OptionsResult applied = ApplySetting(options, name, value); !applied.ok) return applied;
  }
  return {};
}

// Parses args twice. The first pass finds --config and --help; the second goes over the file's
// settings, so that the command line wins whatever the order of its arguments.
OptionsResult LoadServerOptions(const std::vector<std::string>& args,
                                std::optional<std::string> (*read_file)(const std::string& path),
                                ServerOptions& options) {
  ServerOptions first;
  // With --help the settings file is not opened, so the help text can be had even when that file
  // is broken.
  if (OptionsResult parsed = ParseServerCommandLine(args, first); !parsed.ok || first.help) {
    // Here options is overwritten even on a failure, unlike at the later errors, which leave it as
    // it was passed in.
    options = first;
    return parsed;
  }
  ServerOptions loaded;
  if (!first.config.empty()) {
    const std::optional<std::string> text = read_file(first.config);
    if (!text) return Error("cannot read the settings file " + first.config);
    if (OptionsResult applied = ApplyConfigText(loaded, *text); !applied.ok) {
      return Error(first.config + ", " + applied.error);
    }
  }
  if (OptionsResult parsed = ParseServerCommandLine(args, loaded); !parsed.ok) return parsed;
  // Tested on the merged settings, so the certificate may stand in the file and the key on the
  // command line. The two differ in emptiness exactly when one of them is missing.
  if (loaded.web_tls_cert.empty() != loaded.web_tls_key.empty()) {
    return Error("--web-tls-cert and --web-tls-key go together");
  }
  options = loaded;
  return {};
}

// The defaults named in this text (32 nodes, 60 minutes, 4 connections, 10 a second) are written
// by hand and must change along with ServerOptions. The two test- settings are accepted but not
// listed.
std::string ServerUsage() {
  return "Usage: kerblo-server [OPTION]...\n"
         "Serves Championship Kerblo to callers over telnet, rlogin, SSH and the web: one\n"
         "kerblo a caller.\n"
         "\n"
         "  --telnet ADDR:PORT    listen for telnet callers (may be given again)\n"
         "  --rlogin ADDR:PORT    listen for rlogin callers handed over by boards (again)\n"
         "  --web ADDR:PORT       serve the game's web page and its WebSocket (again)\n"
         "  --ssh ADDR:PORT       listen for SSH callers (again)\n"
         "  --dir DIR             the game directory (KERBLO.DAT, bulletins); default .\n"
         "  --kerblo PATH         the door to run; default the kerblo beside this program,\n"
         "                        else the first on PATH\n"
         "  --nodes N             callers at once, nodes 1 to N (default 32)\n"
         "  --minutes M           each visit's time limit in minutes (default 60)\n"
         "  --per-address K       connections at once from one address (default 4)\n"
         "  --per-second R        new connections a second from one address (default 10)\n"
         "  --rlogin-allow CIDR   peers trusted to send rlogin callers (again; default\n"
         "                        loopback only: 127.0.0.0/8 and ::1)\n"
         "  --rlogin-name server|client\n"
         "                        which rlogin user field is the caller's name (default server)\n"
         "  --rlogin-tag TAG      the board's tag for rlogin names sent without [TAG]\n"
         "                        (default: such names are refused)\n"
         "  --terminal cp437|utf8 the telnet and rlogin callers' terminal, whatever they\n"
         "                        report\n"
         "  --web-origin ORIGIN   another origin whose pages may open a game (again), for\n"
         "                        a site behind a proxy: https://games.example.org\n"
         "  --web-trusted-proxy ADDR[/BITS]\n"
         "                        a proxy in front of the web listener whose\n"
         "                        X-Forwarded-For (its last hop) names the caller for the\n"
         "                        log and --per-address (again)\n"
         "  --web-root DIR        the web page's files (default: installed beside the\n"
         "                        program, share/kerblo/web)\n"
         "  --ipv6-only           IPv6 listeners take no IPv4 callers (by default [::]\n"
         "                        listens on both, unless an IPv4 listener has its port)\n"
         "  --web-tls-cert FILE   the web listener's certificate chain (PEM): with\n"
         "  --web-tls-key FILE    its private key, it serves https:// and wss:// (TLS 1.2\n"
         "                        and 1.3); SIGHUP reads the pair again\n"
         "  --ssh-host-key FILE   the SSH host key, Ed25519 (default: ssh_host_ed25519_key\n"
         "                        in the game directory, made at the first start)\n"
         "  --config FILE         settings as \"key = value\" lines, by the names above;\n"
         "                        the command line wins; SIGHUP reads it again\n"
         "  --help                this text\n"
         "  --version             the version\n"
         "\n"
         "ADDR is an IPv4 address or an IPv6 address in brackets ([::]:2323). Nothing is\n"
         "listened on unless named.\n";
}

}  // namespace kerblo
