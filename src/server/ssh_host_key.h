// The SSH listeners' host key: an Ed25519 key in a file of its own, made at
// the server's first start when none is there, and its fingerprint, which the
// sysop publishes so that callers can tell the server is the board's.
#pragma once

#include <string>

#include "platform/outcome.h"

namespace kerblo {

// The host key's file in the game directory unless --ssh-host-key names another.
inline constexpr const char* kSshHostKeyName = "ssh_host_ed25519_key";

struct SshHostKey {
  bool made = false;        // made now, at this start
  std::string fingerprint;  // "SHA256:..." as ssh-keygen -l shows it
  std::string public_line;  // "ssh-ed25519 AAAA...", for a known_hosts line
};

// Loads the key at path into key, or makes a new Ed25519 key there (mode
// 0600) when path names nothing. A key of another type, or one that others
// may read, is refused: kExitServerFailed, and why.
Outcome PrepareSshHostKey(const std::string& path, SshHostKey& key);

}  // namespace kerblo
