// The league's commands on a game directory: a board's send and toss, the
// hub's toss, members and seasons, and what either holds.
#include "league/league_commands.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <thread>

#include "league/board_state.h"
#include "league/hub_merge.h"
#include "league/league_config.h"
#include "league/league_files.h"
#include "league/score_packet.h"
#include "platform/durable_file.h"
#include "platform/exit_codes.h"
#include "records/league_bulletins.h"
#include "records/league_standings.h"
#include "records/record_codec.h"
#include "records/record_file.h"
#include "sharedfile/shared_file.h"
#include "terminal/cp437.h"

namespace kerblo::league {
namespace {

namespace fs = std::filesystem;

// Packets are kept this long under league/sent/ for the hub's resend requests.
constexpr std::int64_t kKeepSentSeconds = std::int64_t{30} * 86400;
// Used both to name new standings and to recognise older ones still queued, so the two stay in
// step. It also begins with "kerblo-", which InboundFiles requires of every file it picks up.
constexpr std::string_view kStandingsPrefix = "kerblo-standings-";

// What each command works with. The time is taken once per run, so one toss stamps everything
// alike; HubToss counts on that when it picks out the rows set aside in this run. The streams are
// references, which lets QueueStandings give each thread a copy with an error stream of its own.
struct Context {
  LeagueConfig config;
  LeaguePaths paths;
  std::int64_t now = 0;
  std::ostream& out;
  std::ostream& err;
};

// Hands the exit code back so that a caller can report and leave in one statement. Helpers that
// return a bool or an optional ignore the code and use only the message.
int Fail(std::ostream& err, const std::string& line, int code = kExitLeagueFailed) {
  err << kProgramName << ": " << line << "\n";
  return code;
}

// Names from player records, settings, packets and standings are CP437 bytes; they pass through
// here before they reach the screen, the log or the JSON. MemberAdd goes the other way for the
// name it is given.
std::string Say(std::string_view cp437) { return Cp437ToUtf8(cp437); }

// The player file's records, in file order; none when there is no file. They
// are read under the shared lock that keeps the nodes' saves out, as the
// sysop's reading commands read them, so that no record is caught half saved;
// a file the nodes keep locked for ten seconds is read as it stands.
std::vector<PlayerRecord> ReadPlayers(const std::string& dir) {
  // At 20 ms a try, this allows up to 500 tries.
  constexpr int kLockWaitMs = 10000;
  constexpr int kLockRetryMs = 20;
  std::vector<PlayerRecord> records;
  const std::string path = dir + "/" + std::string(kRecordFileName);
  // A special file in the place of the player file counts as no players and is not opened.
  if (DosIsSpecialFile(path)) return records;
  ShareState share;
  SelectShareMode(ShareRead, share);
  const DosHandle handle = DosOpen(path, share.OpenMode, share);
  if (handle == kNoHandle) return records;
  for (int waited = 0; waited < kLockWaitMs; waited += kLockRetryMs) {
    // Only a lock held by someone else is worth waiting for. Any other error ends the wait at
    // once, and the records are then read without the lock.
    if (DosTryReadLock(handle, kRecordWritersLock.offset, kRecordWritersLock.length, share)) break;
    if (share.ShareError != kDosLockViolation) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
  }
  RecordReader reader(handle);
  for (std::span<const std::uint8_t> block = reader.NextRecords(); !block.empty();
       block = reader.NextRecords()) {
    // Steps through whole records only: a tail shorter than one record fails the test and is not
    // decoded.
    for (std::size_t at = 0; at + kRecordSize <= block.size(); at += kRecordSize) {
      // The new element is made in the vector first and decoded in place, so no record is copied.
      DecodePlayerRecord(ConstRecordBytes(block.data() + at, kRecordSize), records.emplace_back());
    }
  }
  int ignored = 0;
  DosClose(handle, ignored);  // the lock goes with the handle
  return records;
}

// Writes a file whole or not at all; flush also forces it to the disk, for the
// files nothing else can make again (the state files and the member file).
bool WriteOrSay(Context& ctx, const std::string& path, std::string_view bytes, unsigned mode = 0644,
                bool flush = true) {
  // The result is 0 or a DOS error number, which goes into the message.
  const int error = WriteFileDurably(path, bytes, mode, flush);
  if (error == 0) return true;
  Fail(ctx.err, "cannot write " + path + " (DOS error " + std::to_string(error) + ")");
  return false;
}

// Compares the file's direct parent with the folder after both are made absolute and resolved, so
// "x.klp" given from inside the inbound, or a path with ".." or a symbolic link in it, still
// matches. A file in a subfolder of the folder does not.
bool InFolder(const std::string& path, const std::string& folder) {
  std::error_code error;
  const fs::path parent = fs::weakly_canonical(fs::absolute(path, error).parent_path(), error);
  return parent == fs::weakly_canonical(fs::absolute(folder, error), error);
}

// The inbound's files with one of the endings, sorted by name.
std::vector<std::string> InboundFiles(const std::string& inbound,
                                      std::initializer_list<std::string_view> endings) {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code given, an inbound that cannot be opened yields an empty loop instead of an
  // exception, and the toss goes on with no files.
  for (const fs::directory_entry& entry : fs::directory_iterator(inbound, error)) {
    const std::string name = entry.path().filename().string();
    // The inbound is shared with whatever else the mailer receives: names without the league's
    // prefix, and anything that is not a regular file, stay untouched.
    if (!entry.is_regular_file(error) || !name.starts_with("kerblo-")) continue;
    if (std::any_of(endings.begin(), endings.end(),
                    [&](std::string_view e) { return name.ends_with(e); })) {
      files.push_back(entry.path().string());
    }
  }
  // A directory is listed in no fixed order; sorting makes the messages and the log come out the
  // same way for the same files.
  std::sort(files.begin(), files.end());
  return files;
}

// Where a toss's files came from, as the mailer tells it.
struct Session {
  // Unset when the toss was started without --session; the checks of sender against session are
  // then skipped and the signature alone decides who sent a file.
  std::optional<FtnAddress> Address;  // the remote system's address
  std::optional<bool> Protected;      // whether the session had a password
};

// Why a file may not be taken at all, or empty.
std::string SourceFault(const Context& ctx, const Session& session, const std::string& path) {
  // There are three cases. A session known to be without a password is refused outright, one known
  // to have had a password is accepted from any folder, and with nothing known the folder has to
  // vouch for the file.
  if (session.Protected.has_value() && !*session.Protected) {
    return "it came in a session without a password";
  }
  if (!session.Protected.has_value() && !InFolder(path, ctx.config.Inbound)) {
    return "it is not in the secure inbound " + ctx.config.Inbound;
  }
  return {};
}

// What a toss did with each file it took: a file set aside is moved at once;
// one taken in (merged, installed or dropped as seen before) stays where it
// came until the state that holds what it brought is saved, so that a toss
// that stops before that takes it in again.
struct Tally {
  // More than zero turns the exit code of an otherwise good toss into kExitLeagueSetAside.
  int set_aside = 0;
  std::vector<std::string> done;
  // For files that would fail the same way at every toss. Moving them out of the inbound keeps
  // them from being met again, and the reason goes both to the output and to the log.
  void Aside(Context& ctx, const std::string& path, const std::string& why) {
    ++set_aside;
    const std::string name = fs::path(path).filename().string();
    ctx.out << name << ": set aside in league/bad: " << why << "\n";
    AppendLog(ctx.paths, ctx.now, "set aside " + name + ": " + why);
    MoveInto(path, ctx.paths.Bad());
  }
  // Only notes the path for RemoveDone. Nothing is deleted here, because the change the file
  // brought is so far only in memory or not yet recorded in the state.
  void Done(Context& ctx, const std::string& path, const std::string& what) {
    const std::string name = fs::path(path).filename().string();
    ctx.out << name << ": " << what << "\n";
    AppendLog(ctx.paths, ctx.now, name + ": " + what);
    done.push_back(path);
  }
  // Once the state is saved.
  void RemoveDone() const {
    // Errors are ignored on purpose: a file that stays behind is met again by the next toss, where
    // a packet is dropped as merged before and standings as not newer than those held.
    for (const std::string& path : done) {
      std::error_code error;
      fs::remove(path, error);
    }
  }
};

// ---- the hub -------------------------------------------------------------

struct Hub {
  // The member list and the merge state live in two files and are saved apart: member add and
  // remove write the first, SaveHubState writes the second.
  std::vector<Member> members;
  HubState state;
};

// A missing file leaves its half empty, which is how a new hub starts. A file that is there but
// cannot be parsed stops the command, since going on with an empty half would end in saving over
// it.
std::optional<Hub> LoadHub(Context& ctx) {
  Hub hub;
  if (const std::optional<std::string> text = ReadWholeFile(ctx.paths.Members())) {
    std::optional<std::vector<Member>> members = ParseMembers(*text);
    if (!members) {
      Fail(ctx.err, ctx.paths.Members() + " is not a member file");
      return std::nullopt;
    }
    hub.members = std::move(*members);
  }
  if (const std::optional<std::string> text = ReadWholeFile(ctx.paths.HubState())) {
    std::optional<HubState> state = ParseHubState(*text);
    if (!state) {
      Fail(ctx.err, ctx.paths.HubState() + " is not the hub's state file");
      return std::nullopt;
    }
    hub.state = std::move(*state);
  }
  return hub;
}

// Writes the state only. A changed member list has to be written by the caller, and MemberAdd and
// MemberRemove do that before they come here through PublishStandings.
bool SaveHubState(Context& ctx, const Hub& hub) {
  return WriteOrSay(ctx, ctx.paths.HubState(), FormatHubState(hub.state));
}

// The pointer leads into the hub's own vector, so it holds only as long as no member is added or
// removed. Null means the address is not a member's.
const Member* FindMember(const Hub& hub, const FtnAddress& address) {
  for (const Member& member : hub.members) {
    if (member.Address == address) return &member;
  }
  return nullptr;
}

// A folder for each member, because the standings of one number have the same file name for
// everyone while the "to:" line and the signature differ.
std::string MemberOut(const Context& ctx, const Member& member) {
  return ctx.paths.Out() + "/" + AddressFileText(member.Address);
}

// Writes a file for a member into its outgoing folder and queues it; drop
// says which files already queued for it the new one replaces.
bool QueueForMember(Context& ctx, const Member& member, const std::string& name,
                    std::initializer_list<std::string_view> parts,
                    const std::function<bool(std::string_view path)>& drop = {}) {
  const std::string folder = MemberOut(ctx, member);
  std::error_code error;
  // A failure here needs no message of its own: the write that follows fails too and reports the
  // path.
  fs::create_directories(folder, error);
  const std::string path = folder + "/" + name;
  // Made again by the next toss if a crash loses it: not forced to the disk.
  if (const int written = WritePartsDurably(path, parts, 0644, false); written != 0) {
    Fail(ctx.err, "cannot write " + path + " (DOS error " + std::to_string(written) + ")");
    return false;
  }
  // The answer is an error text, empty on success. The file is written before it is queued, so
  // that the mailer's queue does not name a file that is not there yet.
  const std::string queued = QueueForNode(ctx.config.Outbound, member.Address, {path}, drop);
  if (!queued.empty()) {
    Fail(ctx.err, queued);
    return false;
  }
  return true;
}

// The standings of the state's number queued for every member, each replacing
// older standings still waiting in the member's outbound.
bool QueueStandings(Context& ctx, const Hub& hub) {
  // A hub without members has nothing to send, which counts as success. The return also guards the
  // front() below, which needs at least one member.
  if (hub.members.empty()) return true;
  // Addressed to the first member only to have a "to:" line to cut out; the standings' contents
  // are the same for all.
  LeagueStandings standings =
      MakeStandings(hub.state, ctx.config.League, hub.members, hub.members.front().Address, ctx.now,
                    static_cast<std::int64_t>(ctx.config.InactiveAfterDays) * 86400);
  // Season 2 and number 17 give "kerblo-standings-2-17.klt".
  const std::string name = std::string(kStandingsPrefix) + std::to_string(hub.state.Season) + "-" +
                           std::to_string(hub.state.HubSeq) + ".klt";
  // The members' standings differ only in their "to:" line and signature:
  // the body is made once and that line put in for each.
  const std::string body = FormatLeagueStandingsBody(standings);
  // The search includes the line break before "to: " so that the text cannot match in the middle
  // of a line, and the +1 steps over that break. In "a\nto: b\nc" the break is found at 1, so
  // to_start is 2 and to_end is 8, which leaves "a\n" as head and "c" as rest.
  const std::size_t to_start = body.find("\nto: ") + 1;
  const std::size_t to_end = body.find('\n', to_start) + 1;
  // Views into body, not copies: body has to stay alive and unchanged until all threads are
  // joined.
  const std::string_view head = std::string_view(body).substr(0, to_start);
  const std::string_view rest = std::string_view(body).substr(to_end);
  // Each member's copy is signed whole, megabytes in a large league: a few
  // threads share the members, each with its own lines for errors.
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::ostringstream> errors(threads);
  // Chars and not bools: vector<bool> packs its elements into shared words, so threads writing
  // neighbouring results would disturb each other. Each char is written by one thread only.
  std::vector<char> results(hub.members.size(), 0);
  // Thread number first takes every threads-th member. With 4 threads and 10 members, thread 1
  // takes members 1, 5 and 9, so no member is handled twice and no lock is needed.
  const auto work = [&](std::size_t first) {
    // A copy that differs in its error stream alone. The output stream is still the shared one, so
    // nothing called from here may write to it; QueueForMember reports through err only.
    Context own{ctx.config, ctx.paths, ctx.now, ctx.out, errors[first]};
    for (std::size_t i = first; i < hub.members.size(); i += threads) {
      const Member& member = hub.members[i];
      const std::string to = "to: " + AddressText(member.Address) + "\n";
      const std::string sig =
          LeagueSignatureLine(SignatureHexOfParts(member.Key, {head, to, rest}));
      const std::string folder = fs::absolute(MemberOut(own, member)).lexically_normal().string();
      // Decides which queued files the new standings replace: those in this member's own folder
      // with the standings' prefix and ending. The new file's own name is left out, so that it
      // does not drop itself; files of other kinds stay queued.
      const auto older = [&](std::string_view path) {
        const fs::path queued(path);
        const std::string file = queued.filename().string();
        return queued.parent_path().lexically_normal().string() == folder &&
               file.starts_with(kStandingsPrefix) && file.ends_with(".klt") && file != name;
      };
      results[i] = QueueForMember(own, member, name, {head, to, rest, sig}, older) ? 1 : 0;
    }
  };
  // The calling thread does share 0 itself, so only threads - 1 helpers are started. Shares beyond
  // the number of members end at once.
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work, t);
  work(0);
  for (std::thread& helper : helpers) helper.join();
  // Read only after the joins, when no thread writes to these streams any more. The lines come out
  // grouped by thread.
  for (const std::ostringstream& lines : errors) ctx.err << lines.str();
  // One member that could not be served makes the whole call fail, though the others have been
  // queued all the same.
  return std::all_of(results.begin(), results.end(), [](char r) { return r != 0; });
}

// A new standings number, saved in the state before any member can be sent
// standings of it (so that no number is ever made twice), and its standings
// queued.
bool PublishStandings(Context& ctx, Hub& hub) {
  // The number goes up before the save, and a failed save stops the queueing. When only the
  // queueing fails, the number stays used and the next publishing takes the one after it.
  ++hub.state.HubSeq;
  return SaveHubState(ctx, hub) && QueueStandings(ctx, hub);
}

// Asks members for the packets missing long enough.
void AskForGaps(Context& ctx, Hub& hub) {
  // The setting is in hours and the times are in seconds: 24 hours become 86400.
  const std::int64_t after = static_cast<std::int64_t>(ctx.config.ResendAfterHours) * 3600;
  for (const Member& member : hub.members) {
    const auto progress = hub.state.Progress.find(member.Address);
    // Without a progress entry there are no known gaps to ask about.
    if (progress == hub.state.Progress.end()) continue;
    // Yields the missing packet numbers that are due to be asked for at this time; an empty list
    // means no request for this member.
    std::vector<std::uint64_t> due = DueGaps(progress->second, ctx.now, after);
    if (due.empty()) continue;
    // Each request takes the next number from the hub's state. The count is raised in memory only,
    // so the caller has to save the state afterwards, as HubToss does.
    ResendRequest request{ctx.config.League,    hub.state.Season, member.Address,
                          ++hub.state.Requests, ctx.now,          due};
    const std::string name = ResendFileName(member.Address, request.Number);
    if (QueueForMember(ctx, member, name, {FormatResendRequest(request, member.Key)})) {
      std::string seqs;
      for (const std::uint64_t seq : due) seqs += " " + std::to_string(seq);
      ctx.out << "Asked " << AddressText(member.Address) << " again for packet" << seqs << ".\n";
      AppendLog(ctx.paths, ctx.now, "asked " + AddressText(member.Address) + " for" + seqs);
    }
  }
}

// Works in two passes: first each file is checked for source, form, membership and signature, then
// the packets that passed are sorted and merged. What follows has a fixed order: ask for gaps,
// save and publish, and only then delete the packets.
int HubToss(Context& ctx, const Session& session, std::vector<std::string> files) {
  std::optional<Hub> loaded = LoadHub(ctx);
  if (!loaded) return kExitLeagueFailed;
  Hub& hub = *loaded;
  // Files named on the command line replace the scan of the inbound; they are not added to it.
  if (files.empty()) files = InboundFiles(ctx.config.Inbound, {".klp"});
  Tally tally;
  // The member pointer leads into hub.members, which a toss leaves unchanged from here to the end.
  struct Incoming {
    std::string path;
    const Member* member;
    ScorePacket packet;
  };
  std::vector<Incoming> incoming;
  for (const std::string& path : files) {
    // The source is judged before the file is even read.
    if (const std::string fault = SourceFault(ctx, session, path); !fault.empty()) {
      tally.Aside(ctx, path, fault);
      continue;
    }
    const std::optional<std::string> text = ReadWholeFile(path);
    std::optional<ParsedPacket> parsed;
    if (text) parsed = ParseScorePacket(*text);
    if (!parsed) {
      tally.Aside(ctx, path, "not a score packet");
      continue;
    }
    const ScorePacket& packet = parsed->Packet;
    const Member* member = FindMember(hub, packet.From);
    // Membership comes first because the member's key is needed for the signature. Until that
    // signature matches, the sender's address is only a claim, used to find the key and to word
    // the refusals.
    if (member == nullptr) {
      tally.Aside(ctx, path, "from " + AddressText(packet.From) + ", which is not a member");
    } else if (session.Address && *session.Address != packet.From) {
      tally.Aside(ctx, path,
                  "signed as " + AddressText(packet.From) + " but the session was " +
                      AddressText(*session.Address) + "'s");
    } else if (!SignatureMatches(member->Key, parsed->Signed.Body, parsed->Signed.Signature)) {
      tally.Aside(ctx, path, "its signature is not " + AddressText(packet.From) + "'s");
    } else {
      // The packet is moved out of parsed, so the reference named packet must not be used after
      // this.
      incoming.push_back(Incoming{path, member, std::move(parsed->Packet)});
    }
  }
  // By board and sequence, never by a clock.
  std::sort(incoming.begin(), incoming.end(), [](const Incoming& a, const Incoming& b) {
    // The address is compared first and the sequence number within it, so two packets 11 and 12 of
    // one board are merged in that order however their files were named or listed.
    return std::tie(a.packet.From, a.packet.Seq) < std::tie(b.packet.From, b.packet.Seq);
  });
  bool changed = false;
  for (const Incoming& in : incoming) {
    const MergeResult result =
        MergePacket(hub.state, ctx.config.League, *in.member, in.packet, ctx.now);
    changed = true;  // at least the member's last heard moves
    // Merged and duplicate packets count as taken in and are deleted once the state is saved. The
    // other results keep the file in league/bad, where the sysop can look at it.
    switch (result.Kind) {
      case MergeKind::kMerged: {
        // With 3 of 5 rows applied this reads "merged, 3 of 5 players changed".
        std::string what = "merged, " + std::to_string(result.Applied) + " of " +
                           std::to_string(in.packet.Rows.size()) + " players changed";
        if (result.SetAside > 0) {
          what += ", " + std::to_string(result.SetAside) + " impossible rows set aside";
        }
        tally.Done(ctx, in.path, what);
        break;
      }
      case MergeKind::kDuplicate:
        tally.Done(ctx, in.path,
                   "packet " + std::to_string(in.packet.Seq) + " was merged before, dropped");
        break;
      case MergeKind::kOtherSeason:
        tally.Aside(ctx, in.path,
                    "of season " + std::to_string(in.packet.Season) + ", the league is in season " +
                        std::to_string(hub.state.Season));
        break;
      case MergeKind::kOtherLeague:
        tally.Aside(ctx, in.path, "of another league, \"" + Say(in.packet.League) + "\"");
        break;
      case MergeKind::kTooFarAhead:
        tally.Aside(ctx, in.path, "its number is too far beyond the board's packets");
        break;
    }
  }
  // The list in the state also holds rows from earlier tosses; comparing with this run's time
  // reports the new ones only. ShowStatus lists them all.
  for (const SetAsideRow& row : hub.state.SetAside) {
    if (row.When == ctx.now) {
      const std::string line = "row of \"" + Say(row.Name) + "@" + row.Tag + "\" in packet " +
                               std::to_string(row.Seq) + " of " + AddressText(row.From) +
                               " set aside: " + row.Reason;
      ctx.out << line << "\n";
      AppendLog(ctx.paths, ctx.now, line);
    }
  }
  // After the merging, so that a gap filled by this very toss is not asked for, and before the
  // save, so that the request numbers used are kept. When no packet was merged or judged, the
  // state is saved without making new standings.
  AskForGaps(ctx, hub);
  // The packets leave the inbound only once their standings are queued, so
  // that a toss cut short before that makes them again from the same packets,
  // seen as merged.
  if (changed ? !PublishStandings(ctx, hub) : !SaveHubState(ctx, hub)) return kExitLeagueFailed;
  tally.RemoveDone();
  return tally.set_aside > 0 ? kExitLeagueSetAside : kExitOk;
}

// ---- the board -----------------------------------------------------------

std::optional<BoardState> LoadBoard(Context& ctx) {
  // No state file means a board that has sent nothing yet, and a fresh state is right for it. A
  // file that cannot be parsed gives nullopt and stops the command before anything is written over
  // it.
  const std::optional<std::string> text = ReadWholeFile(ctx.paths.BoardState());
  if (!text) return BoardState{};
  std::optional<BoardState> state = ParseBoardState(*text);
  if (!state) Fail(ctx.err, ctx.paths.BoardState() + " is not the board's state file");
  return state;
}

// Queues every packet made but not yet queued, and those asked for again.
bool QueuePackets(Context& ctx, BoardState& state, const std::vector<std::uint64_t>& again) {
  // The packets asked for again go to the front, so that an index below again.size() tells the two
  // kinds apart in the loop. With Queued 4, Seq 6 and packet 2 asked for, the list is 2, 5, 6.
  std::vector<std::uint64_t> seqs = again;
  for (std::uint64_t seq = state.Queued + 1; seq <= state.Seq; ++seq) seqs.push_back(seq);
  if (seqs.empty()) return true;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < seqs.size(); ++i) {
    const std::string name = PacketFileName(ctx.config.Address, seqs[i]);
    // A copy is queued and the original stays in league/sent, where a later resend request can
    // still find it.
    const std::string copy = ctx.paths.Out() + "/" + name;
    std::error_code error;
    if (i < again.size()) {
      // A packet asked for again is signed anew with the key of the settings,
      // so that one made while the key was wrong is not refused once more.
      const std::optional<std::string> kept = ReadWholeFile(ctx.paths.Sent() + "/" + name);
      const std::optional<ParsedPacket> parsed =
          kept ? ParseScorePacket(*kept) : std::optional<ParsedPacket>{};
      if (!parsed ||
          WriteFileDurably(copy, FormatScorePacket(parsed->Packet, ctx.config.Key)) != 0) {
        // Stands for any failure here, whether the packet was missing, unreadable or could not be
        // written, so that the one test below handles both branches.
        error = std::make_error_code(std::errc::no_such_file_or_directory);
      }
    } else {
      // A packet not yet queued goes out byte for byte as it was made, with the signature it
      // already has.
      fs::copy_file(ctx.paths.Sent() + "/" + name, copy, fs::copy_options::overwrite_existing,
                    error);
    }
    // A lost packet does not fail the call. Its players would be missing at the hub, so the next
    // packet is told to carry everyone, which makes up for whatever the lost one held.
    if (error) {
      AppendLog(ctx.paths, ctx.now, "packet " + name + " is no longer in league/sent");
      ctx.out << name << ": no longer kept; the next packet carries every player.\n";
      state.FullNext = true;
      continue;
    }
    files.push_back(copy);
  }
  // No drop rule is passed: unlike standings, packets do not replace one another, as each may
  // carry different players.
  const std::string queued = QueueForNode(ctx.config.Outbound, ctx.config.Hub, files, {});
  if (!queued.empty()) {
    Fail(ctx.err, queued);
    return false;
  }
  // Moves only after the mailer's queue has taken the files. On a failure Queued stays behind Seq,
  // and the next send or toss tries the same packets again.
  state.Queued = state.Seq;
  return true;
}

