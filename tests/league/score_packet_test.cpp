// Score packets, resend requests, their signatures, addresses and the league's
// settings file: what is written reads back, and what is not in the layout or
// not signed by the key is refused.
#include "league/score_packet.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "league/ftn_address.h"
#include "league/league_config.h"
#include "league/league_key.h"
#include "support/record_fixture.h"

namespace kerblo::league {
namespace {

using kerblo::testing::LevelPlayer;

// Fills all 32 bytes with one value, which makes signatures repeatable and lets Key(7) and Key(8)
// stand for two different keys.
LeagueKey Key(std::uint8_t fill) {
  LeagueKey key{};
  key.fill(fill);
  return key;
}

// The second row sits at the edges of the number types: version 4294967295, games and experience
// 65535, wins 2147483647, score -2147483648 and high score -32768. Its name has a space inside and
// ends in a byte beyond ASCII.
ScorePacket Sample() {
  ScorePacket packet;
  packet.League = "Kerblo League";
  packet.Season = 3;
  packet.From = FtnAddress{1, 1, 101};
  // First may not be greater than Seq, or the reader refuses the packet.
  packet.Seq = 7;
  packet.First = 5;
  packet.Made = 1799005263;  // 2027-01-03T19:41:03Z
  PlayerRecord edge = LevelPlayer("Mary Ann \x8e", 2, 65535, 2147483647, -2147483648, -32768);
  edge.Experience = 65535;
  packet.Rows = {{1, LevelPlayer("Ann", 4, 3, 1, 40, 30)}, {4294967295u, edge}};
  return packet;
}

TEST(ScorePacket, ReadsBackWhatIsWrittenAndItsSignatureHolds) {
  const ScorePacket packet = Sample();
  const std::string text = FormatScorePacket(packet, Key(7));
  // The row reads version 1, experience 0, twelve zeros for levels 1 to 3, then level 4's games,
  // wins, score and high score. The name comes last because it may contain spaces.
  EXPECT_TRUE(
      text.starts_with("KERBLO-LEAGUE 1\nleague: Kerblo League\nseason: 3\nfrom: 1:1/101\n"
                       "seq: 7\nfirst: 5\nmade: 2027-01-03T19:41:03Z\n"
                       "row: 1 0 0 0 0 0 0 0 0 0 0 0 0 0 3 1 40 30 Ann\n"))
      << text;
  const std::optional<ParsedPacket> parsed = ParseScorePacket(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(FormatScorePacket(parsed->Packet, Key(7)), text);
  EXPECT_EQ(parsed->Packet.Rows.at(1).Record.UserName, "Mary Ann \x8e");
  EXPECT_EQ(parsed->Packet.Rows.at(1).Record.Stats[2].Score, -2147483648);
  // Parsing takes no key and so says nothing about who signed. A caller has to check the signature
  // over the parsed Body separately before relying on the rows.
  EXPECT_TRUE(SignatureMatches(Key(7), parsed->Signed.Body, parsed->Signed.Signature));
  EXPECT_FALSE(SignatureMatches(Key(8), parsed->Signed.Body, parsed->Signed.Signature));
  EXPECT_EQ(PacketFileName(packet.From, packet.Seq), "kerblo-1-1-101-7.klp");
}

TEST(ScorePacket, AnyChangedByteBreaksTheSignature) {
  const std::string text = FormatScorePacket(Sample(), Key(7));
  const std::size_t sig = text.rfind("sig: ");
  // The three places are a letter in the name of the league header, the first digit of the score
  // 40, and the last byte before the line end that precedes the signature. The score becomes 10,
  // still a well-formed number, so there the signature has to catch the change.
  for (const std::size_t at : {std::size_t{20}, text.find("40 30"), sig - 2}) {
    std::string forged = text;
    // Writes '1', or '2' where a '1' already stands, so the byte is sure to differ.
    forged[at] = forged[at] == '1' ? '2' : '1';
    const std::optional<ParsedPacket> parsed = ParseScorePacket(forged);
    if (!parsed) continue;  // no longer in the layout: refused anyway
    EXPECT_FALSE(SignatureMatches(Key(7), parsed->Signed.Body, parsed->Signed.Signature)) << at;
  }
}

TEST(ScorePacket, RefusesTextsOutOfTheLayout) {
  const std::string good = FormatScorePacket(Sample(), Key(7));
  // Changes the first match only. If the sample no longer holds the text sought, find gives npos
  // and replace throws, so a case cannot quietly test the unaltered packet.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The altered texts also carry a stale signature, but the parser has no key, so each refusal
  // comes from the layout. Numbers are one step past their limit, such as 65536 games or high
  // score 32768. The seq 0 case sets first to 0 too, so that it does not fail for first being
  // above seq.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"no sig line", good.substr(0, good.rfind("sig: "))},
      {"no last line end", good.substr(0, good.size() - 1)},
      {"another magic", replaced("KERBLO-LEAGUE 1", "KERBLO-LEAGUE 2")},
      {"a header missing", replaced("first: 5\n", "")},
      {"headers out of order", replaced("season: 3\nfrom: 1:1/101", "from: 1:1/101\nseason: 3")},
      {"games beyond 16 bits", replaced(" 3 1 40 30 Ann", " 65536 1 40 30 Ann")},
      {"high score beyond 16 bits", replaced(" 3 1 40 30 Ann", " 3 1 40 32768 Ann")},
      {"a row too short", replaced(" 3 1 40 30 Ann", " 3 1 40 Ann")},
      {"a row without a name", replaced(" 30 Ann\n", " 30 \n")},
      {"a name too long", replaced(" Ann\n", " " + std::string(31, 'x') + "\n")},
      {"a control byte in a name", replaced(" Ann\n", " A\tn\n")},
      {"an unknown line", replaced("row: 1 ", "col: 1 ")},
      {"first after seq", replaced("first: 5", "first: 8")},
      {"seq 0", replaced("seq: 7\nfirst: 5", "seq: 0\nfirst: 0")},
      {"a number with a plus", replaced("seq: 7", "seq: +7")},
      {"a number with a leading zero", replaced("seq: 7", "seq: 07")},
      {"an address with a point", replaced("from: 1:1/101", "from: 1:1/101.3")},
      {"a bad time", replaced("19:41:03Z", "19:41:03")},
  };
  for (const auto& [what, text] : cases) {
    EXPECT_FALSE(ParseScorePacket(text).has_value()) << what;
  }
}

TEST(ResendRequest, ReadsBackAndRefusesSeqsOutOfOrder) {
  // The 2 is the season and the 9 the request's own number, which goes into the file name; the
  // list at the end holds the Seqs wanted.
  const ResendRequest request{"Kerblo League", 2, FtnAddress{1, 1, 102}, 9, 1799005263, {3, 4, 9}};
  const std::string text = FormatResendRequest(request, Key(3));
  const std::optional<ParsedResend> parsed = ParseResendRequest(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Request.Seqs, (std::vector<std::uint64_t>{3, 4, 9}));
  EXPECT_EQ(parsed->Request.To, (FtnAddress{1, 1, 102}));
  EXPECT_TRUE(SignatureMatches(Key(3), parsed->Signed.Body, parsed->Signed.Signature));
  EXPECT_EQ(ResendFileName(request.To, request.Number), "kerblo-resend-1-1-102-9.klq");
  // Out of order, an empty list, a doubled space, and 0, which is no valid Seq.
  for (const char* seqs : {"seqs: 4 3 9", "seqs: ", "seqs: 3  4", "seqs: 0"}) {
    std::string bad = text;
    // 11 is the length of "seqs: 3 4 9", so the whole list is replaced and the line end stays.
    bad.replace(bad.find("seqs: 3 4 9"), 11, seqs);
    EXPECT_FALSE(ParseResendRequest(bad).has_value()) << seqs;
  }
  // A well-formed, signed request is still refused as a score packet, so the two kinds of file
  // cannot be taken for each other.
  EXPECT_FALSE(ParseScorePacket(text).has_value());
}

TEST(LeagueKey, HexAndFreshKeys) {
  const LeagueKey key = NewLeagueKey();
  // Two fresh keys of 32 random bytes coincide with a chance of one in 2 to the 256th, so an equal
  // pair means the keys are not random.
  EXPECT_NE(key, NewLeagueKey());
  EXPECT_EQ(ParseKeyHex(KeyHex(key)), key);
  EXPECT_EQ(KeyHex(key).size(), 64u);
  // One digit short, then the right length with a letter that is no hex digit: both length and
  // alphabet are checked.
  EXPECT_FALSE(ParseKeyHex(KeyHex(key).substr(1)).has_value());
  EXPECT_FALSE(ParseKeyHex(std::string(63, 'a') + "g").has_value());
  // HMAC-SHA-256 of the RFC 4231 case 2 ("Jefe" is not 32 bytes, so a key of
  // the same first bytes padded with zeros gives the same MAC).
  LeagueKey jefe{};
  jefe[0] = 'J';
  jefe[1] = 'e';
  jefe[2] = 'f';
  jefe[3] = 'e';
  EXPECT_EQ(SignatureHex(jefe, "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(LeagueKey, SignaturesAreLibsodiumsHmacSha256) {
  // sodium_init gives 0 the first time, 1 if the library was already set up and -1 on failure, so
  // anything from 0 up will do.
  ASSERT_GE(sodium_init(), 0);
  // SHA-256 works in blocks of 64 bytes, so 63 and 64 lie on either side of a block's end; 0 is
  // the empty body and 100000 spans many blocks.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{100000}}) {
    const LeagueKey key = NewLeagueKey();
    std::string body(size, '\0');
    randombytes_buf(body.data(), body.size());
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(body.data()),
                           body.size(), key.data());
    // Two digits for each of the 32 bytes plus the closing zero that sodium_bin2hex writes, 65 in
    // all.
    std::array<char, crypto_auth_hmacsha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), mac.data(), mac.size());
    EXPECT_EQ(SignatureHex(key, body), std::string(hex.data())) << size;
    EXPECT_TRUE(SignatureMatches(key, body, hex.data()));
  }
}

