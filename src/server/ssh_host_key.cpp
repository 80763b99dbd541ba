// The host key with libssh's key functions; the file itself is made whole by
// the platform's private-file writer.
#include "server/ssh_host_key.h"

#include <libssh/libssh.h>

#include <memory>

#include "platform/private_file.h"
#include "platform/small_files.h"

namespace kerblo {
namespace {

struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

std::string TakeText(char* text) {
  std::string copy = text == nullptr ? std::string() : std::string(text);
  ssh_string_free_char(text);
  return copy;
}

}  // namespace

SshHostKey PrepareSshHostKey(const std::string& path) {
  SshHostKey result;
  if (!ReadSmallFile(path, 1, false)) {
    ssh_key made = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &made) != SSH_OK) {
      result.error = "no Ed25519 key could be made";
      return result;
    }
    const Key fresh(made);
    char* text = nullptr;
    if (ssh_pki_export_privkey_base64(fresh.get(), nullptr, nullptr, nullptr, &text) != SSH_OK) {
      result.error = "the new key could not be written out";
      return result;
    }
    std::string pem = TakeText(text);
    std::string why;
    const PrivateFileMade outcome = MakePrivateFileOnce(path, pem, why);
    if (outcome == PrivateFileMade::kFailed) {
      result.error = "cannot make " + path + ": " + why;
      return result;
    }
    result.made = outcome == PrivateFileMade::kMade;
  }
  if (!IsPrivateFile(path)) {
    result.error = path + " is not a file that only its owner may read (chmod 600 it)";
    return result;
  }
  ssh_key loaded = nullptr;
  if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &loaded) != SSH_OK) {
    result.error = "cannot read the key in " + path;
    return result;
  }
  const Key key(loaded);
  if (ssh_key_type(key.get()) != SSH_KEYTYPE_ED25519) {
    result.error = path + " holds a " + std::string(ssh_key_type_to_char(ssh_key_type(key.get()))) +
                   " key; the SSH listener takes an Ed25519 key only";
    return result;
  }
  ssh_key public_part = nullptr;
  if (ssh_pki_export_privkey_to_pubkey(key.get(), &public_part) != SSH_OK) {
    result.error = "no public key from " + path;
    return result;
  }
  const Key public_key(public_part);
  unsigned char* hash = nullptr;
  std::size_t hash_length = 0;
  if (ssh_get_publickey_hash(public_key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &hash_length) !=
      0) {
    result.error = "no fingerprint of " + path;
    return result;
  }
  result.fingerprint =
      TakeText(ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hash_length));
  ssh_clean_pubkey_hash(&hash);
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(public_key.get(), &base64) == SSH_OK) {
    result.public_line = "ssh-ed25519 " + TakeText(base64);
  }
  result.ok = !result.fingerprint.empty();
  if (!result.ok) result.error = "no fingerprint of " + path;
  return result;
}

}  // namespace kerblo