// Goes by the files' last write time, so a packet's 30 days run from when it was written. A file
// that cannot be removed is left for a later pass.
void PruneSent(const Context& ctx) {
  std::error_code error;
  const auto limit = fs::file_time_type::clock::now() - std::chrono::seconds(kKeepSentSeconds);
  for (const fs::directory_entry& entry : fs::directory_iterator(ctx.paths.Sent(), error)) {
    if (entry.is_regular_file(error) && entry.last_write_time(error) < limit) {
      fs::remove(entry.path(), error);
    }
  }
}

// A packet made but not in the state (the program ended between the two):
// taken into the state as if it had just been made, and queued again.
void AdoptUnrecordedPackets(Context& ctx, BoardState& state) {
  // Looks for the number after the last one known and repeats until there is no such file or it
  // does not parse, so several packets in a row are all taken in.
  for (;;) {
    const std::optional<std::string> kept =
        ReadWholeFile(ctx.paths.Sent() + "/" + PacketFileName(ctx.config.Address, state.Seq + 1));
    const std::optional<ParsedPacket> parsed = kept ? ParseScorePacket(*kept) : std::nullopt;
    if (!parsed) return;
    // Each row is noted as sent, so that the comparison for the next packet starts from what the
    // packet really holds and not from the older state.
    for (const ScoreRow& row : parsed->Packet.Rows) state.Sent[row.Record.UserName] = row;
    // Has to come before Seq moves. With Seq and Queued at 7 and a file for 8, Queued stays at 7
    // and Seq becomes 8, so QueuePackets picks up packet 8.
    state.Queued = std::min(state.Queued, state.Seq);
    ++state.Seq;
    state.LastSent = parsed->Packet.Made;
  }
}

