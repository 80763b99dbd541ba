// Nodes, the limits of one address, and the ranges trusted with rlogin.
#include "server/caller_limits.h"

#include <gtest/gtest.h>

namespace kerblo {
namespace {

// The result of parsing is dereferenced without a check, so text has to be a valid address.
PeerAddress Address(const char* text) { return *ParseIpAddress(text); }

TEST(NodePool, LowestFreeNodeFirst) {
  NodePool pool(3);
  EXPECT_EQ(pool.Take(), 1);
  EXPECT_EQ(pool.Take(), 2);
  EXPECT_EQ(pool.Take(), 3);
  // 0 means that no node is free; nodes are numbered from 1.
  EXPECT_EQ(pool.Take(), 0);
  pool.Give(2);
  EXPECT_EQ(pool.Take(), 2);
  pool.Give(1);
  pool.Resize(1);  // node 2 and 3 stay taken until given back
  // Node 1 was given back and is within the new size. After it nothing more is handed out,
  // although 2 and 3 are still in use.
  EXPECT_EQ(pool.Take(), 1);
  EXPECT_EQ(pool.Take(), 0);
  pool.Give(3);
  pool.Give(2);
  EXPECT_EQ(pool.InUse(), 1);
  pool.Give(1);
  EXPECT_EQ(pool.Take(), 1);
}

TEST(AddressLimits, OpenConnectionsAndTheRateOfEachAddress) {
  AddressLimits limits;
  const PeerAddress a = Address("192.0.2.1");
  const PeerAddress b = Address("2001:db8::1");
  std::int64_t now = 10000;
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(limits.Admit(a, now, 4, 10), AddressLimits::Verdict::kAccept);
  EXPECT_EQ(limits.Admit(a, now, 4, 10), AddressLimits::Verdict::kTooMany);
  EXPECT_EQ(limits.Admit(b, now, 4, 10), AddressLimits::Verdict::kAccept);  // another address
  limits.Release(a);
  EXPECT_EQ(limits.Admit(a, now, 4, 10), AddressLimits::Verdict::kAccept);
  // Ten new connections within a second at most, whether they stayed or not.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(limits.Admit(a, now, 4, 10), AddressLimits::Verdict::kTooMany);
  // Ten attempts of this address were made at 10000, five accepted and five refused, and the
  // refused ones count too. The limit of 100 open connections leaves only the rate to refuse this
  // one; at 11000 the ten are a full second old and no longer count.
  EXPECT_EQ(limits.Admit(a, now + 999, 100, 10), AddressLimits::Verdict::kTooFast);
  EXPECT_EQ(limits.Admit(a, now + 1000, 100, 10), AddressLimits::Verdict::kAccept);
}

TEST(AddressLimits, AFloodFromManyAddressesIsForgottenOnceIdle) {
  AddressLimits limits;
  PeerAddress peer = Address("198.51.100.0");
  for (int i = 0; i < 200; ++i) {
    peer.bytes[3] = static_cast<std::uint8_t>(i);
    (void)limits.Admit(peer, 5000, 4, 10);
    limits.Release(peer);
  }
  EXPECT_EQ(limits.Known(), 200u);
  (void)limits.Admit(Address("203.0.113.9"), 7000, 4, 10);
  // Admitting one more address two seconds later drops the 200 idle ones, so only the new one is
  // known.
  EXPECT_EQ(limits.Known(), 1u);
}

TEST(AddressRange, CidrRangesOfBothFamilies) {
  const auto ten = *ParseAddressRange("10.0.0.0/8");
  EXPECT_TRUE(ten.Contains(Address("10.255.1.2")));
  EXPECT_FALSE(ten.Contains(Address("11.0.0.1")));
  EXPECT_FALSE(ten.Contains(Address("::ffff:1:2")));
  // 27 bits leave 5 free, which is 32 addresses from .64 to .95, so the border falls inside a
  // byte.
  const auto odd = *ParseAddressRange("192.0.2.64/27");
  EXPECT_TRUE(odd.Contains(Address("192.0.2.95")));
  EXPECT_FALSE(odd.Contains(Address("192.0.2.96")));
  // Without a prefix length the range is that single address.
  const auto host = *ParseAddressRange("2001:db8::5");
  EXPECT_TRUE(host.Contains(Address("2001:db8::5")));
  EXPECT_FALSE(host.Contains(Address("2001:db8::6")));
  EXPECT_TRUE(ParseAddressRange("0.0.0.0/0")->Contains(Address("8.8.8.8")));
  // A prefix may be at most 32 for IPv4 and 128 for IPv6, and neither a missing length nor
  // trailing text is accepted.
  for (const char* bad : {"10.0.0.0/", "10.0.0.0/33", "::/129", "ten/8", "10.0.0.0/8x", ""}) {
    EXPECT_FALSE(ParseAddressRange(bad).has_value()) << bad;
  }
  bool loopback = false;
  for (const auto& range : LoopbackRanges()) loopback = loopback || range.Contains(Address("::1"));
  EXPECT_TRUE(loopback);
}

}  // namespace
}  // namespace kerblo

