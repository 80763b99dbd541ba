// LoadTelnetLibrary: dlopen and dlsym, once.
#include "platform/telnet_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace kerblo {
namespace {

struct Loaded {
  TelnetCalls calls;
  std::string error;  // empty when every call was found
};

// Finds symbol in library and stores it in slot; false (and the loader's
// words in error) when it is missing.
template <typename Call>
bool Find(void* library, const char* symbol, Call& slot, std::string& error) {
  dlerror();
  void* address = dlsym(library, symbol);
  if (address == nullptr) {
    const char* why = dlerror();
    error = std::string(symbol) + " is missing: " + (why != nullptr ? why : "no such symbol");
    return false;
  }
  slot = reinterpret_cast<Call>(address);
  return true;
}

Loaded Load(const std::string& file) {
  Loaded loaded;
  const std::string failed = file + " could not be loaded: ";
  // The library stays loaded to the end: filters made from it may live as
  // long as the program.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    loaded.error = failed + (why != nullptr ? why : "unknown error");
    return loaded;
  }
  std::string missing;
  TelnetCalls& calls = loaded.calls;
  if (!Find(library, "telnet_init", calls.init, missing) ||
      !Find(library, "telnet_free", calls.free, missing) ||
      !Find(library, "telnet_recv", calls.recv, missing) ||
      !Find(library, "telnet_send", calls.send, missing) ||
      !Find(library, "telnet_negotiate", calls.negotiate, missing)) {
    loaded.error = failed + missing;
    dlclose(library);
  }
  return loaded;
}

}  // namespace

const TelnetCalls* LoadTelnetLibraryFrom(const std::string& file, std::string& error) {
  // Each name is loaded once; the map's entries stay where they are, so the
  // calls handed out stay valid.
  static std::mutex mutex;
  static std::map<std::string, Loaded> done;
  std::lock_guard lock(mutex);
  auto it = done.find(file);
  if (it == done.end()) it = done.emplace(file, Load(file)).first;
  if (!it->second.error.empty()) {
    error = it->second.error;
    return nullptr;
  }
  return &it->second.calls;
}

const TelnetCalls* LoadTelnetLibrary(std::string& error) {
  return LoadTelnetLibraryFrom(KERBLO_LIBTELNET_SONAME, error);
}

}  // namespace kerblo
