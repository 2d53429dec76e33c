// The X side of the real-input fixture: its own Xlib connection to the test display, XTest
// events, spare keys for characters the keyboard lacks, and marks that tell when Qt has read
// everything sent before them.  Kept apart so that Xlib's macros meet no Qt or platform header.

#include "XInputServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <map>
#include <vector>

namespace xserver {
namespace {

::Display* gDisplay = nullptr;
// The atom that SendMark puts in its client messages' type; it is 0 until Open succeeds, and
// MarkAtom hands it out so the receiving side can tell the marks from other client messages.
Atom gMarkAtom = 0;
// KeyFor fills this when it binds a symbol to a keycode that had no symbols, so later requests for
// that symbol reuse the key without reading the keyboard map again.
std::map<KeySym, KeyCode> gSpare; // characters bound to spare keys

} // namespace

// With a connection already open this returns true at once and ignores the display name. A server
// without XTest counts as a failure, and the connection is closed again, because the motion,
// button and key functions send XTest requests.
bool Open(const std::string& display) {
    if (gDisplay) return true;
    gDisplay = XOpenDisplay(display.c_str());
    if (!gDisplay) return false;
    int ev, err, major, minor;
    if (!XTestQueryExtension(gDisplay, &ev, &err, &major, &minor)) {
        XCloseDisplay(gDisplay);
        gDisplay = nullptr;
        return false;
    }
    // With only_if_exists False the atom is created when the server does not know it yet.
    gMarkAtom = XInternAtom(gDisplay, "KVT_XINPUT_MARK", False);
    return true;
}

void Close() {
    if (gDisplay) XCloseDisplay(gDisplay);
    gDisplay = nullptr;
    // The spare bindings describe one server's keyboard map, so they go with its connection.
    gSpare.clear();
}

unsigned long MarkAtom() {
    return gMarkAtom;
}

void Motion(int x, int y) {
    // Coordinates are absolute on the default screen. XFlush sends the request now rather than
    // leaving it in Xlib's output buffer; the other senders below flush for the same reason.
    XTestFakeMotionEvent(gDisplay, DefaultScreen(gDisplay), x, y, CurrentTime);
    XFlush(gDisplay);
}

void Button(int button, bool press) {
    XTestFakeButtonEvent(gDisplay, unsigned(button), press ? True : False, CurrentTime);
    XFlush(gDisplay);
}

unsigned long KeySymOf(const std::string& name) {
    return XStringToKeysym(name.c_str());
}

unsigned long KeySymOfChar(char32_t c) {
    // Printable Latin-1 characters have keysyms equal to their code, and everything else uses the
    // Unicode keysym range: 'é' (0xE9) gives 0xE9, while '€' (0x20AC) gives 0x010020AC.
    if (c == '\n' || c == '\r') return XK_Return;
    if (c == '\t') return XK_Tab;
    if (c == '\b') return XK_BackSpace;
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
    return 0x01000000 | c;
}

// The key (and whether it needs Shift) that gives the symbol, binding a spare key if none does.
static KeyCode KeyFor(KeySym sym, bool& shift) {
    // The spare-key record is checked first, so a symbol bound earlier is found without fetching
    // the mapping.
    shift = false;
    auto it = gSpare.find(sym);
    if (it != gSpare.end()) return it->second;
    int minKey, maxKey, perKey;
    XDisplayKeycodes(gDisplay, &minKey, &maxKey);
    // The mapping holds perKey symbols per keycode, with keycode k at row k - minKey. It must be
    // given back with XFree.
    KeySym* map = XGetKeyboardMapping(gDisplay, KeyCode(minKey), maxKey - minKey + 1, &perKey);
    KeyCode found = 0, spare = 0;
    for (int k = minKey; k <= maxKey && !found; ++k) {
        const KeySym* s = map + (k - minKey) * perKey;
        bool empty = true;
        for (int i = 0; i < perKey; ++i) {
            if (s[i] != NoSymbol) empty = false;
            // Only the first two columns count: index 0 is the key alone and index 1 is with
            // Shift.
            if (i < 2 && s[i] == sym) {
                found = KeyCode(k);
                shift = i == 1;
                break;
            }
        }
        // A spare is a key whose columns are all NoSymbol and that lies more than 8 past minKey.
        // The first such key is taken.
        if (empty && !spare && k > minKey + 8) spare = KeyCode(k);
    }
    // A letter's lower case sits at index 0 and its upper case is implied.
    if (!found && sym < 0x100) {
        KeySym lower, upper;
        XConvertCase(sym, &lower, &upper);
        if (lower != sym) {
            for (int k = minKey; k <= maxKey && !found; ++k)
                if (map[(k - minKey) * perKey] == lower) found = KeyCode(k);
            shift = found != 0;
        }
    }
    XFree(map);
    // 0 here means no key gives the symbol and no empty key is left; callers take 0 as failure.
    if (found || !spare) return found;
    // The symbol goes into both columns so that the key gives it with or without Shift. XSync
    // waits until the server has changed the map before any event uses the key.
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(gDisplay, spare, 2, both, 1);
    XSync(gDisplay, False);
    gSpare[sym] = spare;
    return spare;
}

// The symbol is bound as a side effect. The answer comes from growth of gSpare, so false covers
// both an existing key and having no spare key left.
bool NeedsNewKey(unsigned long sym) {
    bool shift;
    const size_t before = gSpare.size();
    KeyFor(sym, shift);
    return gSpare.size() != before;
}

// Only the record is dropped and the server's mapping is left alone. A key bound before now holds
// the symbol in its map, so KeyFor finds it by scanning.
void ForgetSpareKeys() {
    gSpare.clear();
}

bool SymKey(unsigned long sym, bool press) {
    bool shift = false;
    KeyCode code = KeyFor(sym, shift);
    if (!code) return false;
    const KeyCode shiftCode = XKeysymToKeycode(gDisplay, XK_Shift_L);
    // A press of a shifted symbol sends a whole keystroke (Shift down, key down, key up, Shift
    // up). A call with press false sends only the key's release, without Shift.
    if (shift && press) XTestFakeKeyEvent(gDisplay, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(gDisplay, code, press ? True : False, CurrentTime);
    if (shift && press) {
        // Shift only for this key: the release comes with the key's own press.
        XTestFakeKeyEvent(gDisplay, code, False, CurrentTime);
        XTestFakeKeyEvent(gDisplay, shiftCode, False, CurrentTime);
    }
    XFlush(gDisplay);
    return true;
}

bool PlainKey(unsigned long sym, bool press) {
    const KeyCode code = XKeysymToKeycode(gDisplay, sym);
    // A symbol that no key gives falls back to SymKey, so a spare key is bound for it.
    if (!code) return SymKey(sym, press);
    XTestFakeKeyEvent(gDisplay, code, press ? True : False, CurrentTime);
    XFlush(gDisplay);
    return true;
}

bool SendKeyEvent(unsigned long window, unsigned long sym, bool press, unsigned long time) {
    // Unlike PlainKey this binds no spare key: a symbol without a keycode fails and nothing is
    // sent.
    const KeyCode code = XKeysymToKeycode(gDisplay, sym);
    if (!code) return false;
    XEvent e{};
    e.xkey.type = press ? KeyPress : KeyRelease;
    e.xkey.display = gDisplay;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(gDisplay);
    e.xkey.subwindow = None;
    e.xkey.time = time;
    e.xkey.same_screen = True;
    e.xkey.keycode = code;
    // Propagate False and the key mask deliver the event to the clients that select KeyPress or
    // KeyRelease on the window itself. It arrives with send_event set and with x and y left at 0
    // by the zeroed XEvent.
    XSendEvent(gDisplay, window, False, press ? KeyPressMask : KeyReleaseMask, &e);
    XFlush(gDisplay);
    return true;
}

void SendMark(unsigned long window, long serial) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = gMarkAtom;
    e.xclient.format = 32;
    e.xclient.data.l[0] = serial;
    // With an empty event mask the X server sends the event to the client that created the window.
    XSendEvent(gDisplay, window, False, NoEventMask, &e);
    XFlush(gDisplay);
}

void Focus(unsigned long window) {
    XSetInputFocus(gDisplay, window, RevertToParent, CurrentTime);
    // XSync returns only after the server has processed the focus change.
    XSync(gDisplay, False);
}

bool WindowManagerRunning() {
    // WM_S0 is screen 0's selection, so a window manager on another screen is not seen.
    return XGetSelectionOwner(gDisplay, XInternAtom(gDisplay, "WM_S0", False)) != None;
}

int InputExtensionOpcode() {
    // The opcode is looked up on the first call and kept for every later one; 0 records an absent
    // extension, so it is not queried again.
    static int opcode = -1;
    if (opcode < 0) {
        int event = 0, error = 0;
        if (!XQueryExtension(gDisplay, "XInputExtension", &opcode, &event, &error)) opcode = 0;
    }
    return opcode;
}

unsigned long ProbeWindow(bool Create) {
    static ::Window probe = 0;
    // The previous probe is always destroyed first, so at most one exists. With Create false, the
    // call only destroys it and returns 0.
    if (probe) XDestroyWindow(gDisplay, probe);
    probe = 0;
    if (Create) {
        const ::Window root = DefaultRootWindow(gDisplay);
        probe = XCreateSimpleWindow(gDisplay, root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(gDisplay, probe);
    }
    // XSync makes the create, map or destroy take effect on the server before the caller looks for
    // the window manager's response.
    XSync(gDisplay, False);
    return probe;
}

bool Framed(unsigned long window) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A failed query (for example, a window that is gone) gives false rather than an answer.
    if (!XQueryTree(gDisplay, window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    return parent != root;
}

void ScreenPosition(unsigned long window, int& x, int& y) {
    ::Window child = 0;
    // The zeros stand when the translation fails, because its result is not checked.
    x = y = 0;
    XTranslateCoordinates(gDisplay, window, DefaultRootWindow(gDisplay), 0, 0, &x, &y, &child);
}

bool WindowSize(unsigned long window, int& width, int& height) {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    width = height = 0;
    if (!XGetGeometry(gDisplay, window, &root, &x, &y, &w, &h, &border, &depth)) return false;
    // These are the inside sizes. XGetGeometry reports the border width separately, and it is
    // ignored here.
    width = int(w), height = int(h);
    return true;
}

unsigned long TransientFor(unsigned long window) {
    ::Window owner = 0;
    return XGetTransientForHint(gDisplay, window, &owner) ? owner : 0;
}

std::vector<uint32_t> ScreenPixels(int x, int y, int width, int height) {
    std::vector<uint32_t> pixels;
    const int screen = DefaultScreen(gDisplay);
    // A rectangle off the screen would be an X error, which ends the program.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > DisplayWidth(gDisplay, screen) ||
        y + height > DisplayHeight(gDisplay, screen))
        return pixels;
    const ::Window root = RootWindow(gDisplay, screen);
    // AllPlanes with ZPixmap gives whole pixel values, which XGetPixel reads below.
    XImage* img = XGetImage(gDisplay, root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img) return pixels;
    // The channel of a mask, scaled to eight bits.
    const auto channel = [](unsigned long value, unsigned long mask) {
        if (!mask) return 0u;
        int shift = 0;
        // The shift is the mask's lowest set bit. Example: the 16-bit red mask 0xF800 gives shift
        // 11 and max 31, so a channel value of 16 scales to 16 * 255 / 31 = 131, and 31 scales to
        // 255.
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long max = mask >> shift;
        return unsigned(((value & mask) >> shift) * 255 / max);
    };
    // Pixels go row by row, left to right, one 32-bit value each with its top byte 0.
    pixels.reserve(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(img, col, row);
            pixels.push_back(channel(p, img->red_mask) << 16 | channel(p, img->green_mask) << 8 |
                             channel(p, img->blue_mask));
        }
    XDestroyImage(img);
    return pixels;
}

bool StackedAbove(unsigned long upper, unsigned long lower) {
    // Under a window manager the windows lie in its frames: the frames are stacked.
    upper = TopLevelOf(upper);
    lower = TopLevelOf(lower);
    // Either window being gone, or having no top-level window, gives false.
    if (!upper || !lower) return false;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(gDisplay, DefaultRootWindow(gDisplay), &root, &parent, &children, &count)) return false;
    int up = -1, low = -1; // the order is bottom to top
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == upper) up = int(i);
        if (children[i] == lower) low = int(i);
    }
    if (children) XFree(children);
    // Both must be direct children of the root. A later index in the bottom-to-top list means
    // higher in the stack.
    return up >= 0 && low >= 0 && up > low;
}

