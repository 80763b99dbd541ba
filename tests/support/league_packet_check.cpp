// The league readers' invariants over any bytes.
#include "support/league_packet_check.h"

#include "league/board_state.h"
#include "league/hub_merge.h"
#include "league/league_key.h"
#include "league/score_packet.h"

namespace kerblo::testing {

// Offers the same bytes to each reader in turn. A reader that refuses them breaks no rule and its
// block is skipped; the first broken rule ends the check.
std::string CheckLeaguePacket(std::string_view bytes) {
  using namespace kerblo::league;
  // Needed only to write the texts again. The comparisons look at the body alone, so the signature
  // made with this key plays no part in them.
  const LeagueKey key{};
  if (const auto packet = ParseScorePacket(bytes)) {
    // First 3 with seq 5 passes, as does 5 with 5; first 6 with seq 5 fails, and so does a seq of
    // 0 whatever first is.
    if (packet->Packet.First > packet->Packet.Seq || packet->Packet.Seq == 0)
      return "first after seq";
    for (const ScoreRow& row : packet->Packet.Rows) {
      if (!IsRecordName(row.Record.UserName)) return "a row's name is not a record's";
    }
    const std::string again = FormatScorePacket(packet->Packet, key);
    const auto split = SplitSignedText(again);
    if (!split || split->Body != packet->Signed.Body) return "a packet written again differs";
  }
  if (const auto request = ParseResendRequest(bytes)) {
    const auto& seqs = request->Request.Seqs;
    // Starting at 1 lets a list of none or one pass. Equal neighbours fail as well, so 3, 3 is
    // refused like 4, 3.
    for (std::size_t i = 1; i < seqs.size(); ++i) {
      if (seqs[i] <= seqs[i - 1]) return "a request's numbers out of order";
    }
    const std::string again = FormatResendRequest(request->Request, key);
    const auto split = SplitSignedText(again);
    if (!split || split->Body != request->Signed.Body) return "a request written again differs";
  }
  if (const auto hub = ParseHubState(bytes)) {
    const std::string text = FormatHubState(*hub);
    const auto again = ParseHubState(text);
    // The second text is compared with the first, not with the input, so a reader may accept a
    // layout that the writer would not produce.
    if (!again || FormatHubState(*again) != text) return "the hub's state does not read back";
  }
  if (const auto board = ParseBoardState(bytes)) {
    const std::string text = FormatBoardState(*board);
    const auto again = ParseBoardState(text);
    if (!again || FormatBoardState(*again) != text) return "a board's state does not read back";
  }
  if (const auto members = ParseMembers(bytes)) {
    const std::string text = FormatMembers(*members);
    const auto again = ParseMembers(text);
    if (!again || FormatMembers(*again) != text) return "the member file does not read back";
  }
  return {};
}

}  // namespace kerblo::testing
