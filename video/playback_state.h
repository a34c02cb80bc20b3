#pragma once

// What the playback controller plays, as one value: the source, where its location walk stands and
// the engine that plays it.

#include <string>
#include <vector>

namespace ferlio {

struct TPlaybackState {
    // Above 0 a channel, -1 a music-list entry, 0 a free list of locations.
    int ChannelID = 0;
    // The locations of the source, the one playing or next to play, and the engine code it asks for.
    std::vector<std::string> UrlList;
    int UrlIndex = 0;
    char StreamFormat = '0';
    // The code the current engine was made for; 0 without one.
    char EngineFormat = 0;

    // Entry UrlIndex of UrlList; empty outside the list.
    std::string CurrentLocation() const
    {
        if (UrlIndex < 0 || UrlIndex >= static_cast<int>(UrlList.size()))
            return {};
        return UrlList[UrlIndex];
    }
    // The first non-empty entry of UrlList (0 when there is none).
    int FirstLocation() const
    {
        for (size_t i = 0; i < UrlList.size(); ++i)
            if (!UrlList[i].empty())
                return static_cast<int>(i);
        return 0;
    }
};

} // namespace ferlio
