#include "platform/system/locale.h"

#include <gtest/gtest.h>

TEST(Locale, LanguageIds)
{
    struct Case {
        const char *locale;
        int id;
    } cases[] = {
        {"zh_CN.UTF-8", 2052}, {"zh_TW.UTF-8", 1028}, {"zh_HK", 3076}, {"zh_SG.GBK", 4100},
        {"zh_MO", 5124},       {"de_DE.UTF-8", 1033}, {"C", 1033},     {"", 1033},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::languageIdForLocale(c.locale), c.id) << c.locale;
}
