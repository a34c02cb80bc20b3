#include "crashreport/core/memory_reserve.h"

#include <gtest/gtest.h>

#include <new>

namespace crashtrap {
namespace {

TEST(MemoryReserveTest, OutOfMemoryHandlerGivesTheBlockBackOnceAndRestoresTheOldHandler)
{
    const std::new_handler before = std::get_new_handler();
    ReserveMemory();
    ASSERT_TRUE(IsMemoryReserved());
    const std::new_handler installed = std::get_new_handler();
    ASSERT_NE(installed, nullptr);
    installed(); // what operator new does when an allocation fails
    EXPECT_FALSE(IsMemoryReserved());
    EXPECT_EQ(std::get_new_handler(), before);
    EXPECT_FALSE(ReleaseMemoryReserve());
}

} // namespace
} // namespace crashtrap