// The packet file is written first, then queued, and the state is saved last. Stopped in between,
// the next send finds the packet through AdoptUnrecordedPackets and carries on from there.
int BoardSend(Context& ctx, bool full) {
  std::optional<BoardState> state = LoadBoard(ctx);
  if (!state) return kExitLeagueFailed;
  // Before a packet is made, because otherwise the new one would take a number that a file in
  // league/sent already has.
  AdoptUnrecordedPackets(ctx, *state);
  const std::vector<PlayerRecord> players = ReadPlayers(ctx.paths.Dir);
  // No packet comes back when there is nothing to send. That is not an error: packets still
  // waiting from before are queued all the same.
  const std::optional<ScorePacket> packet =
      MakePacket(*state, ctx.config.League, ctx.config.Address, players, full, ctx.now);
  if (packet) {
    const std::string name = PacketFileName(packet->From, packet->Seq);
    // The packet under its new name first, then the state: the state file,
    // forced to the disk, is the one write a send waits for.
    if (!WriteOrSay(ctx, ctx.paths.Sent() + "/" + name, FormatScorePacket(*packet, ctx.config.Key),
                    0644, false)) {
      // Leaves without saving the state, so the file on disk still describes the last good packet
      // and the next send starts from there.
      return kExitLeagueFailed;
    }
    ctx.out << name << ": " << packet->Rows.size()
            << (packet->Rows.size() == 1 ? " player" : " players") << ", for "
            << AddressText(ctx.config.Hub) << ".\n";
    AppendLog(ctx.paths, ctx.now,
              "made " + name + " with " + std::to_string(packet->Rows.size()) + " players");
  } else {
    ctx.out << "No player has changed since packet " << state->Seq << ".\n";
  }
  // Remembered to tell whether queueing changed anything: a send with no new packet and nothing
  // waiting then skips the forced write of the state.
  const std::uint64_t queued_before = state->Queued;
  const bool queued = QueuePackets(ctx, *state, {});
  if ((packet || state->Queued != queued_before) &&
      !WriteOrSay(ctx, ctx.paths.BoardState(), FormatBoardState(*state))) {
    return kExitLeagueFailed;
  }
  // A scan of league/sent now and then is enough to keep it to 30 days.
  if (full || (packet && packet->Seq % 32 == 0)) PruneSent(ctx);
  // A failed queueing is reported only here, after the state is saved: the packet counts as made
  // but not queued, which is how status shows it, and a later run queues it.
  return queued ? kExitOk : kExitLeagueFailed;
}

