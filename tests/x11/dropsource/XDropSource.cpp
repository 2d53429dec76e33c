// Another X client that drags text to a point of the screen and drops it there, by the XDND
// protocol (version 5), as a text editor or a browser of another program does: the X tests run it
// to drop onto the program under test from outside, through the X server and the selection.
//
//   x11_drop_source DISPLAY X,Y TEXT [VIA_X,VIA_Y]
//
// It sends the window under X,Y (the first one on the way down that is XDND-aware) an enter, a
// position at VIA (when given) and at X,Y, and drops when the target accepts the last position;
// it answers the target's request for the text from the XdndSelection. It prints one line,
// "accepted=0|1 finished=0|1 action=NAME", and exits 0, or 2 when the protocol broke off (no
// target, an answer that did not come).

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <poll.h>

namespace {

Display* gDpy = nullptr;
Window gSource = 0;

Atom A(const char* Name) {
    return XInternAtom(gDpy, Name, False);
}

bool ParsePoint(const char* Text, int& X, int& Y) {
    return Text && std::sscanf(Text, "%d,%d", &X, &Y) == 2;
}

// The next event of the kind Wanted, handling selection requests meanwhile; false after Ms.
bool WaitFor(const std::function<bool(XEvent&)>& Wanted, int Ms);

// The types offered, and the text in UTF-8.
std::vector<Atom> gTypes;
std::string gText;

void AnswerSelectionRequest(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = r.display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    Atom property = r.property != None ? r.property : r.target;
    bool offered = false;
    for (Atom t : gTypes)
        if (t == r.target) offered = true;
    if (r.target == A("TARGETS")) {
        std::vector<Atom> targets = gTypes;
        targets.push_back(A("TARGETS"));
        XChangeProperty(gDpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets.data()), int(targets.size()));
    } else if (offered) {
        XChangeProperty(gDpy, r.requestor, property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(gText.data()), int(gText.size()));
    } else {
        property = None;
    }
    reply.xselection.property = property;
    XSendEvent(gDpy, r.requestor, False, NoEventMask, &reply);
    XFlush(gDpy);
}

bool WaitFor(const std::function<bool(XEvent&)>& Wanted, int Ms) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(Ms);
    for (;;) {
        while (XPending(gDpy)) {
            XEvent e;
            XNextEvent(gDpy, &e);
            if (e.type == SelectionRequest) {
                AnswerSelectionRequest(e.xselectionrequest);
                continue;
            }
            if (Wanted(e)) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(gDpy), POLLIN, 0};
        poll(&p, 1, int(left));
    }
}

// A server time stamp: the time of a property change on the source window.
Time ServerTime() {
    const Atom a = A("KVT_DROP_SOURCE_TIME");
    XChangeProperty(gDpy, gSource, a, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(gDpy);
    Time t = CurrentTime;
    WaitFor(
        [&](XEvent& e) {
            if (e.type != PropertyNotify || e.xproperty.atom != a) return false;
            t = e.xproperty.time;
            return true;
        },
        5000);
    return t;
}

// The XDND version the window takes (0: it takes no drops).
long AwareVersion(Window W) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(gDpy, W, A("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1 && format == 32)
        version = long(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return version;
}

// The first XDND-aware window on the way down from the root to the point.
Window TargetAt(int X, int Y, long& Version) {
    const Window root = DefaultRootWindow(gDpy);
    Window w = root;
    for (;;) {
        int x = 0, y = 0;
        Window child = None;
        if (!XTranslateCoordinates(gDpy, root, w, X, Y, &x, &y, &child) || child == None) return None;
        Version = AwareVersion(child);
        if (Version > 0) return child;
        w = child;
    }
}

void Send(Window Target, const char* Type, long L1, long L2, long L3, long L4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Target;
    e.xclient.message_type = A(Type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(gSource);
    e.xclient.data.l[1] = L1;
    e.xclient.data.l[2] = L2;
    e.xclient.data.l[3] = L3;
    e.xclient.data.l[4] = L4;
    XSendEvent(gDpy, Target, False, NoEventMask, &e);
    XFlush(gDpy);
}

} // namespace

int main(int argc, char** argv) {
    int x = 0, y = 0, viaX = 0, viaY = 0;
    if (argc < 4 || !ParsePoint(argv[2], x, y)) {
        std::fprintf(stderr, "usage: %s DISPLAY X,Y TEXT [VIA_X,VIA_Y]\n", argv[0]);
        return 2;
    }
    const bool via = argc > 4 && ParsePoint(argv[4], viaX, viaY);
    gText = argv[3];
    gDpy = XOpenDisplay(argv[1]);
    if (!gDpy) {
        std::fprintf(stderr, "cannot open display %s\n", argv[1]);
        return 2;
    }
    gSource = XCreateSimpleWindow(gDpy, DefaultRootWindow(gDpy), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(gDpy, gSource, PropertyChangeMask);
    gTypes = {A("text/plain;charset=utf-8"), A("UTF8_STRING"), A("text/plain")};
    const Time time = ServerTime();
    XSetSelectionOwner(gDpy, A("XdndSelection"), gSource, time);

    long version = 0;
    const Window target = TargetAt(x, y, version);
    if (target == None) {
        std::fprintf(stderr, "no XDND-aware window at %d,%d\n", x, y);
        return 2;
    }
    if (version > 5) version = 5;
    Send(target, "XdndEnter", version << 24, long(gTypes[0]), long(gTypes[1]), long(gTypes[2]));

    bool accepted = false;
    Atom action = None;
    const auto position = [&](int px, int py) {
        Send(target, "XdndPosition", 0, long(px) << 16 | (long(py) & 0xFFFF), long(time),
             long(A("XdndActionCopy")));
        return WaitFor(
            [&](XEvent& e) {
                if (e.type != ClientMessage || e.xclient.message_type != A("XdndStatus")) return false;
                accepted = e.xclient.data.l[1] & 1;
                action = Atom(e.xclient.data.l[4]);
                return true;
            },
            5000);
    };
    if ((via && !position(viaX, viaY)) || !position(x, y)) {
        std::fprintf(stderr, "the target sent no status\n");
        return 2;
    }
    bool finished = false;
    if (accepted) {
        Send(target, "XdndDrop", 0, long(time), 0, 0);
        finished = WaitFor(
            [&](XEvent& e) {
                if (e.type != ClientMessage || e.xclient.message_type != A("XdndFinished")) return false;
                // Version 5: whether the drop was taken, and the action performed.
                accepted = e.xclient.data.l[1] & 1;
                action = Atom(e.xclient.data.l[2]);
                return true;
            },
            10000);
        if (!finished) {
            std::fprintf(stderr, "the target did not finish the drop\n");
            return 2;
        }
    } else {
        Send(target, "XdndLeave", 0, 0, 0, 0);
    }
    char* name = action != None ? XGetAtomName(gDpy, action) : nullptr;
    std::printf("accepted=%d finished=%d action=%s\n", accepted ? 1 : 0, finished ? 1 : 0,
                name ? name : "none");
    if (name) XFree(name);
    XDestroyWindow(gDpy, gSource);
    XCloseDisplay(gDpy);
    return 0;
}
