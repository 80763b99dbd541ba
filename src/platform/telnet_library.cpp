// LoadTelnetLibrary: dlopen and dlsym, once for the program.
#include "platform/telnet_library.h"

#include <dlfcn.h>

#include <optional>
#include <string>

namespace kerblo {
namespace {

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

}  // namespace

std::optional<TelnetCalls> LoadTelnetCallsFrom(const std::string& file, std::string& error) {
  const std::string failed = file + " could not be loaded: ";
  // The library stays loaded to the end: filters made from it may live as
  // long as the program.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = failed + (why != nullptr ? why : "unknown error");
    return std::nullopt;
  }
  std::string missing;
  TelnetCalls calls;
  if (!Find(library, "telnet_init", calls.init, missing) ||
      !Find(library, "telnet_free", calls.free, missing) ||
      !Find(library, "telnet_recv", calls.recv, missing) ||
      !Find(library, "telnet_send", calls.send, missing) ||
      !Find(library, "telnet_negotiate", calls.negotiate, missing) ||
      !Find(library, "telnet_ttype_send", calls.ttype_send, missing)) {
    error = failed + missing;
    dlclose(library);
    return std::nullopt;
  }
  return calls;
}

const TelnetCalls* LoadTelnetLibrary(std::string& error) {
  struct Loaded {
    std::optional<TelnetCalls> calls;
    std::string error;
  };
  // Loaded at the first call, whichever thread makes it, and kept.
  static const Loaded loaded = [] {
    Loaded once;
    once.calls = LoadTelnetCallsFrom(KERBLO_LIBTELNET_SONAME, once.error);
    return once;
  }();
  if (!loaded.calls) {
    error = loaded.error;
    return nullptr;
  }
  return &*loaded.calls;
}

}  // namespace kerblo