// Standings and resend requests are taken in one pass. Only the newest good standings are
// installed after the loop, and the packets asked for are collected and queued together, before
// the state is saved and the files are deleted.
int BoardToss(Context& ctx, const Session& session, std::vector<std::string> files) {
  std::optional<BoardState> state = LoadBoard(ctx);
  if (!state) return kExitLeagueFailed;
  if (files.empty()) files = InboundFiles(ctx.config.Inbound, {".klt", ".klq"});
  Tally tally;
  // Standings carry their addressee as text, so the board's own address is compared in that form.
  // Resend requests and sessions hold parsed addresses and are compared as such.
  const std::string hub = AddressText(ctx.config.Hub);
  const std::string self = AddressText(ctx.config.Address);
  // The newest standings of those that pass: only they are installed.
  std::optional<std::string> newest_text;
  // Starts at the number already held, so that one comparison rejects both standings installed
  // earlier and those older than another file of this toss.
  std::uint64_t newest_seq = state->HubSeq;
  std::uint32_t newest_season = 0;
  std::string newest_path;
  std::vector<std::uint64_t> again;
  for (const std::string& path : files) {
    if (const std::string fault = SourceFault(ctx, session, path); !fault.empty()) {
      tally.Aside(ctx, path, fault);
      continue;
    }
    if (session.Address && *session.Address != ctx.config.Hub) {
      tally.Aside(ctx, path,
                  "the session was " + AddressText(*session.Address) + "'s, not the hub's");
      continue;
    }
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
      tally.Aside(ctx, path, "it cannot be read");
      continue;
    }
    // The ending decides how a file is read. A named file with any other ending is tried as
    // standings and set aside when it does not parse.
    if (path.ends_with(".klq")) {
      const std::optional<ParsedResend> parsed = ParseResendRequest(*text);
      if (!parsed) {
        tally.Aside(ctx, path, "not a resend request");
      } else if (!SignatureMatches(ctx.config.Key, parsed->Signed.Body, parsed->Signed.Signature)) {
        tally.Aside(ctx, path, "its signature is not the hub's");
      } else if (parsed->Request.To != ctx.config.Address ||
                 parsed->Request.League != ctx.config.League) {
        tally.Aside(ctx, path, "it is for another board or league");
      } else {
        for (const std::uint64_t seq : parsed->Request.Seqs) {
          // A number above Seq belongs to a packet this board has not made, so there is nothing to
          // send for it and it is passed over.
          if (seq <= state->Seq) again.push_back(seq);
        }
        tally.Done(
            ctx, path,
            "the hub asks again for " + std::to_string(parsed->Request.Seqs.size()) + " packets");
      }
      continue;
    }
    const std::optional<ParsedStandings> parsed = ParseLeagueStandings(*text);
    if (!parsed) {
      tally.Aside(ctx, path, "not standings");
    } else if (!SignatureMatches(ctx.config.Key, parsed->Body, parsed->Signature)) {
      tally.Aside(ctx, path, "its signature is not the hub's");
    } else if (parsed->Standings.To != self || parsed->Standings.League != ctx.config.League) {
      tally.Aside(
          ctx, path,
          "they are for " + parsed->Standings.To + " of \"" + Say(parsed->Standings.League) + "\"");
    } else if (parsed->Standings.HubSeq <= newest_seq) {
      tally.Done(ctx, path,
                 "standings " + std::to_string(parsed->Standings.HubSeq) +
                     " are not newer than those held, dropped");
    } else {
      // The candidate so far gives way to the newer one. With 5 held and files 6, 8 and 7 in that
      // order, 6 is kept, then replaced by 8, and 7 is dropped as not newer.
      if (!newest_path.empty()) {
        tally.Done(ctx, newest_path,
                   "standings " + std::to_string(newest_seq) + " replaced by newer ones, dropped");
      }
      newest_seq = parsed->Standings.HubSeq;
      newest_season = parsed->Standings.Season;
      // The text is kept as it came and not formatted again, because the signature in it is
      // checked once more whenever the standings are shown.
      newest_text = *text;
      newest_path = path;
    }
  }
  if (newest_text) {
    // The standings are written before the state names their number. If the run ends between the
    // two, the state still has the old number and the next toss installs the same file again.
    if (!WriteOrSay(ctx, ctx.paths.Standings(), *newest_text)) return kExitLeagueFailed;
    // This is how a board learns of a new season: the number in the hub's standings differs from
    // its own. It has to happen before QueuePackets and the save, which both work on the changed
    // state.
    if (newest_season != state->Season) JoinSeason(*state, newest_season);
    state->HubSeq = newest_seq;
    state->StandingsSeason = newest_season;
    state->Installed = ctx.now;
    tally.Done(ctx, newest_path,
               "standings " + std::to_string(newest_seq) + " of season " +
                   std::to_string(newest_season) + " installed");
    // The league's bulletins beside the board's own, from what was installed.
    if (const std::optional<ParsedStandings> installed = ParseLeagueStandings(*newest_text)) {
      ShareState share;
      const RecordFiles place{ctx.paths.Dir, share};
      if (const Outcome written = WriteLeagueBulletins(installed->Standings, place);
          !written.Ok()) {
        Fail(ctx.err, "cannot write the league bulletins (DOS error " +
                          std::to_string(written.ExitCode) + ")");
      }
    }
  }
  // Two requests may name the same packet. unique removes only neighbours that are equal, so the
  // sort has to come first.
  std::sort(again.begin(), again.end());
  again.erase(std::unique(again.begin(), again.end()), again.end());
  const bool queued = QueuePackets(ctx, *state, again);
  // Saved even when queueing failed, since standings may have been installed by this toss. The
  // received files then stay in the inbound because the return below skips RemoveDone.
  if (!WriteOrSay(ctx, ctx.paths.BoardState(), FormatBoardState(*state))) return kExitLeagueFailed;
  // A request whose packets could not be queued stays for the next toss.
  if (!queued) return kExitLeagueFailed;
  tally.RemoveDone();
  return tally.set_aside > 0 ? kExitLeagueSetAside : kExitOk;
}

