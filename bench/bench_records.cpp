// The players of the benchmarks' record files.
#include "bench_records.h"

#include <array>
#include <fstream>
#include <random>

#include "records/player_record.h"
#include "records/record_codec.h"

namespace kerblo::bench {

// Writes count encoded players back to back, replacing the file, so player i starts at byte i *
// kRecordSize. The generator's seed is fixed, so the same count and order give the same players on
// each run, which keeps timings comparable.
void WriteBenchRecordFile(const std::string& path, std::uint32_t count, RecordOrder order) {
  std::mt19937 random(65535);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::array<std::uint8_t, kRecordSize> bytes{};
  for (std::uint32_t i = 0; i < count; ++i) {
    PlayerRecord r;
    r.UserName = "Player number " + std::to_string(i) + " of the board";
    if (order == RecordOrder::kAscending) {
      // Every record ranks ahead of all before it: the most work a scan can meet.
      r.Experience = static_cast<std::uint16_t>(i);
      for (int level = 1; level <= 4; ++level)
        r.Stats[level] = {100, static_cast<std::int32_t>(i), 0, 0};
    } else {
      r.Experience = static_cast<std::uint16_t>(random());
      for (int level = 1; level <= 4; ++level) {
        const auto games = static_cast<std::uint16_t>(random() % 200);
        // With 0 games the remainder is skipped, as dividing by zero is undefined; with 150 the
        // second value is 0 to 149. The third runs from -5000 to 14999.
        r.Stats[level] = {games, static_cast<std::int32_t>(games ? random() % games : 0),
                          static_cast<std::int32_t>(random() % 20000) - 5000,
                          static_cast<std::int16_t>(random() % 1500)};
      }
    }
    EncodePlayerRecord(r, bytes);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
}

}  // namespace kerblo::bench
