// Nodes, per-address limits and address ranges.
#include "server/caller_limits.h"

#include <string>

#include "terminal/number_reader.h"

namespace kerblo {

// Keeps count of who may come in and of what each connection holds. ParseAddressRange makes the
// ranges that Contains tests a byte at a time: a prefix of 10 bits compares the first byte under
// 0xff and the second under 0xc0. AddressLimits counts open and recent connections by address,
// NodePool hands out node numbers, and an AdmissionLease ties one of each to a connection: Admit
// comes first, HoldSlot then notes its slot, and the lease's end calls Give and Release. Nothing
// here locks, so the calls have to come from one thread.
bool AddressRange::Contains(const PeerAddress& peer) const {
  if (peer.ipv6 != base.ipv6) return false;
  int bits = prefix_bits;
  for (std::size_t i = 0; bits > 0; ++i, bits -= 8) {
    const int take = bits >= 8 ? 8 : bits;
    const auto mask = static_cast<std::uint8_t>(0xff << (8 - take));
    if ((peer.bytes[i] & mask) != (base.bytes[i] & mask)) return false;
  }
  return true;
}

std::optional<AddressRange> ParseAddressRange(std::string_view text) {
  const std::size_t slash = text.find('/');
  // With no slash, substr(0, npos) is the whole text.
  const std::optional<PeerAddress> base = ParseIpAddress(std::string(text.substr(0, slash)));
  if (!base) return std::nullopt;
  const int most = base->ipv6 ? 128 : 32;
  int bits = most;
  if (slash != std::string_view::npos) {
    NumberRules rules;
    rules.min = 0;
    rules.max = most;
    const std::optional<std::int64_t> read = ReadNumber(text.substr(slash + 1), rules);
    if (!read) return std::nullopt;
    bits = static_cast<int>(*read);
  }
  return AddressRange{*base, bits};
}

std::vector<AddressRange> LoopbackRanges() {
  return {*ParseAddressRange("127.0.0.0/8"), *ParseAddressRange("::1/128")};
}

int NodePool::Take() {
  for (int node = 1; node <= count_; ++node) {
    if (!taken_[static_cast<std::size_t>(node - 1)]) {
      taken_[static_cast<std::size_t>(node - 1)] = true;
      return node;
    }
  }
  return 0;
}

void NodePool::Give(int node) {
  if (node >= 1 && static_cast<std::size_t>(node) <= taken_.size()) {
    taken_[static_cast<std::size_t>(node - 1)] = false;
  }
  // Nodes above a smaller count go once nobody holds them.
  while (taken_.size() > static_cast<std::size_t>(count_) && !taken_.back()) taken_.pop_back();
}

void NodePool::Resize(int count) {
  count_ = count;
  if (taken_.size() < static_cast<std::size_t>(count))
    taken_.resize(static_cast<std::size_t>(count));
  // Give(0) frees no node; it is called for its trimming. Going from 8 nodes to 4 with only node 7
  // taken cuts taken_ to 7 entries, and to 4 when node 7 comes back.
  Give(0);
}

int NodePool::InUse() const {
  int used = 0;
  for (const bool t : taken_) used += t ? 1 : 0;
  return used;
}

AddressLimits::Verdict AddressLimits::Admit(const PeerAddress& peer, std::int64_t now_ms,
                                            int max_open, int max_per_second) {
  Forget(now_ms);
  Entry& entry = entries_[Key{peer.ipv6, peer.bytes}];
  while (!entry.recent.empty() && now_ms - entry.recent.front() >= 1000) entry.recent.pop_front();
  const bool too_fast = entry.recent.size() >= static_cast<std::size_t>(max_per_second);
  // A flood keeps its count at the limit, so what it holds stays bounded.
  if (!too_fast) entry.recent.push_back(now_ms);
  if (too_fast) return Verdict::kTooFast;
  // This arrival is already in recent, so one refused here for too many open still counts toward
  // the address's rate.
  if (entry.open >= max_open) return Verdict::kTooMany;
  ++entry.open;
  return Verdict::kAccept;
}

void AddressLimits::Release(const PeerAddress& peer) {
  const auto found = entries_.find(Key{peer.ipv6, peer.bytes});
  // The entry stays, even with 0 open, until a sweep by Forget finds its recent times gone too.
  if (found != entries_.end() && found->second.open > 0) --found->second.open;
}

void AddressLimits::Forget(std::int64_t now_ms) {
  // Once a second, addresses with nothing open and nothing recent are dropped.
  if (now_ms - last_sweep_ms_ < 1000) return;
  last_sweep_ms_ = now_ms;
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& entry = it->second;
    while (!entry.recent.empty() && now_ms - entry.recent.front() >= 1000) entry.recent.pop_front();
    it = entry.open == 0 && entry.recent.empty() ? entries_.erase(it) : std::next(it);
  }
}

AdmissionLease::AdmissionLease(NodePool& nodes, AddressLimits& limits)
    : nodes_(&nodes), limits_(&limits), node_(nodes.Take()) {}

AdmissionLease::AdmissionLease(AdmissionLease&& other) noexcept
    : nodes_(other.nodes_), limits_(other.limits_), node_(other.node_), slot_(other.slot_) {
  // Emptying other keeps its destructor from giving back the node and slot that this lease now
  // holds.
  other.node_ = 0;
  other.slot_.reset();
}

AdmissionLease& AdmissionLease::operator=(AdmissionLease&& other) noexcept {
  if (this != &other) {
    // What this lease held goes back first, or overwriting node_ and slot_ would lose it for good.
    GiveBack();
    nodes_ = other.nodes_;
    limits_ = other.limits_;
    node_ = other.node_;
    slot_ = other.slot_;
    other.node_ = 0;
    other.slot_.reset();
  }
  return *this;
}

void AdmissionLease::GiveBack() {
  if (node_ != 0 && nodes_ != nullptr) nodes_->Give(node_);
  if (slot_ && limits_ != nullptr) limits_->Release(*slot_);
  node_ = 0;
  slot_.reset();
}

}  // namespace kerblo
