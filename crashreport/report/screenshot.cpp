#include "crashreport/report/screenshot.h"

#include "crashreport/report/png_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace crashtrap {

namespace {

std::mutex StateMutex;
std::optional<TScreenshotImage> Capture;

void PutPixel(TScreenshotImage &image, int x, int y, std::uint32_t rgb)
{
    if (x >= 0 && y >= 0 && x < image.Width && y < image.Height)
        image.At(x, y) = rgb;
}

void FrameRect(TScreenshotImage &image, const TScreenRect &r, std::uint32_t rgb)
{
    if (!r.IsValid())
        return;
    for (int x = r.Left; x < r.Right; ++x) {
        PutPixel(image, x, r.Top, rgb);
        PutPixel(image, x, r.Bottom - 1, rgb);
    }
    for (int y = r.Top; y < r.Bottom; ++y) {
        PutPixel(image, r.Left, y, rgb);
        PutPixel(image, r.Right - 1, y, rgb);
    }
}

TScreenRect Offset(const TScreenRect &r, int dx, int dy)
{
    return {r.Left - dx, r.Top - dy, r.Right - dx, r.Bottom - dy};
}

} // namespace

TExceptionScreenState RecordExceptionScreenState()
{
    TExceptionScreenState state;
    if (const auto window = os::ForegroundWindowRect())
        state.ActiveWindow = *window;
    TCursorImage cursor;
    if (os::CurrentCursor(cursor))
        state.Cursor = std::move(cursor);
    return state;
}

void DrawActiveWindowFrame(TScreenshotImage &image, const TScreenRect &rect)
{
    constexpr std::uint32_t red = 0xFF0000;
    FrameRect(image, rect, red);
    FrameRect(image, {rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1}, red);
}

void DrawCursorImage(TScreenshotImage &image, const TCursorImage &cursor, int left, int top)
{
    constexpr int size = 32;
    const int width = std::min(cursor.Width, size), height = std::min(cursor.Height, size);
    for (int cy = 0; cy < height; ++cy)
        for (int cx = 0; cx < width; ++cx) {
            const int x = left + cx, y = top + cy;
            if (x < 0 || y < 0 || x >= image.Width || y >= image.Height)
                continue;
            const std::uint32_t src = cursor.Argb[static_cast<std::size_t>(cy) * cursor.Width + cx];
            const std::uint32_t alpha = src >> 24;
            const std::uint32_t dst = image.At(x, y);
            std::uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
                out |= std::min<std::uint32_t>(255, s + (d * (255 - alpha) + 127) / 255) << shift;
            }
            image.At(x, y) = out;
        }
}

bool CaptureScreenshot(const TScreenshotRequest &request)
{
    const TScreenRect desktop = os::DesktopRect();
    if (!desktop.IsValid())
        return false;
    TScreenRect area;
    if (request.SendOptions & SendOptionScreenshotForegroundWindow) {
        area = os::ForegroundWindowRect().value_or(desktop);
    } else {
        area = request.MainWindowMonitor.IsValid() ? request.MainWindowMonitor : desktop;
    }

    TScreenshotImage image;
    image.Resize(area.Width(), area.Height());
    area.Right = area.Left + image.Width;
    area.Bottom = area.Top + image.Height;
    if (!os::GrabScreenArea(area, image))
        return false;
    if (request.AtException.ActiveWindow.IsValid())
        DrawActiveWindowFrame(image, Offset(request.AtException.ActiveWindow, area.Left, area.Top));
    if (const auto &cursor = request.AtException.Cursor)
        DrawCursorImage(image, *cursor, cursor->X - cursor->HotX - area.Left,
                        cursor->Y - cursor->HotY - area.Top);

    std::lock_guard lock(StateMutex);
    Capture = std::move(image);
    return true;
}

void AfterScreenshot(const std::string &fileName)
{
    std::lock_guard lock(StateMutex);
    if (!Capture)
        return;
    bool ok = false;
    {
        std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
        ok = file && SavePNGImage(file, *Capture);
        file.close();
        ok = ok && !file.fail();
    }
    // A truncated picture must not be attached to the report.
    if (!ok)
        std::remove(fileName.c_str());
}

void FreeScreenshot()
{
    std::lock_guard lock(StateMutex);
    Capture.reset();
}

const TScreenshotImage *CapturedScreenshot()
{
    std::lock_guard lock(StateMutex);
    return Capture ? &*Capture : nullptr;
}

} // namespace crashtrap
