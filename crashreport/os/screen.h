#pragma once

// The crash reporter's view of the screen, over X11: rectangles, the foreground window, the cursor
// image and copies of screen areas. Without an X display every call fails and nothing is captured.
// Safe in a failing process: X protocol errors are caught, never fatal.

#include "crashreport/os/screenshot_image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace crashtrap {

// Screen coordinates, right and bottom exclusive; all four -1 when unknown.
struct TScreenRect {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
    bool IsValid() const { return Right > Left && Bottom > Top; }
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// An X window as a report names it: its class (WM_CLASS) and title (_NET_WM_NAME, else WM_NAME).
struct TXWindowText {
    std::uint64_t Id = 0;
    std::string Class, Title;
};

// The window with the input focus, the top-level window that holds it, and the focus window with its
// ancestors up to the root (not included).
struct TInputFocus {
    TXWindowText Focus, TopLevel;
    std::vector<std::uint64_t> Chain;
};

struct TCursorImage {
    int X = 0, Y = 0;       // position on the screen
    int HotX = 0, HotY = 0; // hot spot inside the image
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Argb; // premultiplied alpha, Width per row
};

namespace os {

// The whole desktop (the root window); invalid without a display.
TScreenRect DesktopRect();
// The window rectangle of the active top-level window (_NET_ACTIVE_WINDOW), possibly empty; none when
// there is no such window.
std::optional<TScreenRect> ForegroundWindowRect();
// The window that has the input focus now; none without a display or a focus window.
std::optional<TInputFocus> CurrentInputFocus();
// The cursor image and position now; false without a display or cursor.
bool CurrentCursor(TCursorImage &cursor);
// Copies the area of the desktop into image (already sized to the area); parts off the desktop stay as
// they are. False when nothing could be copied.
bool GrabScreenArea(const TScreenRect &area, TScreenshotImage &image);

} // namespace os
} // namespace crashtrap
