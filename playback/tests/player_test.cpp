// The engine contract: states go through the engine's own queue.

#include "playback/player.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ferlio {
namespace {

// The smallest engine: it maps a control state through a table as engines do (0 posts nothing).
class TTestPlayer : public TPlayer {
public:
    using TPlayer::TPlayer;
    void ControlEvent(int controlState)
    {
        static const int map[] = {0, 5, 6, 7};
        PostState(map[controlState]);
    }
    void SetBalance(int) override {}
    void SetVolume(int) override {}
    void SetMute(bool) override {}
    int GetPosition() override { return 0; }
    void SetPosition(int) override {}
    void SetUrl(const std::string &location) override { Url = location; }
    int GetBitRate() override { return 0; }
    int GetBufferingProgress() override { return 0; }
    int GetClipHeight() override { return 0; }
    int GetClipWidth() override { return 0; }
    bool GetFullScreen() override { return false; }
    void SetFullScreen(bool) override {}
    bool CanPause() override { return false; }
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void Next() override {}
    void Previous() override {}
    bool IsAvailable() override { return true; }
    bool HasVideo() override { return false; }
};

TEST(Player, StartsHiddenFillingItsPanelWithTheDefaults)
{
    QWidget panel;
    panel.resize(400, 300);
    TTestPlayer player(&panel);
    EXPECT_TRUE(player.isHidden());
    EXPECT_EQ(player.parentWidget(), &panel);
    EXPECT_EQ(player.geometry(), panel.rect());
    EXPECT_EQ(player.PlayState, 0);
    EXPECT_EQ(player.Volume, 100);
    EXPECT_FALSE(player.Mute);
    EXPECT_FALSE(player.VideoVisible);
    panel.resize(200, 100);
    QCoreApplication::processEvents();
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(player.geometry(), panel.rect());
}

TEST(Player, StatesArriveLaterAndInOrderAndZeroPostsNothing)
{
    TTestPlayer player(nullptr);
    std::vector<int> seen;
    player.OnStateChange = [&](TPlayer *sender, int state) {
        EXPECT_EQ(sender, &player);
        seen.push_back(state);
    };
    player.ControlEvent(3);
    player.ControlEvent(0);
    player.ControlEvent(2);
    player.ControlEvent(1);
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<int> {7, 6, 5}));
    EXPECT_EQ(player.PlayState, 5);
}

TEST(Player, AStateWithoutCallbackIsLostAndKeepsPlayState)
{
    TTestPlayer player(nullptr);
    player.OnStateChange = [](TPlayer *, int) {};
    player.PostState(7);
    QCoreApplication::processEvents();
    player.OnStateChange = nullptr;
    player.PostState(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(player.PlayState, 7);
}

TEST(Player, AnEngineFreedFromItsCallbackDropsItsPendingStates)
{
    auto *player = new TTestPlayer(nullptr);
    int calls = 0;
    // The owner's rule: clear the callback, then free the engine.
    player->OnStateChange = [&](TPlayer *sender, int) {
        ++calls;
        sender->OnStateChange = nullptr;
        sender->deleteLater();
    };
    player->PostState(3);
    player->PostState(4);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(Player, RefreshLayoutDoesNothingInTheBase)
{
    QWidget panel;
    TTestPlayer player(&panel);
    QRect before = player.geometry();
    player.RefreshLayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(player.geometry(), before);
}

} // namespace
} // namespace ferlio
