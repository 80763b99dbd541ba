// The server's bookkeeping of who may come in: the nodes, the connections of
// each address and how fast they come, and the ranges of addresses trusted to
// send rlogin callers.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/server_sockets.h"

namespace kerblo {

// An address range in CIDR form ("127.0.0.0/8", "::1/128"; a lone address is a
// range of one).
struct AddressRange {
  PeerAddress base;
  int prefix_bits = 0;
  bool Contains(const PeerAddress& peer) const;
};
std::optional<AddressRange> ParseAddressRange(std::string_view text);
// 127.0.0.0/8 and ::1/128.
std::vector<AddressRange> LoopbackRanges();

// Node numbers 1 to count; each caller takes the lowest free one.
class NodePool {
 public:
  explicit NodePool(int count) { Resize(count); }
  // A node, or 0 when all are taken.
  int Take();
  void Give(int node);
  // A smaller count leaves taken nodes above it taken until given back.
  void Resize(int count);
  int Count() const { return count_; }
  int InUse() const;

 private:
  int count_ = 0;
  std::vector<bool> taken_;  // index node - 1
};

// How many connections each address has open, and how many it opened in the
// last second.
class AddressLimits {
 public:
  enum class Verdict { kAccept, kTooMany, kTooFast };
  // Counts a new connection from peer at now_ms and says whether it may stay:
  // at most max_open open and max_per_second new in the last second. Only an
  // accepted one counts as open.
  Verdict Admit(const PeerAddress& peer, std::int64_t now_ms, int max_open, int max_per_second);
  void Release(const PeerAddress& peer);
  // Addresses known (for the tests of its bound).
  std::size_t Known() const { return entries_.size(); }

 private:
  struct Entry {
    int open = 0;
    std::deque<std::int64_t> recent;  // times of the last second's connections
  };
  using Key = std::pair<bool, std::array<std::uint8_t, 16>>;
  void Forget(std::int64_t now_ms);
  std::map<Key, Entry> entries_;
  std::int64_t last_sweep_ms_ = 0;
};

// What one admitted connection holds: a node and, once counted, a slot of its
// address's in the limits. Both go back together when the lease ends, however
// the connection ends. Moved, not copied; the pool and the limits outlive it.
class AdmissionLease {
 public:
  AdmissionLease() = default;
  // Takes the lowest free node of nodes; Node() is 0 when none was free.
  AdmissionLease(NodePool& nodes, AddressLimits& limits);
  AdmissionLease(AdmissionLease&& other) noexcept;
  AdmissionLease& operator=(AdmissionLease&& other) noexcept;
  AdmissionLease(const AdmissionLease&) = delete;
  AdmissionLease& operator=(const AdmissionLease&) = delete;
  ~AdmissionLease() { GiveBack(); }

  int Node() const { return node_; }
  // The lease holds the slot of peer's that AddressLimits::Admit accepted.
  void HoldSlot(const PeerAddress& peer) { slot_ = peer; }
  bool HoldsSlot() const { return slot_.has_value(); }
  // The node and the slot given back now.
  void GiveBack();

 private:
  NodePool* nodes_ = nullptr;
  AddressLimits* limits_ = nullptr;
  int node_ = 0;
  std::optional<PeerAddress> slot_;
};

}  // namespace kerblo
