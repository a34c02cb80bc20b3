#pragma once

// The screenshot sent with a report: the screen area around the program, with a red frame around the
// window that was active at the exception and the cursor drawn in, written as "Screenshot.png".
// One capture at a time (process-wide state).

#include "crashreport/os/screen.h"
#include "crashreport/os/screenshot_image.h"

#include <cstdint>
#include <optional>
#include <string>

namespace crashtrap {

// Send-option bit: capture only the foreground window.
constexpr std::uint16_t SendOptionScreenshotForegroundWindow = 0x20;

// What the exception processing recorded when the exception happened.
struct TExceptionScreenState {
    TScreenRect ActiveWindow; // invalid when no window was active
    std::optional<TCursorImage> Cursor;
};

// Reads the active window and the cursor now, for the exception processing to keep.
TExceptionScreenState RecordExceptionScreenState();

struct TScreenshotRequest {
    std::uint16_t SendOptions = 0;
    TScreenRect MainWindowMonitor; // the monitor showing the main window; all -1 when unknown
    TExceptionScreenState AtException;
};

// Captures into the capture state; false when there is no screen to capture.
bool CaptureScreenshot(const TScreenshotRequest &request);
// Encodes the capture as PNG into the file; a failure leaves no file behind and is not reported.
void AfterScreenshot(const std::string &fileName);
void FreeScreenshot();
// The current capture, or null.
const TScreenshotImage *CapturedScreenshot();

// Drawing on a capture, in capture coordinates; everything is clipped to the picture.
void DrawActiveWindowFrame(TScreenshotImage &image, const TScreenRect &rect);
void DrawCursorImage(TScreenshotImage &image, const TCursorImage &cursor, int left, int top);

} // namespace crashtrap
