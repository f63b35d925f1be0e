#include "serve/login_limiter.hpp"

#include <gtest/gtest.h>

namespace hk::serve {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Clocked {
  LoginLimiter::Clock::time_point now{seconds(1000)};
  LoginLimiter limiter;
  explicit Clocked(LimiterSettings s = {}) : limiter(s, [this] { return now; }) {}
};

TEST(LoginLimiterTest, EachFailureOnANameDoublesItsWaitUpToTheBound) {
  Clocked c;
  EXPECT_EQ(c.limiter.WaitFor("Alice"), milliseconds(0));
  const int expected[] = {1000, 2000, 4000, 8000, 16000, 16000, 16000};
  for (const int wait : expected) {
    // Each from another address: the name is slowed whoever fails on it.
    c.limiter.Failed("Alice", "10.0.0." + std::to_string(wait % 255));
    EXPECT_EQ(c.limiter.WaitFor("alice"), milliseconds(wait));
  }
  // The wait runs down with the clock; other names are not slowed.
  c.now += milliseconds(6500);
  EXPECT_EQ(c.limiter.WaitFor("ALICE"), milliseconds(9500));
  EXPECT_EQ(c.limiter.WaitFor("Bob"), milliseconds(0));
  c.now += milliseconds(9500);
  EXPECT_EQ(c.limiter.WaitFor("Alice"), milliseconds(0));
}

TEST(LoginLimiterTest, ASuccessOrALongQuietStartsTheCountAgain) {
  Clocked c;
  for (int i = 0; i < 4; ++i) c.limiter.Failed("Alice", "a");
  c.limiter.Succeeded("ALICE");
  EXPECT_EQ(c.limiter.WaitFor("Alice"), milliseconds(0));
  c.limiter.Failed("Alice", "a");
  EXPECT_EQ(c.limiter.WaitFor("Alice"), milliseconds(1000));

  for (int i = 0; i < 4; ++i) c.limiter.Failed("Bob", "a");
  c.now += seconds(901);
  c.limiter.Failed("Bob", "a");
  EXPECT_EQ(c.limiter.WaitFor("Bob"), milliseconds(1000));
}

TEST(LoginLimiterTest, AnAddressIsBoundedInFailuresAndNewAccountsWithinItsWindow) {
  LimiterSettings s;
  s.addressFailures = 3;
  s.addressNewAccounts = 2;
  Clocked c(s);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(c.limiter.LoginAllowed("10.0.0.1")) << i;
    c.limiter.Failed("name" + std::to_string(i), "10.0.0.1");
    c.now += seconds(60);
  }
  EXPECT_FALSE(c.limiter.LoginAllowed("10.0.0.1"));
  EXPECT_TRUE(c.limiter.LoginAllowed("10.0.0.2"));
  // The first failure leaves the window 900 s after it was made.
  c.now += seconds(900 - 180 - 1);
  EXPECT_FALSE(c.limiter.LoginAllowed("10.0.0.1"));
  c.now += seconds(1);
  EXPECT_TRUE(c.limiter.LoginAllowed("10.0.0.1"));

  c.limiter.Created("10.0.0.1");
  EXPECT_TRUE(c.limiter.NewAccountAllowed("10.0.0.1"));
  c.limiter.Created("10.0.0.1");
  EXPECT_FALSE(c.limiter.NewAccountAllowed("10.0.0.1"));
  EXPECT_TRUE(c.limiter.NewAccountAllowed("10.0.0.2"));
  EXPECT_TRUE(c.limiter.LoginAllowed("10.0.0.1"));
}

// Names and addresses are remembered only up to the bound; what no longer slows anyone
// goes first, so a flood of old failures does not push out a name being slowed now.
TEST(LoginLimiterTest, WhatItRemembersIsBounded) {
  LimiterSettings s;
  s.maxTracked = 50;
  Clocked c(s);
  for (int i = 0; i < 500; ++i)
    c.limiter.Failed("n" + std::to_string(i), "10.1.0." + std::to_string(i));
  EXPECT_LE(c.limiter.Remembered(), 100u);
  c.now += seconds(1000);
  c.limiter.Failed("Target", "10.0.0.1");
  for (int i = 0; i < 40; ++i)
    c.limiter.Failed("m" + std::to_string(i), "10.2.0." + std::to_string(i));
  EXPECT_LE(c.limiter.Remembered(), 100u);
  EXPECT_EQ(c.limiter.WaitFor("Target"), milliseconds(1000));
}

}  // namespace
}  // namespace hk::serve
