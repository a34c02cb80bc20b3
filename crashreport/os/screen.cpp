/*
 * Asks the X server about the focus, the active window, the cursor and the pixels of the desktop.
 * Each public function opens its own connection through a TDisplay, makes its queries and closes
 * the connection on return, so nothing is carried from one call to the next. Windows may vanish
 * between two requests, so failed queries lead to an empty or partial result. Text and class
 * lookups go through WindowText and HasClass, and GrabScreenArea converts pixels with Channel.
 */
#include "crashreport/os/screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>

namespace crashtrap::os {

namespace {

// The default X error handler ends the process; a report must survive a window that vanished.
int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// A connection held together with the error handler that protects it. The handler belongs to the
// whole process, so the mutex, taken first and released after the destructor body, keeps two
// threads from swapping it at once. The mutex is not recursive: a second TDisplay on the same
// thread while one is alive would deadlock.
class TDisplay {
public:
    TDisplay() : Lock(Mutex), Previous(XSetErrorHandler(IgnoreXError)), Dpy(XOpenDisplay(nullptr)) {}
    ~TDisplay()
    {
        if (Dpy)
            XCloseDisplay(Dpy);
        // Restored after the close, because XCloseDisplay can still deliver errors of earlier
        // requests.
        XSetErrorHandler(Previous);
    }
    Display *operator*() const { return Dpy; }
    explicit operator bool() const { return Dpy != nullptr; }

private:
    static inline std::mutex Mutex;
    std::lock_guard<std::mutex> Lock;
    XErrorHandler Previous;
    Display *Dpy;
};

TScreenRect RootRect(Display *dpy)
{
    const int screen = DefaultScreen(dpy);
    return {0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
}

// Scales one channel of a pixel, whatever the mask, to 8 bits.
std::uint32_t Channel(unsigned long pixel, unsigned long mask)
{
    // An empty mask would make max 0 and the division below fail.
    if (!mask)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = (1ul << bits) - 1;
    // Adding half of max rounds to nearest: the value 16 in a 5-bit channel gives (4080 + 15) / 31
    // = 132.
    return static_cast<std::uint32_t>((value * 255 + max / 2) / max);
}

TXWindowText WindowText(Display *dpy, Window window)
{
    TXWindowText text;
    text.Id = window;
    XClassHint hint {};
    if (XGetClassHint(dpy, window, &hint)) {
        if (hint.res_class)
            text.Class = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so at most 4096 bytes of title are read. A window without
    // this property leaves data null, and the title then comes from WM_NAME.
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        text.Title.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    } else if (char *name = nullptr; XFetchName(dpy, window, &name) && name) {
        text.Title = name;
        XFree(name);
    }
    return text;
}

bool HasClass(Display *dpy, Window window)
{
    XClassHint hint {};
    if (!XGetClassHint(dpy, window, &hint))
        return false;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

} // namespace

std::optional<TInputFocus> CurrentInputFocus()
{
    TDisplay dpy;
    if (!dpy)
        return std::nullopt;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(*dpy, &focus, &revert);
    const Window root = DefaultRootWindow(*dpy);
    // None and PointerRoot are special focus values, not windows that could be queried.
    if (focus == None || focus == PointerRoot || focus == root)
        return std::nullopt;
    TInputFocus out;
    out.Focus = WindowText(*dpy, focus);
    // The top-level window: the highest named ancestor (a window manager's frame carries no class).
    Window topLevel = focus;
    // Climbs parent by parent, and each window with a class overwrites topLevel, so the one
    // nearest the root wins. For a focus window 3 without class, inside 2 with a class, inside a
    // frame 1 without, Chain is 3, 2, 1 and topLevel is 2. If none has a class, topLevel stays the
    // focus window.
    for (Window window = focus; window != None && window != root;) {
        out.Chain.push_back(window);
        if (HasClass(*dpy, window))
            topLevel = window;
        Window rootReturn = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        // When a window has vanished the climb stops, and the chain gathered so far is still
        // returned.
        if (!XQueryTree(*dpy, window, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        window = parent;
    }
    out.TopLevel = WindowText(*dpy, topLevel);
    return out;
}

TScreenRect DesktopRect()
{
    TDisplay dpy;
    return dpy ? RootRect(*dpy) : TScreenRect {};
}

std::optional<TScreenRect> ForegroundWindowRect()
{
    TDisplay dpy;
    if (!dpy)
        return std::nullopt;
    const Window root = DefaultRootWindow(*dpy);
    // True means the atom is not created: if it does not exist, no client has ever used the
    // property.
    const Atom active = XInternAtom(*dpy, "_NET_ACTIVE_WINDOW", True);
    if (active == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(*dpy, root, active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) != Success ||
        !data)
        return std::nullopt;
    // Xlib hands out format 32 items as longs, 8 bytes each on 64-bit Linux, so the data is read
    // as a Window and not as a 32-bit integer.
    const Window window = count == 1 && format == 32 ? *reinterpret_cast<Window *>(data) : None;
    XFree(data);
    XWindowAttributes attributes;
    if (window == None || !XGetWindowAttributes(*dpy, window, &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    // A window's origin lies inside its border, so the outer corner is at minus the border width.
    // With width 100 and border 2 the rectangle is 104 wide.
    if (!XTranslateCoordinates(*dpy, window, root, -attributes.border_width, -attributes.border_width, &x, &y,
                               &child))
        return std::nullopt;
    const int border = 2 * attributes.border_width;
    return TScreenRect {x, y, x + attributes.width + border, y + attributes.height + border};
}

bool CurrentCursor(TCursorImage &cursor)
{
    TDisplay dpy;
    int event = 0, error = 0;
    if (!dpy || !XFixesQueryExtension(*dpy, &event, &error))
        return false;
    std::unique_ptr<XFixesCursorImage, int (*)(void *)> image(XFixesGetCursorImage(*dpy), XFree);
    if (!image)
        return false;
    cursor.X = image->x;
    cursor.Y = image->y;
    cursor.HotX = image->xhot;
    cursor.HotY = image->yhot;
    cursor.Width = image->width;
    cursor.Height = image->height;
    // The source pixels are unsigned longs, so they are narrowed one by one; a plain byte copy
    // would interleave padding on 64-bit.
    cursor.Argb.assign(image->pixels, image->pixels + static_cast<std::size_t>(image->width) * image->height);
    return true;
}

bool GrabScreenArea(const TScreenRect &area, TScreenshotImage &image)
{
    TDisplay dpy;
    if (!dpy || !area.IsValid())
        return false;
    const TScreenRect root = RootRect(*dpy);
    // XGetImage fails when the rectangle reaches beyond the screen, so the area is clipped to the
    // root first.
    const int left = std::max(area.Left, root.Left), top = std::max(area.Top, root.Top);
    const int right = std::min(area.Right, root.Right), bottom = std::min(area.Bottom, root.Bottom);
    if (right <= left || bottom <= top)
        return false;
    // XDestroyImage is a macro and cannot itself be passed as the deleter.
    auto destroy = [](XImage *ximage) { XDestroyImage(ximage); };
    std::unique_ptr<XImage, decltype(destroy)> grabbed(
        XGetImage(*dpy, DefaultRootWindow(*dpy), left, top, static_cast<unsigned>(right - left),
                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap),
        destroy);
    if (!grabbed)
        return false;
    for (int y = top; y < bottom; ++y) {
        // Image positions count from the unclipped area, while XGetPixel below counts from the
        // clipped corner. With area.Left at -10, screen column 0 lands in image column 10, and
        // columns 0 to 9 keep their content.
        const int iy = y - area.Top;
        if (iy >= image.Height)
            break;
        for (int x = left; x < right; ++x) {
            const int ix = x - area.Left;
            if (ix >= image.Width)
                break;
            const unsigned long pixel = XGetPixel(grabbed.get(), x - left, y - top);
            image.At(ix, iy) = Channel(pixel, grabbed->red_mask) << 16 |
                               Channel(pixel, grabbed->green_mask) << 8 | Channel(pixel, grabbed->blue_mask);
        }
    }
    return true;
}

} // namespace crashtrap::os