// ---- what a system holds -------------------------------------------------

std::optional<LeagueStandings> HeldStandings(Context& ctx) {
  // The hub keeps no standings of its own on disk: they are worked out from its state at each
  // call, with its own address as addressee. A board can show only what it was last sent.
  if (ctx.config.Role == LeagueRole::kHub) {
    std::optional<Hub> hub = LoadHub(ctx);
    if (!hub) return std::nullopt;
    return MakeStandings(hub->state, ctx.config.League, hub->members, ctx.config.Address, ctx.now,
                         static_cast<std::int64_t>(ctx.config.InactiveAfterDays) * 86400);
  }
  const std::optional<std::string> text = ReadWholeFile(ctx.paths.Standings());
  if (!text) {
    Fail(ctx.err, "no standings have come from the hub yet");
    return std::nullopt;
  }
  std::optional<ParsedStandings> parsed = ParseLeagueStandings(*text);
  // Checked again at each reading, not just at the toss. A file altered since, or a key changed in
  // the settings, makes this fail until standings signed with the present key are installed.
  if (!parsed || !SignatureMatches(ctx.config.Key, parsed->Body, parsed->Signature)) {
    Fail(ctx.err, ctx.paths.Standings() + " are not standings signed by the hub");
    return std::nullopt;
  }
  return std::move(parsed->Standings);
}

