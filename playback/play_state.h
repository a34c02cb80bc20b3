#pragma once

// The play states every engine reports through TPlayer::PostState and every owner receives in
// OnStateChange. The numbers are fixed: the Flash player movie sends them itself. State 0 is never
// posted and 8 is not used. A plain enum, so that PlayState fields and callbacks stay integers.

namespace ferlio {

enum TPlayState : int {
    psWaiting = 1,
    psOpening = 2,
    psConnecting = 3,
    psBuffering = 4,
    psStopped = 5,
    psPaused = 6,
    psPlaying = 7,
    psMediaOpen = 9, // Duration and, where known, Title, Author and Copyright are set
    psMediaEnded = 10,
    psPageError = 11, // the web page could not be built
    psVideoSize = 12, // the size of the picture became known
    psEngineError = 99,
};

} // namespace ferlio