namespace kerblo {
namespace {

TEST(AdmissionLease, GivesBackTheNodeAndTheSlotTogetherWhereverItEnds) {
  NodePool nodes(2);
  AddressLimits limits;
  const PeerAddress peer = *ParseIpAddress("192.0.2.7");
  ASSERT_EQ(limits.Admit(peer, 0, 1, 10), AddressLimits::Verdict::kAccept);
  {
    AdmissionLease lease(nodes, limits);
    lease.HoldSlot(peer);
    EXPECT_EQ(lease.Node(), 1);
    // Moved into what keeps it (a visit), it still holds both.
    AdmissionLease kept = std::move(lease);
    EXPECT_EQ(lease.Node(), 0);  // NOLINT(bugprone-use-after-move): the moved-from lease is empty
    EXPECT_EQ(kept.Node(), 1);
    EXPECT_EQ(nodes.InUse(), 1);
    EXPECT_EQ(limits.Admit(peer, 0, 1, 10), AddressLimits::Verdict::kTooMany);
  }
  // Ended: the node is free and the address may come again.
  EXPECT_EQ(nodes.InUse(), 0);
  EXPECT_EQ(limits.Admit(peer, 0, 1, 10), AddressLimits::Verdict::kAccept);
  limits.Release(peer);

  // A lease counted later (a proxy's caller, once named) gives back only what it holds.
  const PeerAddress proxy = *ParseIpAddress("127.0.0.1");
  AdmissionLease forwarded(nodes, limits);
  EXPECT_FALSE(forwarded.HoldsSlot());
  ASSERT_EQ(limits.Admit(peer, 0, 1, 10), AddressLimits::Verdict::kAccept);
  forwarded.HoldSlot(peer);
  forwarded.GiveBack();
  forwarded.GiveBack();  // once only
  EXPECT_EQ(nodes.InUse(), 0);
  EXPECT_EQ(limits.Admit(peer, 0, 1, 10), AddressLimits::Verdict::kAccept);
  EXPECT_EQ(limits.Admit(proxy, 0, 1, 10), AddressLimits::Verdict::kAccept);

  // No node free: the lease has none, and gives back its slot all the same.
  AdmissionLease first(nodes, limits);
  AdmissionLease second(nodes, limits);
  AdmissionLease none(nodes, limits);
  EXPECT_EQ(none.Node(), 0);
  none.HoldSlot(proxy);
  none = AdmissionLease();
  EXPECT_EQ(limits.Admit(proxy, 0, 1, 10), AddressLimits::Verdict::kAccept);
  EXPECT_EQ(nodes.InUse(), 2);
}

}  // namespace
}  // namespace kerblo
