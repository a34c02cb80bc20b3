#pragma once

// The main window's play-state indicators (TfrmMain.DrawPlayState): the play state, and the sound
// and record states, each on a spot of the skin of its own.

namespace ferlio {

enum TPlayIndicator : int {
    piOpening = 0, // opening, connecting or buffering
    piPlaying = 1,
    piPaused = 2,
    piStopped = 3,
    piSoundOn = 4,
    piMuted = 5,
    piRecording = 6,
    piNotRecording = 7,
};

// The kinds that the play spot keeps; the sound and record spots follow the mute and recording
// state whenever the face is painted.
constexpr bool isPlayIndicator(TPlayIndicator kind)
{
    return kind >= piOpening && kind <= piStopped;
}

} // namespace ferlio