// Indexed by level number, 1 to 4. The empty first entry only fills place 0, so that the levels
// need no shifting.
constexpr std::array<const char*, 5> kLevelKeys = {"", "insane", "championship", "intermediate",
                                                   "novice"};

int ShowStandings(Context& ctx, bool json) {
  const std::optional<LeagueStandings> standings = HeldStandings(ctx);
  if (!standings) return kExitLeagueFailed;
  if (json) {
    // The ordered kind keeps the keys in the order they are added here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json object;
    // The conversion is needed for more than looks: dump throws on strings that are not valid
    // UTF-8, which raw CP437 bytes above 127 can be.
    object["league"] = Say(standings->League);
    object["season"] = standings->Season;
    object["hubseq"] = standings->HubSeq;
    object["made"] = FormatLeagueTime(standings->Made);
    object["boards"] = nlohmann::ordered_json::array();
    for (const LeagueBoard& board : standings->Boards) {
      object["boards"].push_back({{"address", board.Address},
                                  {"tag", board.Tag},
                                  {"name", Say(board.Name)},
                                  {"last_seen", FormatLeagueTime(board.LastSeen)},
                                  {"active", board.Active}});
    }
    object["players"] = nlohmann::ordered_json::array();
    for (const LeaguePlayer& player : standings->Players) {
      nlohmann::ordered_json entry = {{"name", Say(player.Record.UserName)},
                                      {"board", player.Tag},
                                      {"experience", player.Record.Experience}};
      for (std::size_t level = 1; level <= 4; ++level) {
        const LevelStats& stats = player.Record.Stats[level];
        entry[kLevelKeys[level]] = {{"games", stats.Games},
                                    {"wins", stats.Wins},
                                    {"score", stats.Score},
                                    {"high_score", stats.HighScore}};
      }
      // Moved, since the entry is built anew for each player.
      object["players"].push_back(std::move(entry));
    }
    ctx.out << object.dump(2) << "\n";
    return kExitOk;
  }
  ctx.out << Say(standings->League) << ", season " << standings->Season << ", standings "
          << standings->HubSeq << " made " << FormatLeagueTime(standings->Made) << "\n\n";
  for (const LeagueBoard& board : standings->Boards) {
    ctx.out << "  " << board.Tag << "  " << board.Address << "  " << Say(board.Name)
            << "  last seen " << FormatLeagueTime(board.LastSeen)
            << (board.Active ? "" : "  (inactive)") << "\n";
  }
  ctx.out << "\nPlayer                 Experience  Games and wins: Insane Champ. Interm. Novice\n";
  for (const LeaguePlayer& player : standings->Players) {
    std::string line = Say(LeagueDisplayName(player));
    // Pads the name to 23 places but does not cut a longer one, as the larger of the two lengths
    // is used. A name of 10 bytes gets 13 blanks.
    line.resize(std::max<std::size_t>(line.size(), 23), ' ');
    line += std::to_string(player.Record.Experience);
    for (std::size_t level = 1; level <= 4; ++level) {
      const LevelStats& stats = player.Record.Stats[level];
      // Games before wins: "12/5" is 12 games of which 5 were won.
      line += "  " + std::to_string(stats.Games) + "/" + std::to_string(stats.Wins);
    }
    ctx.out << line << "\n";
  }
  return kExitOk;
}

