// The pieces every command of kerblo-sysop reads its arguments with: options
// taken out of the argument list, and names as the player file holds them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/player_record.h"
#include "sysop/player_file.h"

namespace kerblo::sysop {

// A name as typed (UTF-8) in the file's code page, cut to 30 characters as the
// door cuts a caller's name before it looks for it.
std::string StoredNameOf(const std::string& typed);
// A stored name in quotes, in UTF-8, for the tool's lines.
std::string Quoted(const std::string& cp437);

// The name a record holds as every reader of the file takes it (a length above
// 30 read as 30).
std::string NameOf(const RecordImage& image);
// The first record of the name, as the door finds it.
std::optional<std::size_t> FindName(const std::vector<RecordImage>& records,
                                    const std::string& name);
std::vector<PlayerRecord> Decoded(const std::vector<RecordImage>& records);

// Takes "--flag VALUE" or "--flag=VALUE" out of args; nullopt when absent, a
// flag without its value reported through missing.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& flag,
                                      bool& missing);
// Takes the flag out of args; true when it was there.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag);
// An argument left that looks like an option, if any.
std::optional<std::string> StrayOption(const std::vector<std::string>& args);

}  // namespace kerblo::sysop
