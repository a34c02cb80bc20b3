#include "mainwindow/fonts_warm_up.h"

#include <QFontDatabase>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

using ferlio::FontsWarmUp;

// A start that ends before its application exists (a refused start, a failed display) must not hang
// on the worker that waits for it.
TEST(FontsWarmUpTest, EndsWithoutTheApplication)
{
    FontsWarmUp fonts;
    fonts.finish();
    fonts.finish();
}

TEST(FontsWarmUpTest, FillsTheFontDatabaseOnceTheApplicationExists)
{
    {
        FontsWarmUp fonts;
        fonts.applicationBuilt();
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

} // namespace
