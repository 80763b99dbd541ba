// Arguments and names for kerblo-sysop's commands.
#include "sysop/command_args.h"

#include <algorithm>
#include <iterator>

#include "records/record_codec.h"
#include "terminal/cp437.h"

namespace kerblo::sysop {

// The conversion comes first, so the cut counts code page bytes: an accented letter typed as two
// UTF-8 bytes counts as one character.
std::string StoredNameOf(const std::string& typed) {
  return std::string(StoredName(Cp437FromUtf8(typed)));
}

std::string Quoted(const std::string& cp437) { return "\"" + Cp437ToUtf8(cp437) + "\""; }

std::string NameOf(const RecordImage& image) {
  // Taken through StoredLength rather than from the raw length byte, so a damaged length cannot
  // carry the name on into the numbers behind it.
  const std::size_t length = record_layout::StoredLength(image);
  return std::string(reinterpret_cast<const char*>(image.data() + record_layout::kNameOffset),
                     length);
}

std::optional<std::size_t> FindName(const std::vector<RecordImage>& records,
                                    const std::string& name) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (RecordNameIs(records[i], name)) return i;
  }
  return std::nullopt;
}

std::vector<PlayerRecord> Decoded(const std::vector<RecordImage>& records) {
  std::vector<PlayerRecord> players;
  players.reserve(records.size());
  for (const RecordImage& image : records) players.push_back(DecodeImage(image));
  return players;
}

// Sets missing but does not clear it, so the caller starts it at false and tests it after a
// nullopt.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& flag,
                                      bool& missing) {
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it == flag) {
      if (std::next(it) == args.end()) {
        missing = true;
        return std::nullopt;
      }
      // Copied before the erase, which destroys the string. The next argument is the value
      // whatever it looks like, even with a leading dash.
      std::string value = *std::next(it);
      args.erase(it, std::next(it, 2));
      return value;
    }
    // With the '=' in the comparison, "--to" does not match "--total=5". "--to=" gives an empty
    // value, not nullopt.
    if (it->starts_with(flag + "=")) {
      std::string value = it->substr(flag.size() + 1);
      args.erase(it);
      return value;
    }
  }
  return std::nullopt;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
  const auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end()) return false;
  // Just the first one goes; a repeated flag stays in args, where StrayOption finds it.
  args.erase(it);
  return true;
}

std::optional<std::string> StrayOption(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // Works once the known options are taken out. A lone "-" passes as an ordinary argument, while
    // "-5" is reported.
    if (arg.size() > 1 && arg[0] == '-') return arg;
  }
  return std::nullopt;
}

}  // namespace kerblo::sysop
