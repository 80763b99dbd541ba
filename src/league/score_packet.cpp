// Score packets and resend requests written and read.
#include "league/score_packet.h"

#include <array>
#include <cstdio>
#include <limits>

#include "league/league_numbers.h"
#include "records/league_standings.h"

namespace kerblo::league {
namespace {

// Turns score packets and resend requests into signed text and back. A writer builds the whole
// body, signs exactly those bytes and appends the signature line. A reader splits that line off,
// walks the body with Lines in the writer's fixed field order, and gives up the whole file at the
// first thing that does not fit. Both sides of a row's numbers go through RecordNumbersText and
// ParseRecordNumbers, so a change of order or spelling has to be made in writer and reader
// together.
constexpr std::string_view kPacketMagic = "KERBLO-LEAGUE 1";
constexpr std::string_view kResendMagic = "KERBLO-RESEND 1";

// The body's lines one at a time, each without its LF.
class Lines {
 public:
  explicit Lines(std::string_view body) : rest_(body) {}
  bool Done() const { return rest_.empty(); }
  // A last line without LF is taken whole. After a final LF nothing is left, so Done is true at
  // once and no empty extra line appears; an empty line in the middle does come back, as "".
  std::string_view Next() {
    const std::size_t end = rest_.find('\n');
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return line;
  }
  // The value of the next line when it is "<key>: <value>".
  std::optional<std::string_view> Field(std::string_view key) {
    // The line is used up even when its key is wrong, so fields cannot be tried in another order
    // or skipped.
    if (Done()) return std::nullopt;
    const std::string_view line = Next();
    // The length test comes first because the two index reads depend on it. For key "seq", "seq:
    // 7" passes and yields "7", "seq: " yields an empty value, and "seq:7" is refused.
    if (line.size() < key.size() + 2 || !line.starts_with(key) || line[key.size()] != ':' ||
        line[key.size() + 1] != ' ') {
      return std::nullopt;
    }
    return line.substr(key.size() + 2);
  }

 private:
  std::string_view rest_;
};

bool IsLeagueName(std::string_view text) {
  if (text.empty() || text.size() > 60) return false;
  for (const char c : text) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and accented
    // letters would be refused as control characters.
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  }
  return true;
}

// {3, 5, 9} becomes "3 5 9". An empty list gives an empty value, which ParseResendRequest refuses.
std::string SeqsText(const std::vector<std::uint64_t>& seqs) {
  std::string text;
  for (const std::uint64_t seq : seqs) {
    if (!text.empty()) text += ' ';
    text += std::to_string(seq);
  }
  return text;
}

}  // namespace

bool IsRecordName(std::string_view name) {
  if (name.empty() || name.size() > 30) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  }
  return true;
}

std::string RecordNumbersText(const PlayerRecord& record) {
  std::string text = std::to_string(record.Experience);
  // Levels index Stats directly, so Stats[0] is not written out. One experience value and four
  // numbers for each of four levels make the 17 fields ParseRecordNumbers counts on.
  for (int level = 1; level <= 4; ++level) {
    const LevelStats& stats = record.Stats[static_cast<std::size_t>(level)];
    text += ' ' + std::to_string(stats.Games) + ' ' + std::to_string(stats.Wins) + ' ' +
            std::to_string(stats.Score) + ' ' + std::to_string(stats.HighScore);
  }
  return text;
}

