// The host key with libssh's key functions; the file itself is made whole by
// the platform's private-file writer.
#include "server/ssh_host_key.h"

#include <libssh/libssh.h>

#include <memory>
#include <utility>

#include "platform/exit_codes.h"
#include "platform/private_file.h"
#include "platform/small_files.h"

namespace kerblo {
namespace {

// Lets a unique_ptr own a libssh key, so that each early return below frees the keys held so far.
struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

// A key the SSH listeners cannot serve with: the server does not start.
Outcome Refused(std::string why) { return Outcome(kExitServerFailed, std::move(why)); }

// Takes ownership of a string libssh allocated: copies it, then frees it with libssh's own call. A
// null becomes "", which is how a failed fingerprint shows later.
std::string TakeText(char* text) {
  std::string copy = text == nullptr ? std::string() : std::string(text);
  ssh_string_free_char(text);
  return copy;
}

}  // namespace

// A new key is written to path and then loaded back from there, so it passes the same checks as
// one that was there before. key is reset first and filled step by step; after a refusal it may be
// partly set.
Outcome PrepareSshHostKey(const std::string& path, SshHostKey& key) {
  key = SshHostKey{};
  if (!ReadSmallFile(path, 1, false)) {
    ssh_key made = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &made) != SSH_OK) {
      return Refused("no Ed25519 key could be made");
    }
    const Key fresh(made);
    char* text = nullptr;
    // The first nullptr is the passphrase: the key is written unencrypted, so the file's mode
    // alone guards it.
    if (ssh_pki_export_privkey_base64(fresh.get(), nullptr, nullptr, nullptr, &text) != SSH_OK) {
      return Refused("the new key could not be written out");
    }
    const std::string pem = TakeText(text);
    if (const Outcome written = MakePrivateFileOnce(path, pem, key.made); !written.Ok()) {
      return Refused("cannot make " + path + ": " + written.Why);
    }
  }
  if (!IsPrivateFile(path)) {
    return Refused(path + " is not a file that only its owner may read (chmod 600 it)");
  }
  ssh_key loaded = nullptr;
  if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &loaded) != SSH_OK) {
    return Refused("cannot read the key in " + path);
  }
  const Key private_key(loaded);
  // The import takes other key types too, while public_line below has its type fixed as
  // ssh-ed25519.
  if (ssh_key_type(private_key.get()) != SSH_KEYTYPE_ED25519) {
    return Refused(path + " holds a " +
                   std::string(ssh_key_type_to_char(ssh_key_type(private_key.get()))) +
                   " key; the SSH listener takes an Ed25519 key only");
  }
  ssh_key public_part = nullptr;
  if (ssh_pki_export_privkey_to_pubkey(private_key.get(), &public_part) != SSH_OK) {
    return Refused("no public key from " + path);
  }
  const Key public_key(public_part);
  unsigned char* hash = nullptr;
  std::size_t hash_length = 0;
  if (ssh_get_publickey_hash(public_key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &hash_length) !=
      0) {
    return Refused("no fingerprint of " + path);
  }
  key.fingerprint =
      TakeText(ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hash_length));
  // The hash is freed only once the fingerprint's text is made from it, and before the check that
  // may return.
  ssh_clean_pubkey_hash(&hash);
  char* base64 = nullptr;
  // A failure here refuses nothing: public_line just stays empty.
  if (ssh_pki_export_pubkey_base64(public_key.get(), &base64) == SSH_OK) {
    key.public_line = "ssh-ed25519 " + TakeText(base64);
  }
  if (key.fingerprint.empty()) return Refused("no fingerprint of " + path);
  return {};
}

}  // namespace kerblo
