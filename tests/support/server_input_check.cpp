// The rlogin and settings-file invariants.
#include "support/server_input_check.h"

#include "server/rlogin.h"
#include "server/server_options.h"
#include "terminal/rlogin_filter.h"

namespace kerblo::testing {
namespace {

// A cut at every byte of long inputs costs too much: every one of the first
// few, then a spread of others.
bool CutHere(std::size_t at, std::size_t size) { return at < 64 || at % (size / 64 + 1) == 0; }

// Returns the first broken rule, or an empty string when all hold. An empty name is legal only
// together with a refusal, so the later checks let it through.
std::string CheckName(const RloginName& named) {
  const std::string& name = named.name;
  // Both sides are booleans, and they are equal in the two bad cases: no name though the outcome
  // is Ok, or a name along with a refusal.
  if (name.empty() == named.outcome.Ok()) return "neither a name nor a refusal";
  if (name.size() > 30) return "record name longer than 30";
  // The search runs from the end, so the name part may itself hold an @: "a@b@BBS" splits before
  // BBS. "@BBS" fails because nothing precedes the sign, "rita@" because nothing follows it.
  const std::size_t at = name.rfind('@');
  if (!name.empty() && (at == std::string::npos || at == 0 || at + 1 == name.size())) {
    return "record name without its name@TAG";
  }
  for (const char c : name) {
    // Where char is signed, bytes from 128 up would be negative and fail the test against 32, so
    // the comparison needs the unsigned value.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || u == 255) return "control byte in a record name";
  }
  if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) return "untrimmed record name";
  return {};
}

}  // namespace

std::string CheckRloginInput(std::string_view bytes) {
  RloginHandshake whole;
  whole.Feed(bytes);
  // An unfinished or refused handshake skips the field checks but still goes through the cuts
  // below.
  if (whole.Current() == RloginHandshake::State::kDone) {
    for (const std::string* field : {&whole.ClientUser(), &whole.ServerUser()}) {
      if (field->find('\0') != std::string::npos) return "zero inside a field";
    }
    // What was used is worked out from what is left: 40 bytes with a rest of 10 means the
    // handshake took 30, and Taken() must report the same.
    const std::size_t used = bytes.size() - whole.Rest().size();
    if (used > RloginHandshake::kMaxBytes) return "handshake longer than its limit accepted";
    if (bytes.substr(used) != whole.Rest()) return "rest is not what followed the handshake";
    if (whole.Taken() != used) return "the handshake's length is not what it took";
    if (std::string broken = CheckName(RloginRecordName(whole.ServerUser())); !broken.empty()) {
      return broken;
    }
    if (std::string broken = CheckName(RloginRecordName(whole.ClientUser(), "BBS"));
        !broken.empty()) {
      return broken;
    }
  }
  RloginWindowFilter one_go;
  const std::string filtered = one_go.Filter(bytes);
  if (filtered.size() > bytes.size()) return "window filter made bytes";
  // Both ends are included, so one of the two pieces can be empty; feeding no bytes must change
  // nothing.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    // For 1000 bytes the step is 1000 / 64 + 1 = 16: every cut from 0 to 63 is tried, then 64, 80,
    // 96 and so on.
    if (!CutHere(cut, bytes.size())) continue;
    RloginHandshake pieces;
    pieces.Feed(bytes.substr(0, cut));
    pieces.Feed(bytes.substr(cut));
    if (pieces.Current() != whole.Current() || pieces.ClientUser() != whole.ClientUser() ||
        pieces.ServerUser() != whole.ServerUser() ||
        pieces.TerminalType() != whole.TerminalType() || pieces.Rest() != whole.Rest()) {
      return "handshake read in two pieces differs at " + std::to_string(cut);
    }
    // Each cut gets a new filter, as a filter carries what it has seen from one call to the next.
    RloginWindowFilter split;
    std::string split_out = split.Filter(bytes.substr(0, cut));
    split_out += split.Filter(bytes.substr(cut));
    if (split_out != filtered || split.Window() != one_go.Window()) {
      return "window filter differs when cut at " + std::to_string(cut);
    }
  }
  return {};
}

std::string CheckServerConfig(std::string_view bytes) {
  ServerOptions options;
  const Outcome result = ApplyConfigText(options, bytes);
  // A refusal passes as long as it gives a reason; the ranges below bind only settings that were
  // accepted.
  if (!result.Ok()) return result.Why.empty() ? "refused without a reason" : "";
  if (options.nodes < 1 || options.nodes > 9999) return "nodes out of range";
  if (options.minutes < 1 || options.minutes > 1440) return "minutes out of range";
  if (options.per_address < 1 || options.per_second < 1) return "a per-address limit out of range";
  for (const ListenerAddress& listener : options.listeners) {
    // Port 0 is within range: it asks the system to choose a free port.
    if (listener.port < 0 || listener.port > 65535) return "port out of range";
    if (listener.host.empty()) return "listener without an address";
  }
  for (const AddressRange& range : options.rlogin_allow) {
    if (range.prefix_bits < 0 || range.prefix_bits > (range.base.ipv6 ? 128 : 32)) {
      return "prefix out of range";
    }
  }
  return {};
}

}  // namespace kerblo::testing