// Fills record as it goes: after false, the experience and the lower levels may already be
// overwritten, so the caller has to discard it. UserName and Stats[0] are left alone.
bool ParseRecordNumbers(std::string_view text, PlayerRecord& record) {
  std::array<std::string_view, 17> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t space = text.find(' ');
    // Each of the first 16 fields must have a space after it and the 17th must not, so both a
    // short and a long text fail here. Two spaces in a row give an empty field, which the number
    // parser refuses.
    if ((space == std::string_view::npos) != (i + 1 == fields.size())) return false;
    fields[i] = text.substr(0, space);
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
  }
  const auto experience = CanonicalWholeNumber<std::uint16_t>(fields[0]);
  if (!experience) return false;
  record.Experience = *experience;
  for (std::size_t level = 1; level <= 4; ++level) {
    // Field 0 is the experience, so level 1 starts at 1, level 2 at 5 and level 4 at 13, ending
    // with its high score in field 16.
    const std::size_t at = 1 + (level - 1) * 4;
    const auto games = CanonicalWholeNumber<std::uint16_t>(fields[at]);
    const auto wins = CanonicalWholeNumber<std::int32_t>(fields[at + 1]);
    const auto score = CanonicalWholeNumber<std::int32_t>(fields[at + 2]);
    const auto high = CanonicalWholeNumber<std::int16_t>(fields[at + 3]);
    // The type asked for sets the range: games of 70000 or a high score of 32768 fail here instead
    // of wrapping.
    if (!games || !wins || !score || !high) return false;
    record.Stats[level] = LevelStats{*games, *wins, *score, *high};
  }
  return true;
}

std::string PacketFileName(const FtnAddress& from, std::uint64_t seq) {
  return "kerblo-" + AddressFileText(from) + "-" + std::to_string(seq) + ".klp";
}

std::string ResendFileName(const FtnAddress& to, std::uint64_t number) {
  return "kerblo-resend-" + AddressFileText(to) + "-" + std::to_string(number) + ".klq";
}

// Expects a league name and user names that pass IsLeagueName and IsRecordName, as the reader
// demands.
std::string FormatScorePacket(const ScorePacket& packet, const LeagueKey& key) {
  std::string body;
  // Only an estimate to spare reallocations; longer rows still fit.
  body.reserve(128 + packet.Rows.size() * 96);
  body.append(kPacketMagic).append("\nleague: ").append(packet.League);
  body.append("\nseason: ").append(std::to_string(packet.Season));
  body.append("\nfrom: ").append(AddressText(packet.From));
  body.append("\nseq: ").append(std::to_string(packet.Seq));
  body.append("\nfirst: ").append(std::to_string(packet.First));
  body.append("\nmade: ").append(FormatLeagueTime(packet.Made)).append("\n");
  for (const ScoreRow& row : packet.Rows) {
    body.append("row: ").append(std::to_string(row.Version)).append(" ");
    body.append(RecordNumbersText(row.Record)).append(" ").append(row.Record.UserName).append("\n");
  }
  // The signed bytes include the LF that ends the last body line, but nothing of the "sig: " line
  // itself.
  return body + "sig: " + SignatureHex(key, body) + "\n";
}

std::optional<ParsedPacket> ParseScorePacket(std::string_view text) {
  const std::optional<SignedText> signed_text = SplitSignedText(text);
  if (!signed_text) return std::nullopt;
  // Signed holds views into text, so the caller must keep text alive while using them; the names
  // in Packet are copies.
  ParsedPacket parsed{{}, *signed_text};
  ScorePacket& packet = parsed.Packet;
  Lines lines(signed_text->Body);
  if (lines.Done() || lines.Next() != kPacketMagic) return std::nullopt;
  const auto league = lines.Field("league");
  const auto season = lines.Field("season");
  const auto from = lines.Field("from");
  const auto seq = lines.Field("seq");
  const auto first = lines.Field("first");
  const auto made = lines.Field("made");
  if (!league || !season || !from || !seq || !first || !made || !IsLeagueName(*league)) {
    return std::nullopt;
  }
  const auto season_value = CanonicalWholeNumber<std::uint32_t>(*season);
  const auto from_value = ParseFtnAddress(*from);
  const auto seq_value = CanonicalWholeNumber<std::uint64_t>(*seq);
  const auto first_value = CanonicalWholeNumber<std::uint64_t>(*first);
  const auto made_value = ParseLeagueTime(*made);
  // Writing the address out again and comparing accepts only the one spelling AddressText gives.
  // First may equal Seq, for a season's opening packet, but first 5 with seq 4 is refused.
  if (!season_value || !from_value || AddressText(*from_value) != *from || !seq_value ||
      *seq_value == 0 || !first_value || *first_value == 0 || *first_value > *seq_value ||
      !made_value) {
    return std::nullopt;
  }
  packet.League = *league;
  packet.Season = *season_value;
  packet.From = *from_value;
  packet.Seq = *seq_value;
  packet.First = *first_value;
  packet.Made = *made_value;
  // No rows at all is accepted; one bad row refuses the packet.
  while (!lines.Done()) {
    const std::string_view line = lines.Next();
    if (!line.starts_with("row: ")) return std::nullopt;
    std::string_view rest = line.substr(5);
    // version, 17 numbers, then the name.
    std::size_t cut = 0;
    // Each pass steps over one field and its space. After 18, cut is where the name starts and cut
    // - 1 is the space before it, so spaces inside the name stay part of it.
    for (int field = 0; field < 18; ++field) {
      cut = rest.find(' ', cut);
      if (cut == std::string_view::npos) return std::nullopt;
      ++cut;
    }
    const std::string_view numbers = rest.substr(0, cut - 1);
    const std::string_view name = rest.substr(cut);
    const std::size_t space = numbers.find(' ');
    ScoreRow row;
    const auto version = CanonicalWholeNumber<std::uint32_t>(numbers.substr(0, space));
    if (!version || !ParseRecordNumbers(numbers.substr(space + 1), row.Record) ||
        !IsRecordName(name)) {
      return std::nullopt;
    }
    row.Version = *version;
    row.Record.UserName = name;
    packet.Rows.push_back(std::move(row));
  }
  return parsed;
}

