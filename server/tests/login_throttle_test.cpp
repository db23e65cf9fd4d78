#include "login_throttle.h"

#include "gtest/gtest.h"

namespace {

using collector::LoginThrottle;

TEST(LoginThrottleTest, ShutsAnAddressOutForLongerAfterEachFailure) {
  LoginThrottle throttle;
  int64_t now = 1000000;
  for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
    throttle.Failed("a", now);
    EXPECT_EQ(throttle.LockedForMs("a", now), 0) << i;
  }
  const int64_t expected[] = {5000, 10000, 20000, 40000};
  for (const int64_t lock : expected) {
    throttle.Failed("a", now);
    EXPECT_EQ(throttle.LockedForMs("a", now), lock);
    now += lock;  // tried again once let in
  }
  EXPECT_EQ(throttle.LockedForMs("b", now), 0);  // other addresses are not touched
  for (int i = 0; i < 20; ++i) throttle.Failed("a", now);
  EXPECT_EQ(throttle.LockedForMs("a", now), LoginThrottle::kMaxLockMs);
}

TEST(LoginThrottleTest, ASuccessOrAQuietHourForgivesThePast) {
  LoginThrottle throttle;
  for (int i = 0; i < 5; ++i) throttle.Failed("a", 0);
  throttle.Succeeded("a");
  EXPECT_EQ(throttle.LockedForMs("a", 0), 0);
  for (int i = 0; i < 5; ++i) throttle.Failed("b", 0);
  const int64_t later = LoginThrottle::kForgetMs + 1;
  throttle.Failed("b", later);  // counts as the first failure again
  EXPECT_EQ(throttle.LockedForMs("b", later), 0);
}

}  // namespace
