// The text back-end's costs: writing a bulletin-sized text in 128-byte blocks,
// and finding where to append in files of growing size (one block read each).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "sharedfile/shared_text.h"

namespace kerblo {
namespace {

std::filesystem::path ScratchFile(const char* name) {
  return std::filesystem::temp_directory_path() / name;
}

// A bulletin of the top players: about 20 lines of 79 characters.
void BM_WriteBulletin(benchmark::State& state) {
  const std::string path = ScratchFile("kerblo-bench-bulletin").string();
  const std::string line(79, '=');
  const int lines = static_cast<int>(state.range(0));
  ShareState share;
  for (auto _ : state) {
    SharedText text;
    AssignSharedText(text, path, share);
    if (text.Create() != 0) state.SkipWithError("create failed");
    for (int i = 0; i < lines; ++i) text.WriteLn(line);
    if (text.Close() != 0) state.SkipWithError("close failed");
  }
  state.SetBytesProcessed(state.iterations() * lines * 81);
  const auto whole_writes = (lines * 81 + 127) / 128;  // of 128 bytes at the most
  state.counters["writes_per_file"] = static_cast<double>(whole_writes);
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteBulletin)->Arg(20)->Arg(200);

// Appending to a file: the end-of-file search costs the same however long it is.
void BM_SeekToEofMark(benchmark::State& state) {
  const std::string path = ScratchFile("kerblo-bench-append").string();
  ShareState share;
  const DosHandle handle = DosCreate(path, share);
  int error = 0;
  DosTruncate(handle, state.range(0), error);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SeekToEofMark(handle, error));
  }
  DosClose(handle, error);
  std::filesystem::remove(path);
}
BENCHMARK(BM_SeekToEofMark)->Arg(1 << 10)->Arg(1 << 20)->Arg(1 << 26);

}  // namespace
}  // namespace kerblo
