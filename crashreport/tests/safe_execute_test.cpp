/*
 * Runs a succeeding and a throwing function through SafeExecute and checks the result and what the
 * installed handler receives.
 */
#include "crashreport/core/safe_execute.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace crashtrap {
namespace {

void failingBody()
{
    throw std::runtime_error("broken");
}

void goodBody() {}

TEST(SafeExecute, FailureGoesToTheHandlerNamedAfterTheSection)
{
    std::string text, error;
    SetSafeExecuteHandler([&](const std::string &t, const std::string &e) {
        text = t;
        error = e;
    });
    EXPECT_TRUE(SafeExecute(goodBody, "ECore.Init"));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(SafeExecute(failingBody, "ECore.Init"));
    EXPECT_EQ(text.rfind("ECore.Init (Address: ", 0), 0u);
    // The 16 extra characters are the address between "(Address: " and ")".
    EXPECT_EQ(text.size(), std::string("ECore.Init (Address: )").size() + 16);
    EXPECT_EQ(error, "broken");
    // The handler refers to this test's local strings, so it must not stay installed after they
    // are gone.
    SetSafeExecuteHandler(nullptr);
}

} // namespace
} // namespace crashtrap
