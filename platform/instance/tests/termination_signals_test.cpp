#include "platform/instance/termination_signals.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using platform::TerminationSignals;

TEST(TerminationSignalsTest, EachSignalArrivesLaterAsTheQtSignal)
{
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        TerminationSignals termination;
        QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
        ASSERT_EQ(raise(number), 0);
        EXPECT_EQ(spy.count(), 0);
        ASSERT_TRUE(spy.wait(10000));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), number);
    }
}

TEST(TerminationSignalsTest, TheHandlersBeforeComeBack)
{
    struct sigaction before {};
    sigaction(SIGHUP, nullptr, &before);
    {
        TerminationSignals termination;
        struct sigaction during {};
        sigaction(SIGHUP, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