TEST(FtnAddress, ReadsTheFormsTheMailerGives) {
  EXPECT_EQ(ParseFtnAddress("1:1/101"), (FtnAddress{1, 1, 101}));
  // Point 0 and the domain are accepted and dropped, while a real point such as 101.2 is refused
  // below.
  EXPECT_EQ(ParseFtnAddress("2:5020/999.0@fidonet"), (FtnAddress{2, 5020, 999}));
  for (const char* bad :
       {"", "1:1", "1/101", "0:1/101", "1:1/101.2", "1:1/x", "1:1/40000", " 1:1/101", "1:1/101 "}) {
    EXPECT_FALSE(ParseFtnAddress(bad).has_value()) << bad;
  }
  // Net and node as four hex digits each, the zone left out: net 1 is 0001 and node 101 is 0065;
  // net 5020 is 139c and node 999 is 03e7.
  EXPECT_EQ(OutboundBaseName(FtnAddress{1, 1, 101}), "00010065");
  EXPECT_EQ(OutboundBaseName(FtnAddress{2, 5020, 999}), "139c03e7");
}

TEST(LeagueConfig, ReadsABoardAndAHubAndNamesWhatIsWrong) {
  const std::string key = "key = " + std::string(64, 'a') + "\n";
  const std::string board =
      "# a board\nrole = board\nleague = Kerblo League\naddress = 1:1/101\n"
      "hub = 1:1/100\ntag = KB1\n" +
      key + "outbound = outb\ninbound = /var/spool/ftn/inb\n";
  const ConfigResult read = ParseLeagueConfig(board, "/srv/door");
  ASSERT_TRUE(read.Config.has_value()) << read.Error;
  // A relative folder is taken from the directory given as the second argument, an absolute one is
  // kept as it stands.
  EXPECT_EQ(read.Config->Outbound, "/srv/door/outb");
  EXPECT_EQ(read.Config->Inbound, "/var/spool/ftn/inb");
  EXPECT_EQ(read.Config->Hub, (FtnAddress{1, 1, 100}));
  // The board's text sets neither waiting time, so 6 hours and 14 days are the defaults.
  EXPECT_EQ(read.Config->ResendAfterHours, 6);
  EXPECT_EQ(read.Config->InactiveAfterDays, 14);

  // A hub needs no hub, tag or key setting. A resend-after of 0 is a valid value, whereas -1 is
  // refused below.
  const ConfigResult hub = ParseLeagueConfig(
      "role = hub\nleague = L\naddress = 1:1/100\noutbound = o\ninbound = i\nresend-after = 0\n"
      "inactive-after = 2\n",
      ".");
  ASSERT_TRUE(hub.Config.has_value()) << hub.Error;
  EXPECT_EQ(hub.Config->ResendAfterHours, 0);
  EXPECT_EQ(hub.Config->InactiveAfterDays, 2);

  // Most cases add one line to the valid board text, so the error must come from that line. The
  // last two are written out in full because they test a missing setting.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {board + "tag = TOOLONGTAG\n", "tag wants"},
      {board + "tag = K-1\n", "tag wants"},
      {board + "role = node\n", "role is board or hub"},
      {board + "address = 1:1\n", "address wants"},
      {board + "key = 12\n", "key wants"},
      {board + "colour = red\n", "unknown setting"},
      {board + "just words\n", "not a setting"},
      {board + "resend-after = -1\n", "resend-after"},
      {"role = board\nleague = L\naddress = 1:1/101\noutbound = o\ninbound = i\n" + key +
           "tag = K\n",
       "hub is missing"},
      {"role = hub\naddress = 1:1/100\noutbound = o\ninbound = i\n", "league is missing"},
  };
  for (const auto& [text, error] : bad) {
    const ConfigResult result = ParseLeagueConfig(text, ".");
    EXPECT_FALSE(result.Config.has_value()) << text;
    EXPECT_NE(result.Error.find(error), std::string::npos) << result.Error;
    // The board texts contain the full key, so this catches an error message that quotes it.
    EXPECT_EQ(result.Error.find(std::string(64, 'a')), std::string::npos) << "the key was shown";
  }
}

}  // namespace
}  // namespace kerblo::league
