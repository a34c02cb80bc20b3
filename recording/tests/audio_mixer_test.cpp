#include "recording/audio_mixer.h"
#include "recording/recorder_devices.h"

#include "platform/audio/pulse_audio_system.h"
#include "recording/tests/sound_test_support.h"

#include <gtest/gtest.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

const std::vector<platform::AudioPort> kTwoPorts = {{"analog-input-mic", "Microphone"},
                                                    {"analog-input-linein", "Line In"}};

TEST(AudioMixer, NoSourcesGiveNoMixer)
{
    FakeAudioSystem audio;
    TAudioMixer mixer(audio);
    EXPECT_EQ(mixer.MixerCount(), 0);
    EXPECT_EQ(mixer.MixerId(), -1);
    EXPECT_TRUE(mixer.Destinations().empty());
    mixer.SetMixerId(0);
    EXPECT_EQ(mixer.MixerId(), -1);
    TMixerValues values;
    EXPECT_FALSE(mixer.GetControlValue(0, -1, values));
    EXPECT_FALSE(mixer.SetControlValue(0, -1, 1, 100, 100));
    EXPECT_TRUE(audio.calls.empty());
}

TEST(AudioMixer, ModelOfEachKindOfSource)
{
    struct Case {
        platform::AudioSourceInfo source;
        std::vector<std::string> names;
        std::vector<std::uint32_t> types;
        bool mux;
    };
    const Case cases[] = {
        {monitorSource("out.monitor", "Monitor of Out"),
         {"Stereo Mix"},
         {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
         false},
        {portSource("card.in", "Card", kTwoPorts),
         {"Microphone", "Line In"},
         {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERLINE_COMPONENTTYPE_SRC_LINE},
         true},
        {portSource("usb.in", "USB", {}), {"USB"}, {MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.name);
        const TMixerDestination destination = BuildMixerDestination(c.source);
        EXPECT_EQ(destination.Data.ComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
        EXPECT_EQ(destination.Data.Name, c.source.description);
        ASSERT_EQ(destination.Connections.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(destination.Connections[i].Data.Name, c.names[i]);
            EXPECT_EQ(destination.Connections[i].Data.ComponentType, c.types[i]);
            ASSERT_EQ(destination.Connections[i].Controls.size(), 1u);
            EXPECT_EQ(destination.Connections[i].Controls[0].ControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
        }
        bool hasMux = false;
        for (const TMixerControl &control : destination.Controls) {
            // A mute control would let the selection flag silence the recording.
            EXPECT_NE(control.ControlType, MIXERCONTROL_CONTROLTYPE_MUTE);
            hasMux = hasMux || control.ControlType == MIXERCONTROL_CONTROLTYPE_MUX;
        }
        EXPECT_EQ(hasMux, c.mux);
    }
}

TEST(AudioMixer, VolumeAndSelectionOfASourceWithoutMute)
{
    FakeAudioSystem audio;
    audio.list = {monitorSource("out.monitor", "Monitor of Out"), portSource("card.in", "Card", kTwoPorts)};
    TAudioMixer mixer(audio);
    EXPECT_EQ(mixer.MixerCount(), 2);
    EXPECT_EQ(mixer.MixerId(), 0);
    mixer.SetMixerId(1);
    ASSERT_EQ(mixer.MixerId(), 1);
    EXPECT_EQ(mixer.ProductName(), "Card");

    TMixerValues values;
    ASSERT_TRUE(mixer.GetControlValue(0, 1, values));
    EXPECT_EQ(values.Left, 30000);
    EXPECT_EQ(values.Right, 20000);
    EXPECT_EQ(values.Flag, 0); // the microphone port is the active one

    audio.calls.clear();
    // The flag on a line without mute selects it in the multiplexer: the line-in port.
    EXPECT_TRUE(mixer.SetControlValue(0, 1, 1, 12000, -1));
    EXPECT_EQ(audio.calls,
              (std::vector<std::string> {"volume card.in 12000 12000", "port card.in analog-input-linein"}));
    ASSERT_TRUE(mixer.GetControlValue(0, 1, values));
    EXPECT_EQ(values.Flag, 1);
    ASSERT_TRUE(mixer.GetControlValue(0, 0, values));
    EXPECT_EQ(values.Flag, 0);

    // Left -1 and flag -1 leave everything as it is; missing lines are refused.
    audio.calls.clear();
    EXPECT_TRUE(mixer.SetControlValue(0, 0, -1, -1, -1));
    EXPECT_FALSE(mixer.SetControlValue(0, 2, 1, 100, 100));
    EXPECT_FALSE(mixer.SetControlValue(1, -1, 1, 100, 100));
    EXPECT_TRUE(audio.calls.empty());
}

TEST(AudioMixer, ServerNewsRaiseControlChangeInTheEventLoop)
{
    FakeAudioSystem audio;
    audio.list = {monitorSource("out.monitor", "Monitor of Out")};
    TAudioMixer mixer(audio);
    int changes = 0;
    mixer.OnControlChange = [&] { ++changes; };
    ASSERT_TRUE(audio.changeHandler);
    audio.changeHandler();
    EXPECT_EQ(changes, 0); // posted, never inside the server's call
    EXPECT_TRUE(pumpUntil([&] { return changes == 1; }, 2000));
}

TEST(RecorderDevices, DevicesMapToTheMixerOfTheSameName)
{
    FakeAudioSystem audio;
    audio.list = {monitorSource("out.monitor", "Monitor of Out"), portSource("card.in", "Card", kTwoPorts)};
    TAudioMixer mixer(audio);
    std::vector<TWaveInCaps> devices = WaveInDevices(audio);
    devices.push_back({});
    devices.back().ProductName = "Gone";
    EXPECT_EQ(MapDevicesToMixers(devices, mixer), (std::vector<int> {0, 1, -1}));
}

// A server whose first source goes away once sources() has been asked `dropFirstAfter` times.
class ShrinkingAudioSystem : public FakeAudioSystem {
public:
    int dropFirstAfter = 0;

    std::vector<platform::AudioSourceInfo> sources() override
    {
        std::vector<platform::AudioSourceInfo> now = list;
        if (dropFirstAfter > 0 && --dropFirstAfter == 0)
            list.erase(list.begin());
        return now;
    }
};

TEST(RecorderDevices, ASourceRemovedWhileTheListIsWalkedMissesNoDevice)
{
    ShrinkingAudioSystem audio;
    audio.list = {monitorSource("other.monitor", "Monitor of Other"),
                  monitorSource("out.monitor", "Monitor of Out"), portSource("card.in", "Card", kTwoPorts)};
    TAudioMixer mixer(audio);
    const std::vector<TWaveInCaps> devices = WaveInDevices(audio);
    ASSERT_EQ(devices.size(), 3U);
    // Gone after the walk has read the first entry: "Monitor of Out" moves to where it was read.
    audio.dropFirstAfter = 2;
    EXPECT_EQ(MapDevicesToMixers({devices[1], devices[2]}, mixer), (std::vector<int> {0, 1}));
}

TEST(RecorderDevices, DefaultSourceLinePreference)
{
    auto destinationOf = [](std::vector<std::pair<std::string, std::uint32_t>> lines) {
        TMixerDestination destination;
        for (const auto &[name, type] : lines) {
            TMixerConnection connection;
            connection.Data.Name = name;
            connection.Data.ComponentType = type;
            destination.Connections.push_back(connection);
        }
        return destination;
    };
    constexpr auto analog = MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
    const struct {
        std::vector<std::pair<std::string, std::uint32_t>> lines;
        int expected;
    } cases[] = {
        {{{"Mic", analog},
          {"Undefined", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
          {"Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT}},
         2},
        {{{"Mic", analog}, {"Undefined", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED}}, 1},
        {{{"Mic", analog}, {"STEREO MIXER", analog}, {"Aux", analog}}, 1},
        {{{"Mic", analog}, {"01 Stereo Mix", analog}, {"Aux", analog}}, 1},
        {{{"Mic", analog}, {"Aux", analog}}, 1},
        {{{"Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE}}, -1},
        {{}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DefaultSourceLine(destinationOf(c.lines)), c.expected) << c.lines.size() << " lines";
}

TEST(RecorderDevices, DeviceReportListsMixersThenDevices)
{
    FakeAudioSystem audio;
    audio.list = {monitorSource("out.monitor", "Monitor of Out")};
    TAudioMixer mixer(audio);
    const std::vector<std::string> lines = DeviceReportLines(mixer, WaveInDevices(audio));
    const std::vector<std::string> expected = {"ID:0",
                                               "\tPN:Monitor of Out",
                                               "\tNOL:1",
                                               "\tDNum:0",
                                               "\t\tDN:Monitor of Out",
                                               "\t\tDCT:0x00000007",
                                               "\t\tDTN: Monitor of Out",
                                               "\t\tDTT:0x00000002",
                                               "\t\t\tCrNum:1",
                                               "\t\t\t\tCrN:Volume",
                                               "\t\t\t\tCrCT: 0x50030001",
                                               "\t\tCNum: 0",
                                               "\t\t\tCN: Stereo Mix",
                                               "\t\t\tCCT: 0x00001008",
                                               "\t\t\tCrNum:1",
                                               "\t\t\t\tCrN:Volume",
                                               "\t\t\t\tCrCT: 0x50030001",
                                               "Monitor of Out",
                                               "\tMID=0",
                                               "\tPID=0",
                                               "\tDV=0",
                                               "\tPN=Monitor of Out",
                                               "\tF=1048575",
                                               "\tCh=2",
                                               "\tR=0"};
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_FALSE(lines.front().empty()); // the contact line
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);

    FakeAudioSystem none;
    TAudioMixer empty(none);
    EXPECT_TRUE(DeviceReportLines(empty, {}).empty());
}

TEST(AudioMixerServer, VolumeOfWhatPlaysReachesTheServer)
{
    REQUIRE_SOUND_SERVER();
    PrivateOutput output;
    ASSERT_TRUE(output.made());
    const std::string monitor = output.monitor();
    platform::PulseAudioSystem audio;
    TAudioMixer mixer(audio);
    // Other tests' outputs may come and go meanwhile: the mixer is found by its name.
    for (int id = 0; id < mixer.MixerCount() && mixer.ProductName() != output.monitorDescription(); ++id)
        mixer.SetMixerId(id);
    ASSERT_EQ(mixer.ProductName(), output.monitorDescription());
    ASSERT_EQ(mixer.NumberOfLine(), 1);
    ASSERT_EQ(DefaultSourceLine(mixer.Destinations()[0]), 0);

    ASSERT_TRUE(mixer.SetControlValue(0, 0, 1, 32768, 16384));
    TMixerValues values;
    ASSERT_TRUE(mixer.GetControlValue(0, -1, values));
    EXPECT_NEAR(values.Left, 32768, 2);
    EXPECT_NEAR(values.Right, 16384, 2);
    const CommandResult pactl = runCommand("pactl get-source-volume " + quoted(monitor));
    EXPECT_NE(pactl.output.find("50%"), std::string::npos) << pactl.output;
    EXPECT_NE(pactl.output.find("25%"), std::string::npos) << pactl.output;
    EXPECT_EQ(audio.source(monitor)->mute, false);
}

} // namespace
} // namespace ferlio
