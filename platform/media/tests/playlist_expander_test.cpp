#include "platform/media/playlist_expander.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PlaylistExpander, RecognisesPlaylistsByExtension)
{
    const std::pair<const char *, bool> cases[] = {
        {"http://h/a.asx", true},  {"http://h/a.WAX?x=1", true},
        {"/music/b.wvx", true},    {"http://h/r.ram#t", true},
        {"http://h/a.mp3", false}, {"http://h/asx", false},
        {"http://h/a.m3u", false}, {"", false},
    };
    for (const auto &[location, expected] : cases)
        EXPECT_EQ(isExpandablePlaylist(location), expected) << location;
}

TEST(PlaylistExpander, ReadsAsxReferencesInOrderResolvingRelativeOnes)
{
    std::string asx = "\xEF\xBB\xBF<ASX version=\"3.0\">\r\n<Title>Radio</Title>\r\n"
                      "<Entry><Ref href=\"mms://h/live?a=1&amp;b=2\"/></Entry>\r\n"
                      "<entry><REF HREF='low.wma' /></entry>\r\n"
                      "<EntryRef href=\"/more.asx\"/>\r\n<Entry><Ref/></Entry></ASX>";
    std::vector<std::string> expected = {"mms://h/live?a=1&b=2", "http://h/dir/low.wma", "http://h/more.asx"};
    EXPECT_EQ(expandPlaylist(asx, "http://h/dir/list.asx"), expected);
}

TEST(PlaylistExpander, ReadsRamLinesSkippingCommentsAndBlanks)
{
    std::string ram = "# RealAudio\r\nrtsp://h/live.rm\r\n\r\n  http://h/b.ra  \r\n--stop--\r\npart2.rm";
    std::vector<std::string> expected = {"rtsp://h/live.rm", "http://h/b.ra", "http://h/x/part2.rm"};
    EXPECT_EQ(expandPlaylist(ram, "http://h/x/list.ram"), expected);
}

TEST(PlaylistExpander, EmptyOrBrokenTextListsNothing)
{
    EXPECT_TRUE(expandPlaylist("", "http://h/a.ram").empty());
    EXPECT_TRUE(expandPlaylist("<asx><entry><ref href=\"", "http://h/a.asx").empty());
    EXPECT_TRUE(expandPlaylist("# only a comment\r\n", "/a.ram").empty());
}

} // namespace
} // namespace platform