std::string FormatResendRequest(const ResendRequest& request, const LeagueKey& key) {
  std::string body(kResendMagic);
  body.append("\nleague: ").append(request.League);
  body.append("\nseason: ").append(std::to_string(request.Season));
  body.append("\nto: ").append(AddressText(request.To));
  body.append("\nnumber: ").append(std::to_string(request.Number));
  body.append("\nmade: ").append(FormatLeagueTime(request.Made));
  body.append("\nseqs: ").append(SeqsText(request.Seqs)).append("\n");
  return body + "sig: " + SignatureHex(key, body) + "\n";
}

std::optional<ParsedResend> ParseResendRequest(std::string_view text) {
  const std::optional<SignedText> signed_text = SplitSignedText(text);
  if (!signed_text) return std::nullopt;
  ParsedResend parsed{{}, *signed_text};
  ResendRequest& request = parsed.Request;
  Lines lines(signed_text->Body);
  if (lines.Done() || lines.Next() != kResendMagic) return std::nullopt;
  const auto league = lines.Field("league");
  const auto season = lines.Field("season");
  const auto to = lines.Field("to");
  const auto number = lines.Field("number");
  const auto made = lines.Field("made");
  const auto seqs = lines.Field("seqs");
  // Unlike a packet, a request has nothing after its named fields, so a further line refuses it.
  if (!league || !season || !to || !number || !made || !seqs || !lines.Done() ||
      !IsLeagueName(*league)) {
    return std::nullopt;
  }
  const auto season_value = CanonicalWholeNumber<std::uint32_t>(*season);
  const auto to_value = ParseFtnAddress(*to);
  const auto number_value = CanonicalWholeNumber<std::uint64_t>(*number);
  const auto made_value = ParseLeagueTime(*made);
  if (!season_value || !to_value || !number_value || !made_value) return std::nullopt;
  request.League = *league;
  request.Season = *season_value;
  request.To = *to_value;
  request.Number = *number_value;
  request.Made = *made_value;
  std::string_view rest = *seqs;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const auto seq = CanonicalWholeNumber<std::uint64_t>(rest.substr(0, space));
    // Strictly ascending also rules out duplicates: "3 5 5" fails at the second 5.
    if (!seq || *seq == 0 || (!request.Seqs.empty() && *seq <= request.Seqs.back())) {
      return std::nullopt;
    }
    request.Seqs.push_back(*seq);
    rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    // Catches a trailing space: in "3 5 " the 5 is followed by a space but nothing remains, and
    // the loop would otherwise end as if the list were well formed.
    if (space != std::string_view::npos && rest.empty()) return std::nullopt;
  }
  // The limit is tested after the loop, so exactly 10000 numbers still pass.
  if (request.Seqs.empty() || request.Seqs.size() > 10000) return std::nullopt;
  return parsed;
}

}  // namespace kerblo::league
