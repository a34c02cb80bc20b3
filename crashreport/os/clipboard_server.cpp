/*
 * Puts text on the X11 clipboard and keeps it available from a forked child, because a selection
 * lasts only as long as its owner serves it. ServeClipboardDetached forks, strips the child of the
 * caller's descriptors and waits on a pipe: one byte means the child owns the clipboard, end of
 * file means it failed. The child then answers conversion requests until another client takes the
 * selection, the connection breaks or the time limit passes.
 */
#include "crashreport/os/clipboard_server.h"
#include "crashreport/os/scoped_fd.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace crashtrap {
namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t owner(xcb_connection_t *c, xcb_atom_t selection)
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// UTF-8 to Latin-1 for the STRING target: what Latin-1 lacks becomes "?".
std::string latin1(const std::string &utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length, so a character outside Latin-1 yields one "?"
        // however many bytes it has.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // Lead bytes C2 and C3 cover U+0080 to U+00FF: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size())
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        else
            out += '?';
        i += length;
    }
    return out;
}

// serve fills this by position, so the order here must match its initialiser list.
struct Atoms {
    xcb_atom_t Clipboard, Targets, Utf8, Text, PlainUtf8, Plain, Manager, SaveTargets, Timestamp;
};

// Answers one request for the selection; the property stays None when the target is not ours.
void answer(xcb_connection_t *c, const xcb_selection_request_event_t &request, const Atoms &a,
            const std::string &text, xcb_timestamp_t since, std::uint32_t maxBytes)
{
    // Old clients may send no property; the ICCCM convention is then to use the target's atom as
    // the property.
    xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    const auto put = [&](xcb_atom_t type, std::uint8_t format, std::uint32_t count, const void *data) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, format, count, data);
    };
    if (request.target == a.Targets) {
        const xcb_atom_t targets[] = {a.Targets, a.Timestamp, a.Utf8,         a.PlainUtf8,
                                      a.Text,    a.Plain,     XCB_ATOM_STRING};
        put(XCB_ATOM_ATOM, 32, sizeof targets / sizeof targets[0], targets);
    } else if (request.target == a.Timestamp) {
        put(XCB_ATOM_INTEGER, 32, 1, &since);
    } else if ((request.target == a.Utf8 || request.target == a.PlainUtf8 || request.target == a.Text) &&
               text.size() < maxBytes) {
        // TEXT leaves the encoding to the owner, so the reply's type names the one really used.
        put(request.target == a.Text ? a.Utf8 : request.target, 8, static_cast<std::uint32_t>(text.size()),
            text.data());
    } else if ((request.target == XCB_ATOM_STRING || request.target == a.Plain) && text.size() < maxBytes) {
        // Latin-1 is never longer than the UTF-8 it came from, so the size test above covers it.
        const std::string bytes = latin1(text);
        put(request.target, 8, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    } else {
        property = XCB_ATOM_NONE;
    }
    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
    xcb_flush(c);
}

// The server's life, in the forked child. `ready` gets one byte once the clipboard is ours.
[[noreturn]] void serve(const std::string &text, std::chrono::milliseconds limit, int ready)
{
    // Each way out of here is _exit, so the child neither runs the exit handlers it inherited from
    // the caller nor flushes the caller's buffered output a second time.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c))
        ::_exit(1);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const Atoms a {atom(c, "CLIPBOARD"),
                   atom(c, "TARGETS"),
                   atom(c, "UTF8_STRING"),
                   atom(c, "TEXT"),
                   atom(c, "text/plain;charset=utf-8"),
                   atom(c, "text/plain"),
                   atom(c, "CLIPBOARD_MANAGER"),
                   atom(c, "SAVE_TARGETS"),
                   atom(c, "TIMESTAMP")};
    // The largest property one request carries (BIG-REQUESTS when the server has it), less the header.
    const std::uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
    // One property must hold the whole text, as answer sends no pieces. With a limit of 65535
    // four-byte units, a text of 65535 * 4 - 64 = 262076 bytes is already refused.
    if (text.size() >= maxBytes)
        ::_exit(1);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    // A real time stamp for the ownership: the server's, from a property change of our own.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(c);
    xcb_timestamp_t since = XCB_CURRENT_TIME;
    // Appending no bytes still raises a property event, which the window's event mask asks for;
    // without that mask this loop would wait for ever.
    while (since == XCB_CURRENT_TIME) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event)
            ::_exit(1);
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
            since = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
    }
    xcb_set_selection_owner(c, window, a.Clipboard, since);
    // The server ignores a claim with an outdated time without an error, so the ownership is asked
    // back.
    if (owner(c, a.Clipboard) != window)
        ::_exit(1);
    if (owner(c, a.Manager) != XCB_WINDOW_NONE) // the manager asks for our targets, then takes over
        xcb_convert_selection(c, window, a.Manager, a.SaveTargets, XCB_ATOM_NONE, since);
    xcb_flush(c);
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(1);
    ::close(ready);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Events that arrived while replies were awaited sit in xcb's own queue, where poll on the
        // socket cannot see them, so the queue is emptied first.
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const int type = event->response_type & 0x7F;
            if (type == XCB_SELECTION_REQUEST) {
                const auto &request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
                if (request.selection == a.Clipboard)
                    answer(c, request, a, text, since, maxBytes);
            }
            const bool taken =
                type == XCB_SELECTION_CLEAR &&
                reinterpret_cast<xcb_selection_clear_event_t *>(event)->selection == a.Clipboard;
            std::free(event);
            if (taken)
                ::_exit(0);
        }
        if (xcb_connection_has_error(c))
            ::_exit(0);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            ::_exit(0);
        // The cap keeps the int cast in range; an idle limit of 150000 ms is waited out as about
        // 60000, 60000 and 30000.
        pollfd p {xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    }
}

} // namespace

int ServeClipboardDetached(const std::string &text, std::chrono::milliseconds limit)
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return -1;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    ScopedFd readEnd(ends[0]), writeEnd(ends[1]);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Nothing of the caller's stays open here: a channel or a pipe someone waits on would never end.
        ::setsid();
        // A copy numbered 3 or higher survives the dup2 calls onto 0 to 2. If it is 3 itself, the
        // first range runs from 3 to 2, which the kernel refuses, so nothing is closed by it.
        const int ready = ::fcntl(writeEnd.get(), F_DUPFD, 3);
        ::close_range(3, ready - 1, 0);
        ::close_range(ready + 1, ~0U, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // If the caller had a standard descriptor closed, open may return 0 to 2, which must then
        // stay open.
        if (null > 2)
            ::close(null);
        ::signal(SIGPIPE, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        serve(text, limit, ready);
    }
    // If the parent kept its write end, the read below would never see end of file after the child
    // failed.
    writeEnd.reset();
    char byte = 0;
    ssize_t n;
    while ((n = ::read(readEnd.get(), &byte, 1)) < 0 && errno == EINTR) {
    }
    if (n == 1)
        return pid;
    // The failed child is reaped here so that no zombie is left.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

} // namespace crashtrap
