#include "render/frame_timer.h"

#include <gtest/gtest.h>

#include "platform/wince/test_hooks.h"

namespace {
struct FakeCounter : ::testing::Test {
  void Use(int64_t frequency) {
    wince_test::SetPerformanceCounter([this] { return ticks; }, frequency);
  }
  ~FakeCounter() override { wince_test::SetPerformanceCounter(nullptr, 0); }
  int64_t ticks = 0;
};
}  // namespace

TEST_F(FakeCounter, TicksPerUnitFromTheCounterFrequency) {
  struct Case {
    int64_t frequency;
    int64_t ticksPer10us;
  };
  // A counter slower than 100 kHz gets a floor of one tick per unit, so Now()
  // never divides by zero.
  const Case cases[] = {{3686400, 36}, {1000000, 10}, {32768, 1}, {0, 1}};
  for (const Case& c : cases) {
    Use(c.frequency);
    FrameTimer timer;
    EXPECT_EQ(timer.ticksPer10us, c.ticksPer10us) << c.frequency;
    ticks = 7200;
    EXPECT_EQ(timer.Now(), 7200 / c.ticksPer10us) << c.frequency;
  }
}

TEST_F(FakeCounter, RateIsComputedOnlyOnceASecondHasPassed) {
  Use(1000000);
  FrameTimer timer;
  timer.lastUpdate = 500000;
  timer.frameCount = 29;
  timer.CountFrame(500000 + 99000);  // 0.99 s: only counted
  EXPECT_EQ(timer.frameCount, 30);
  EXPECT_EQ(timer.fps100, 0);
  timer.CountFrame(500000 + 99500);
  EXPECT_EQ(timer.frameCount, 31);

  timer.frameCount = 29;
  timer.CountFrame(500000 + 120000);  // 30 frames in 1.2 s
  EXPECT_EQ(timer.fps100, 2500);
  EXPECT_EQ(timer.frameCount, 0);
  EXPECT_EQ(timer.lastUpdate, 620000);

  timer.CountFrame(100);  // a reading before lastUpdate only counts the frame
  EXPECT_EQ(timer.frameCount, 1);
  EXPECT_EQ(timer.fps100, 2500);
  EXPECT_EQ(timer.lastUpdate, 620000);
}

TEST_F(FakeCounter, ReportEverySixtyFourthCallWithTheRunningAverage) {
  Use(1000000);
  FrameTimer timer;
  FrameRateReport report;
  int32_t shown = 0;
  FrameRateTrace trace{};

  // While the rate is still 0 nothing moves on the 64th call.
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(ReportFrameRate(timer, report, shown, &trace));
  EXPECT_EQ(report.reports, 0);

  timer.fps100 = 3063;
  for (int i = 0; i < 63; ++i) EXPECT_FALSE(ReportFrameRate(timer, report, shown, &trace));
  EXPECT_TRUE(ReportFrameRate(timer, report, shown, &trace));
  EXPECT_EQ(shown, 3063);

  timer.fps100 = 2937;
  for (int i = 0; i < 63; ++i) ReportFrameRate(timer, report, shown, &trace);
  EXPECT_EQ(shown, 3063);  // between reports the shown figure stays
  EXPECT_TRUE(ReportFrameRate(timer, report, shown, &trace));
  EXPECT_EQ(shown, 2937);
  EXPECT_EQ(trace.rate, 2937);
  EXPECT_EQ(trace.average, 3000);
  EXPECT_EQ(trace.frameMilliseconds, 33);
}