// Only reports what the files hold: nothing is merged, queued or saved here.
int ShowStatus(Context& ctx) {
  ctx.out << "League \"" << Say(ctx.config.League) << "\", "
          << (ctx.config.Role == LeagueRole::kHub ? "hub " : "board ")
          << AddressText(ctx.config.Address) << "\n";
  if (ctx.config.Role == LeagueRole::kBoard) {
    const std::optional<BoardState> state = LoadBoard(ctx);
    if (!state) return kExitLeagueFailed;
    ctx.out << "Season " << state->Season << ", tag " << ctx.config.Tag << ", hub "
            << AddressText(ctx.config.Hub) << "\n";
    // Numbers start above zero, so 0 in Seq or HubSeq stands for "none so far", and the times that
    // go with them are not shown.
    if (state->Seq == 0) {
      ctx.out << "No packet sent yet.\n";
    } else {
      ctx.out << "Last packet " << state->Seq << " made " << FormatLeagueTime(state->LastSent)
              << (state->Queued == state->Seq ? ", queued" : ", not yet queued") << "\n";
    }
    if (state->HubSeq == 0) {
      ctx.out << "No standings received yet.\n";
    } else {
      ctx.out << "Standings " << state->HubSeq << " of season " << state->StandingsSeason
              << " installed " << FormatLeagueTime(state->Installed) << "\n";
    }
    return kExitOk;
  }
  const std::optional<Hub> hub = LoadHub(ctx);
  if (!hub) return kExitLeagueFailed;
  ctx.out << "Season " << hub->state.Season << ", standings " << hub->state.HubSeq << ", "
          << hub->members.size() << " members\n";
  const std::int64_t inactive = static_cast<std::int64_t>(ctx.config.InactiveAfterDays) * 86400;
  for (const Member& member : hub->members) {
    const auto progress = hub->state.Progress.find(member.Address);
    // A member without an entry counts as heard at time 0, which puts it far past the limit and
    // shows it as inactive.
    const std::int64_t heard =
        progress == hub->state.Progress.end() ? 0 : progress->second.LastHeard;
    ctx.out << "  " << member.Tag << "  " << AddressText(member.Address) << "  " << Say(member.Name)
            << "  last heard " << FormatLeagueTime(heard)
            << (ctx.now - heard < inactive ? "" : "  (inactive)");
    // The packet figures are shown only for a member whose packets have started; one that was just
    // added has an entry with a last-heard time and nothing more.
    if (progress != hub->state.Progress.end() && progress->second.Started) {
      ctx.out << "  packets through " << progress->second.Through;
      if (!progress->second.Gaps.empty()) {
        ctx.out << "; waiting for";
        for (const auto& [seq, gap] : progress->second.Gaps) {
          ctx.out << " " << seq << (gap.Asked != 0 ? " (asked)" : "");
        }
      }
    }
    ctx.out << "\n";
  }
  if (!hub->state.SetAside.empty()) {
    ctx.out << "Rows set aside as impossible:\n";
    for (const SetAsideRow& row : hub->state.SetAside) {
      ctx.out << "  " << Say(row.Name) << "@" << row.Tag << " in packet " << row.Seq << " of "
              << AddressText(row.From) << " at " << FormatLeagueTime(row.When) << ": " << row.Reason
              << "\n";
    }
  }
  return kExitOk;
}

// ---- the hub's sysop's commands ------------------------------------------

int MemberAdd(Context& ctx, const std::vector<std::string>& words) {
  // All three words are checked before the hub's files are loaded, so a mistake in the command
  // leaves everything as it was and gives the usage code.
  if (words.size() != 3)
    return Fail(ctx.err, "member add wants ADDRESS TAG \"Board name\"", kExitLeagueUsage);
  const std::optional<FtnAddress> address = ParseFtnAddress(words[0]);
  // Converted before its length is tested, because the limit of 60 is in CP437 bytes, one to a
  // character: an accented letter takes two bytes in UTF-8 but counts once here.
  const std::string name = Cp437FromUtf8(words[2]);
  if (!address)
    return Fail(ctx.err, "\"" + words[0] + "\" is not an address (1:1/101)", kExitLeagueUsage);
  if (!IsLeagueTag(words[1]))
    return Fail(ctx.err, "a tag is 1 to 8 letters and digits", kExitLeagueUsage);
  // Control characters, line breaks among them, are refused. The cast matters where char is
  // signed: without it, letters above 127 would be negative and fail the test for being below 32.
  if (name.empty() || name.size() > 60 || std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 32 || c == 127;
      })) {
    return Fail(ctx.err, "a board's name is 1 to 60 characters", kExitLeagueUsage);
  }
  std::optional<Hub> hub = LoadHub(ctx);
  if (!hub) return kExitLeagueFailed;
  // Both have to be unique: the address finds a sender's key and progress, and the tag is what
  // tells players of the same name on two boards apart.
  for (const Member& member : hub->members) {
    if (member.Address == *address) return Fail(ctx.err, words[0] + " is a member already");
    if (member.Tag == words[1]) return Fail(ctx.err, "the tag " + words[1] + " is taken");
  }
  const Member member{*address, words[1], name, NewLeagueKey()};
  hub->members.push_back(member);
  // The member file holds every board's key: for the hub's sysop only.
  if (!WriteOrSay(ctx, ctx.paths.Members(), FormatMembers(hub->members), 0600)) {
    return kExitLeagueFailed;
  }
  // Makes the member's progress entry and counts it as heard today, so that a new board does not
  // appear inactive before its first packet. It reaches the disk with the save in
  // PublishStandings.
  hub->state.Progress[*address].LastHeard = ctx.now;
  AppendLog(ctx.paths, ctx.now, "member " + AddressText(*address) + " " + member.Tag + " added");
  // Shown before the publishing, which may still fail: the member is saved by then, and adding it
  // a second time would be refused.
  ctx.out << "Added " << AddressText(*address) << " (" << member.Tag << ", " << words[2]
          << ").\nIts league key, for its sysop's kerblo-league.conf:\n\nkey = "
          << KeyHex(member.Key) << "\n";
  // Gives the change a standings number of its own, so that the new board gets standings at once
  // and the others see it listed.
  if (!PublishStandings(ctx, *hub)) return kExitLeagueFailed;
  return kExitOk;
}

int MemberRemove(Context& ctx, const std::vector<std::string>& words) {
  if (words.size() != 1) return Fail(ctx.err, "member remove wants ADDRESS", kExitLeagueUsage);
  const std::optional<FtnAddress> address = ParseFtnAddress(words[0]);
  if (!address)
    return Fail(ctx.err, "\"" + words[0] + "\" is not an address (1:1/101)", kExitLeagueUsage);
  std::optional<Hub> hub = LoadHub(ctx);
  if (!hub) return kExitLeagueFailed;
  const auto found = std::find_if(hub->members.begin(), hub->members.end(),
                                  [&](const Member& m) { return m.Address == *address; });
  if (found == hub->members.end()) return Fail(ctx.err, words[0] + " is not a member");
  // Copied first, because erasing the member ends the life of what found points to.
  const std::string tag = found->Tag;
  hub->members.erase(found);
  // The member list is saved before the state is cleared of the board. Should the run end in
  // between, the address is no longer a member's and its packets are already refused.
  if (!WriteOrSay(ctx, ctx.paths.Members(), FormatMembers(hub->members), 0600)) {
    return kExitLeagueFailed;
  }
  // Works from the shortened list, so the erase above has to come first.
  DropFormerMembers(hub->state, hub->members);
  AppendLog(ctx.paths, ctx.now, "member " + AddressText(*address) + " " + tag + " removed");
  ctx.out << "Removed " << AddressText(*address) << " (" << tag
          << "); its players leave the standings.\n";
  if (!PublishStandings(ctx, *hub)) return kExitLeagueFailed;
  return kExitOk;
}

int SeasonNew(Context& ctx) {
  std::optional<Hub> hub = LoadHub(ctx);
  if (!hub) return kExitLeagueFailed;
  StartSeason(hub->state);
  AppendLog(ctx.paths, ctx.now, "season " + std::to_string(hub->state.Season) + " started");
  ctx.out << "Season " << hub->state.Season
          << " started; packets of earlier seasons will be set aside.\n";
  // The first standings of the new season are also the notice to the boards, which change over
  // when they install them.
  if (!PublishStandings(ctx, *hub)) return kExitLeagueFailed;
  return kExitOk;
}

}  // namespace

