// Screenshots of a real X server: run under xvfb-run (screen 1024x768x24).
#include "crashreport/report/screenshot.h"
#include "crashreport/tests/png_decode.h"

#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
// Last: X11 defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace crashtrap {
namespace {

using testing::DecodePNG;

// A blue window at (100, 50), 80 x 60, placed exactly (no window manager runs).
class ScreenshotXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dpy = XOpenDisplay(nullptr);
        ASSERT_NE(Dpy, nullptr);
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x0000FF;
        Win = XCreateWindow(Dpy, DefaultRootWindow(Dpy), 100, 50, 80, 60, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(Dpy, Win);
        XSync(Dpy, False);
        // Mapping is asynchronous, so this waits up to 100 times 10 ms for the window to become
        // viewable. Only then does clearing it paint the blue background that the pixel checks
        // rely on.
        for (int i = 0; i < 100; ++i) {
            XWindowAttributes state;
            XGetWindowAttributes(Dpy, Win, &state);
            if (state.map_state == IsViewable)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XClearWindow(Dpy, Win);
        XSync(Dpy, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Runs even when SetUp stopped at the display check, hence the test for null. The active
    // window property belongs to the root window and would outlive this connection, so it is
    // deleted to keep it from reaching the next test.
    void TearDown() override
    {
        FreeScreenshot();
        if (!Dpy)
            return;
        XDeleteProperty(Dpy, DefaultRootWindow(Dpy), XInternAtom(Dpy, "_NET_ACTIVE_WINDOW", False));
        XDestroyWindow(Dpy, Win);
        XCloseDisplay(Dpy);
    }
    void SetActiveWindow(Window window)
    {
        const Atom active = XInternAtom(Dpy, "_NET_ACTIVE_WINDOW", False);
        // For format 32 Xlib expects an array of long whatever the size of long is; Window is an
        // unsigned long, so its address can be passed directly.
        XChangeProperty(Dpy, DefaultRootWindow(Dpy), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&window), 1);
        XSync(Dpy, False);
    }
    testing::TDecodedPNG CaptureToPNG(const TScreenshotRequest &request)
    {
        // Capturing only keeps the image in memory; AfterScreenshot then writes it to the file,
        // which is decoded again so that the tests compare real pixels.
        EXPECT_TRUE(CaptureScreenshot(request));
        const std::string file = Dir.filePath("Screenshot.png").toStdString();
        AfterScreenshot(file);
        auto png = DecodePNG(file);
        EXPECT_TRUE(png.Info["errors"].toArray().isEmpty());
        return png;
    }

    QTemporaryDir Dir;
    Display *Dpy = nullptr;
    Window Win = 0;
};

TEST_F(ScreenshotXvfb, DesktopWithActiveWindowFrameAndCursor)
{
    TScreenshotRequest request;
    // Left, top, right and bottom of the fixture's window: 100 + 80 = 180 and 50 + 60 = 110, so
    // right and bottom lie just outside it.
    request.AtException.ActiveWindow = {100, 50, 180, 110};
    TCursorImage cursor;
    cursor.X = 300, cursor.Y = 200, cursor.HotX = 1, cursor.HotY = 1;
    cursor.Width = cursor.Height = 4;
    // 4 x 4 opaque green pixels, alpha in the top byte.
    cursor.Argb.assign(16, 0xFF00FF00);
    request.AtException.Cursor = cursor;

    const auto png = CaptureToPNG(request);
    ASSERT_EQ(png.Width, 1024);
    ASSERT_EQ(png.Height, 768);
    EXPECT_EQ(png.Pixel(140, 80), 0x0000FFu);
    // The frame is drawn inside the window and is 2 pixels wide: (100, 50) and (101, 51) are red,
    // while (102, 52) already shows the window's blue.
    EXPECT_EQ(png.Pixel(100, 50), 0xFF0000u);
    EXPECT_EQ(png.Pixel(101, 51), 0xFF0000u);
    EXPECT_EQ(png.Pixel(179, 109), 0xFF0000u);
    EXPECT_EQ(png.Pixel(102, 52), 0x0000FFu);
    // The hot spot is subtracted from the position, so the cursor starts at 300 - 1 = 299 and 200
    // - 1 = 199, and its fourth pixel is at (302, 202).
    EXPECT_EQ(png.Pixel(299, 199), 0x00FF00u);
    EXPECT_EQ(png.Pixel(302, 202), 0x00FF00u);
}

TEST_F(ScreenshotXvfb, AreaIsTheMainWindowsMonitorOrElseTheDesktop)
{
    TScreenshotRequest request;
    // The area is 200 x 200 and starts 10 pixels left of and above the window, which therefore
    // covers (10, 10) to (89, 69) in the picture.
    request.MainWindowMonitor = {90, 40, 290, 240};
    auto png = CaptureToPNG(request);
    EXPECT_EQ(png.Width, 200);
    EXPECT_EQ(png.Height, 200);
    EXPECT_EQ(png.Pixel(10, 10), 0x0000FFu);
    EXPECT_EQ(png.Pixel(89, 69), 0x0000FFu);
    EXPECT_NE(png.Pixel(90, 70), 0x0000FFu);

    // The right edge, 200, lies left of the left edge, 300, so the whole desktop is captured
    // instead.
    request.MainWindowMonitor = {300, 300, 200, 400}; // not valid
    png = CaptureToPNG(request);
    EXPECT_EQ(png.Width, 1024);
    EXPECT_EQ(png.Height, 768);
}

TEST_F(ScreenshotXvfb, ForegroundWindowOptionCapturesThatWindowOrTheDesktop)
{
    TScreenshotRequest request;
    request.SendOptions = SendOptionScreenshotForegroundWindow;
    auto png = CaptureToPNG(request);
    EXPECT_EQ(png.Width, 1024); // no active window

    SetActiveWindow(Win);
    request.AtException = RecordExceptionScreenState();
    EXPECT_EQ(request.AtException.ActiveWindow.Left, 100);
    EXPECT_EQ(request.AtException.ActiveWindow.Bottom, 110);
    ASSERT_TRUE(request.AtException.Cursor.has_value());
    EXPECT_GT(request.AtException.Cursor->Width, 0);
    // The real pointer could be drawn over the pixels checked below.
    request.AtException.Cursor.reset();
    png = CaptureToPNG(request);
    ASSERT_EQ(png.Width, 80);
    ASSERT_EQ(png.Height, 60);
    // In a picture of the window alone the frame runs along the picture's edge: columns 0 and 1
    // are red and blue starts at (2, 2).
    EXPECT_EQ(png.Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(png.Pixel(1, 58), 0xFF0000u);
    EXPECT_EQ(png.Pixel(2, 2), 0x0000FFu);
    EXPECT_EQ(png.Pixel(77, 57), 0x0000FFu);
}

TEST_F(ScreenshotXvfb, AWriteFailureLeavesNoFile)
{
    ASSERT_TRUE(CaptureScreenshot({}));
    const std::string file = Dir.filePath("missing/Screenshot.png").toStdString();
    AfterScreenshot(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    FreeScreenshot();
    EXPECT_EQ(CapturedScreenshot(), nullptr);
}

TEST_F(ScreenshotXvfb, AFileThatCannotBeWrittenWholeIsRemoved)
{
    // Captured before the fork, so the child inherits the image in memory and only has to write
    // it.
    ASSERT_TRUE(CaptureScreenshot({}));
    const std::string file = Dir.filePath("Screenshot.png").toStdString();
    // A child process whose files may not grow beyond 1000 bytes: the PNG write fails part-way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would kill the child at the size limit; when it is ignored, the
        // write returns an error that AfterScreenshot can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        AfterScreenshot(file);
        // _exit skips the destructors, so the child does not remove the temporary folder that the
        // parent still uses.
        _exit(std::filesystem::exists(file) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace crashtrap
