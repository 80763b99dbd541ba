// The door file's search: letter case, the board's node directory, and a
// directory's door files, each look one name in one directory.
#include "doorfile/door_file_search.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "doorfile/door_file_lines.h"
#include "doorfile/door_file_messages.h"
#include "platform/file_names.h"

namespace kerblo {
namespace {

// The directory part of a path, with its last "/" ("" for a bare name).
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string joined = directory;
  if (joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  if (!OsDirectoryNames(directory.empty() ? "." : directory, names)) names.clear();
  std::sort(names.begin(), names.end());
  return names;
}

// "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// One look for a path: found when something has that name, or when exactly one
// name in its directory differs from it only in letter case; near holds the
// names when there are several.
struct Look {
  std::string found;
  std::vector<std::string> near;
};

Look LookFor(const std::string& path) {
  Look look;
  if (OsPathKind(path) != PathKind::kMissing) {
    look.found = path;
    return look;
  }
  const std::string_view name = FileNameOf(path);
  if (name.empty()) return look;
  const std::string directory = DirectoryOf(path);
  for (const std::string& entry : NamesIn(directory)) {
    if (SameIgnoringCase(entry, name)) look.near.push_back(entry);
  }
  if (look.near.size() == 1) {
    look.found = Join(directory, look.near.front());
    look.near.clear();
  }
  return look;
}

// The name in names that is name, or the one that differs from it only in case.
std::optional<std::string> Pick(const std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) != names.end()) return std::string(name);
  std::vector<std::string> matches;
  std::copy_if(names.begin(), names.end(), std::back_inserter(matches),
               [&](const std::string& entry) { return SameIgnoringCase(entry, name); });
  if (matches.size() == 1) return matches.front();
  return std::nullopt;
}

// The one DORINFOn.DEF of a node other than 1 in names, when there is exactly one.
std::optional<std::string> OnlyOtherDorinfo(const std::vector<std::string>& names) {
  std::vector<std::string> matches;
  for (const std::string& entry : names) {
    const DoorFileFormat format = DoorFileFormatOf(entry, {});
    if (format.kind == DoorFileKind::kDorinfo && format.node != 1) matches.push_back(entry);
  }
  if (matches.size() == 1) return matches.front();
  return std::nullopt;
}

DoorFileSearch Failure(const std::string& given, std::string_view file, std::string_view what) {
  return DoorFileSearch{{}, WithReason(OpenErrorResult(given), file, what)};
}

DoorFileSearch SearchDirectory(const std::string& given, const std::string& directory) {
  std::vector<std::string> names;
  if (!OsDirectoryNames(directory, names)) {
    return Failure(given, directory, "is a directory that cannot be read");
  }
  std::sort(names.begin(), names.end());
  for (const char* name : {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"}) {
    if (const auto pick = Pick(names, name)) return DoorFileSearch{Join(directory, *pick), {}};
  }
  if (const auto pick = OnlyOtherDorinfo(names)) return DoorFileSearch{Join(directory, *pick), {}};
  if (const auto pick = Pick(names, "CHAIN.TXT")) return DoorFileSearch{Join(directory, *pick), {}};
  return Failure(given, directory,
                 std::string("is a directory holding none of ") + kDoorFileNamesLookedFor +
                     ", in any letter case");
}

}  // namespace

DoorFileSearch FindDoorFile(const std::string& given, const std::string& sbbs_node) {
  Look look = LookFor(given);
  const bool in_node_directory =
      look.found.empty() && !given.empty() && given.front() != '/' && !sbbs_node.empty();
  if (in_node_directory) {
    Look again = LookFor(Join(sbbs_node, given));
    if (!again.found.empty() || look.near.empty()) look = std::move(again);
  }
  if (look.found.empty()) {
    if (!look.near.empty()) {
      return Failure(given, given, "names no file: " + ListOf(look.near) + " exist");
    }
    return Failure(given, given,
                   in_node_directory ? "names no file, here or in $SBBSNODE (" + sbbs_node + ")"
                                     : std::string("names no file"));
  }
  if (OsPathKind(look.found) == PathKind::kDirectory) return SearchDirectory(given, look.found);
  return DoorFileSearch{look.found, {}};
}

std::string OpenFailureReason(const std::string& path, int dos_error) {
  switch (OsPathKind(path)) {
    case PathKind::kMissing:
      return ReasonLine(path, "names no file");
    case PathKind::kDirectory:
      return ReasonLine(path, "is a directory");
    case PathKind::kOther:
      return ReasonLine(path, "is no regular file (a FIFO, socket or device)");
    case PathKind::kUnreachable:
      return ReasonLine(path, "cannot be reached (access denied)");
    case PathKind::kRegularFile:
      break;
  }
  if (dos_error == kDosAccessDenied) return ReasonLine(path, "cannot be read (access denied)");
  return ReasonLine(path, "cannot be opened (DOS error " + std::to_string(dos_error) + ")");
}

}  // namespace kerblo