std::string LeagueUsage() {
  return "Usage: kerblo-league [--dir DIR] COMMAND\n"
         "Runs a board's or a hub's side of a Kerblo League over the binkd mailer.\n"
         "\n"
         "  send [--full]          a board: queue the players changed since the last packet\n"
         "                         (--full: every player) for the hub\n"
         "  toss [--session ADDR] [--protected 0|1] [FILE]...\n"
         "                         take league files from the inbound (or those named):\n"
         "                         the hub merges packets and sends standings, a board\n"
         "                         installs standings and answers resend requests\n"
         "  standings [--json]     the standings this system holds\n"
         "  status                 packets, standings, members and gaps\n"
         "  member add ADDRESS TAG \"Board name\"\n"
         "                         the hub: add a board and print its league key\n"
         "  member remove ADDRESS  the hub: remove a board and its players\n"
         "  season new             the hub: start a new season\n"
         "\n"
         "  --dir DIR              the game directory (default .), which holds\n"
         "                         kerblo-league.conf\n"
         "  --help                 this text\n";
}

// The stages run from cheap to costly: words, command name, settings, folders, lock, and then the
// command. Each early return comes before the stages it would make pointless, so a usage mistake
// takes no lock.
int RunLeague(const std::vector<std::string>& args, std::int64_t now, std::ostream& out,
              std::ostream& err) {
  std::string dir = ".";
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Taken out wherever it stands, before or after the command, so the commands see only their
    // own words. When it is given more than once, the last one counts.
    if (args[i] == "--dir") {
      if (i + 1 == args.size()) return Fail(err, "--dir wants a directory", kExitLeagueUsage);
      dir = args[++i];
    } else if (args[i].starts_with("--dir=")) {
      // 6 is the length of "--dir=".
      dir = args[i].substr(6);
    } else if (args[i] == "--help" || args[i] == "-h") {
      out << LeagueUsage();
      return kExitOk;
    } else {
      words.push_back(args[i]);
    }
  }
  if (words.empty()) {
    err << LeagueUsage();
    return kExitLeagueUsage;
  }
  const std::string command = words.front();
  words.erase(words.begin());
  // The name is tested before the settings are read, so a mistyped command is reported as such
  // even in a directory without a settings file.
  static const std::vector<std::string> kCommands = {"send",   "toss",   "standings",
                                                     "status", "member", "season"};
  if (std::find(kCommands.begin(), kCommands.end(), command) == kCommands.end()) {
    return Fail(err, "unknown command \"" + command + "\" (--help lists them)", kExitLeagueUsage);
  }
  const std::string config_path = dir + "/" + std::string(kConfigFileName);
  const std::optional<std::string> config_text = ReadWholeFile(config_path);
  if (!config_text) return Fail(err, "cannot read " + config_path, kExitLeagueSettings);
  ConfigResult config = ParseLeagueConfig(*config_text, dir);
  // The parser gives either a configuration or an error text, which is put after the file's name.
  if (!config.Config) return Fail(err, config_path + ", " + config.Error, kExitLeagueSettings);
  Context ctx{std::move(*config.Config), LeaguePaths{dir}, now, out, err};
  const bool hub = ctx.config.Role == LeagueRole::kHub;

  // Before the lock and before any command, since the commands write into these folders without
  // making them.
  if (!MakeLeagueFolders(ctx.paths)) return Fail(err, "cannot make " + ctx.paths.Folder());
  // One command at a time in a game directory: binkd may start two tosses at once.
  LockedFile lock;
  // The lock object lives until this function returns, so the whole command runs under it, the
  // reading ones too. A report is therefore not made from files that a toss is halfway through
  // changing.
  if (const int error = lock.Lock(ctx.paths.Lock()); error != 0) {
    return Fail(err,
                "cannot lock " + ctx.paths.Lock() + " (DOS error " + std::to_string(error) + ")");
  }

  if (command == "send") {
    if (hub)
      return Fail(err, "send is a board's command; this system is the hub", kExitLeagueUsage);
    // After this test one word can only be --full, which is why the count alone is passed on.
    if (words.size() > 1 || (words.size() == 1 && words[0] != "--full")) {
      return Fail(err, "send takes only --full", kExitLeagueUsage);
    }
    return BoardSend(ctx, words.size() == 1);
  }
  if (command == "toss") {
    Session session;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < words.size(); ++i) {
      // When the value is missing, the test on i fails and the word falls through to the branch
      // for unknown options, which ends in a usage error.
      if (words[i] == "--session" && i + 1 < words.size()) {
        // An address that does not parse has to stop the toss: left unset, it would look like a
        // toss without a session, and the check of the sender would be skipped.
        session.Address = ParseFtnAddress(words[++i]);
        if (!session.Address)
          return Fail(err, "--session wants the remote address", kExitLeagueUsage);
      } else if (words[i] == "--protected" && i + 1 < words.size()) {
        const std::string& value = words[++i];
        if (value != "0" && value != "1")
          return Fail(err, "--protected is 0 or 1", kExitLeagueUsage);
        // Set for 0 as well as for 1. Not given at all is a third case, in which SourceFault looks
        // at the folder instead.
        session.Protected = value == "1";
      } else if (words[i].starts_with("--")) {
        return Fail(err, "toss takes --session ADDR, --protected 0|1 and files", kExitLeagueUsage);
      } else {
        files.push_back(words[i]);
      }
    }
    // With no files named, the list is empty and either toss scans the inbound itself.
    return hub ? HubToss(ctx, session, files) : BoardToss(ctx, session, files);
  }
  if (command == "standings") {
    if (words.size() > 1 || (words.size() == 1 && words[0] != "--json")) {
      return Fail(err, "standings takes only --json", kExitLeagueUsage);
    }
    return ShowStandings(ctx, words.size() == 1);
  }
  if (command == "status") return ShowStatus(ctx);
  // Only member and season are left at this point, and both change files that the hub alone keeps.
  if (!hub)
    return Fail(err, command + " is the hub's command; this system is a board", kExitLeagueUsage);
  if (command == "member" && !words.empty() && words[0] == "add") {
    // The word "add" is cut off, so that the address is words[0] for MemberAdd.
    return MemberAdd(ctx, std::vector<std::string>(words.begin() + 1, words.end()));
  }
  if (command == "member" && !words.empty() && words[0] == "remove") {
    return MemberRemove(ctx, std::vector<std::string>(words.begin() + 1, words.end()));
  }
  if (command == "season" && words.size() == 1 && words[0] == "new") return SeasonNew(ctx);
  // Reached by incomplete or unknown forms, such as "member" alone or "season" followed by any
  // word but "new".
  return Fail(err, "the commands are member add, member remove and season new", kExitLeagueUsage);
}

}  // namespace kerblo::league
