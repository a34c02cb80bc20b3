#pragma once

// Who makes Ferlio: the about box's author and the company that crash reports name.

namespace ferlio {

inline constexpr const char *kProgramMaker = "The Ferlio developers";

} // namespace ferlio
