// kerblo-server: reads its settings, finds its door and serves callers until
// it is stopped.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "platform/file_names.h"
#include "platform/program_location.h"
#include "platform/small_files.h"
#include "platform/standard_fds.h"
#include "server/game_server.h"
#include "server/server_options.h"

namespace {

constexpr std::size_t kMaxSettingsFile = std::size_t{1024} * 1024;

std::vector<std::string> g_args;  // the command line, read again on SIGHUP

std::optional<std::string> ReadSettingsFile(const std::string& path) {
  return kerblo::ReadSmallFile(path, kMaxSettingsFile, false);
}

// The door beside this program, else the first kerblo on PATH.
std::string DefaultKerblo() {
  std::string beside = kerblo::ExecutableDirectory() + "/kerblo";
  if (kerblo::IsExecutableFile(beside)) return beside;
  return kerblo::FindOnPath("kerblo");
}

// The web page's files: beside this program in a build tree, else in the
// installed share/kerblo/web.
std::string DefaultWebRoot() {
  const std::string dir = kerblo::ExecutableDirectory();
  if (kerblo::ReadSmallFile(dir + "/web/index.html", 1, false)) return dir + "/web";
  return dir + "/../share/kerblo/web";
}

kerblo::Outcome ReloadSettings(kerblo::ServerOptions& options) {
  return kerblo::LoadServerOptions(g_args, ReadSettingsFile, options);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard descriptor left closed would become the next file opened.
  if (const kerblo::Outcome standard = kerblo::SafeStandardDescriptors(); !standard.Ok()) {
    std::fprintf(stderr,
                 "kerblo-server: the standard descriptors cannot be kept open (DOS error %d)\n",
                 standard.ExitCode);
    return standard.ExitCode;
  }
  g_args.assign(argv + 1, argv + argc);
  kerblo::ServerOptions options;
  const kerblo::Outcome loaded = kerblo::LoadServerOptions(g_args, ReadSettingsFile, options);
  if (!loaded.Ok()) {
    std::fprintf(stderr, "kerblo-server: %s\nTry kerblo-server --help.\n", loaded.Why.c_str());
    return loaded.ExitCode;
  }
  if (options.help) {
    std::fputs(kerblo::ServerUsage().c_str(), stdout);
    return kerblo::kExitOk;
  }
  if (options.version) {
    std::puts("kerblo-server " KERBLO_VERSION);
    return kerblo::kExitOk;
  }
  // The door runs in the game directory: the paths must not depend on where the server started.
  options.kerblo = kerblo::AbsolutePath(options.kerblo.empty() ? DefaultKerblo() : options.kerblo);
  options.dir = kerblo::AbsolutePath(options.dir);
  // A game directory that is not there is a mistake in the settings: making it
  // would serve an empty game from the wrong place.
  if (kerblo::OsPathKind(options.dir) == kerblo::PathKind::kMissing) {
    std::fprintf(stderr,
                 "game directory %s does not exist; create it (the service's StateDirectory "
                 "does)\n",
                 options.dir.c_str());
    return kerblo::kExitServerSettings;
  }
  options.web_root =
      kerblo::AbsolutePath(options.web_root.empty() ? DefaultWebRoot() : options.web_root);
  // systemd's RUNTIME_DIRECTORY may list several, separated by colons: the first is the nodes'.
  const std::string runtime = kerblo::EnvironmentValue("RUNTIME_DIRECTORY");
  return kerblo::RunGameServer(options, ReloadSettings, runtime.substr(0, runtime.find(':')));
}
