/*
 * Checks the clock on the machine's own counter and on a null host whose frequency and counter are
 * set by hand. InitClock follows each change of frequency, before the time is read.
 */
#include "host/System.null.h"
#include "platform/Clock.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

TEST(Clock, NeverDecreasesOnTheRealCounter)
{
    InitClock();
    double previous = GetClockTime();
    for (int i = 0; i < 10000; ++i)
    {
        const double now = GetClockTime();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(Clock, ConvertsCountsBySeconds)
{
    CScopedNullHost host;
    host.system.frequency = 1000;
    InitClock();
    // Set after InitClock: 2500 counts at 1000 a second are 2.5 seconds.
    host.system.counter = 2500;
    EXPECT_DOUBLE_EQ(GetClockTime(), 2.5);
    // The counter reads unsigned: the high bit is a large value, not negative.
    host.system.frequency = 1;
    InitClock();
    host.system.counter = static_cast<i64>(0x8000000000000000ull);
    EXPECT_DOUBLE_EQ(GetClockTime(), 9223372036854775808.0);
}

TEST(Clock, NoCounterRaisesTheClockError)
{
    CScopedNullHost host;
    host.system.counterAvailable = false;
    try
    {
        InitClock();
        FAIL() << "no exception";
    }
    catch (const Halcyte::CException& e)
    {
        EXPECT_STREQ(e.what(), "Win32 clock initialization failed.");
    }
}