namespace {
// A window may go between two requests (a frame the window manager takes away): an X error then
// answers "none" instead of ending the program.
bool gXError = false;
int NoteXError(::Display*, XErrorEvent*) {
    // Only the fact of an error is kept. The return value of an Xlib error handler is ignored.
    gXError = true;
    return 0;
}
// The constructor installs NoteXError and clears the flag. The destructor calls XSync before
// restoring the previous handler, so errors from requests made within the scope arrive while
// NoteXError still catches them; left to the previous handler, an error could end the program.
struct TErrorsNoted {
    int (*Previous)(::Display*, XErrorEvent*);
    TErrorsNoted() : Previous(XSetErrorHandler(NoteXError)) { gXError = false; }
    ~TErrorsNoted() {
        XSync(gDisplay, False);
        XSetErrorHandler(Previous);
    }
};
} // namespace

unsigned long TopLevelAt(int x, int y) {
    TErrorsNoted noted;
    const ::Window root = DefaultRootWindow(gDisplay);
    ::Window child = 0;
    int cx = 0, cy = 0;
    // Translating from the root to the root yields, as child, the root's child that contains the
    // point. That child is None over the bare root, and a failed call gives 0 too.
    if (!XTranslateCoordinates(gDisplay, root, root, x, y, &cx, &cy, &child)) return 0;
    return child;
}

unsigned long TopLevelOf(unsigned long window) {
    TErrorsNoted noted;
    const ::Window root = DefaultRootWindow(gDisplay);
    ::Window w = window;
    // The walk climbs parents until the parent is the root. It gives up after 16 levels, and it
    // ends with 0 for the root itself, whose parent is None.
    for (int depth = 0; w && depth < 16; ++depth) {
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        const Status ok = XQueryTree(gDisplay, w, &r, &parent, &children, &count);
        if (children) XFree(children);
        // XQueryTree waits for its reply, so an error for this window has already reached
        // NoteXError when the flag is read.
        if (!ok || gXError) return 0;
        if (parent == root) return w;
        w = parent;
    }
    return 0;
}

} // namespace xserver
