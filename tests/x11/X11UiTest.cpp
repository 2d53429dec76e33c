// The window layer under real X input: what the keyboard and the pointer become as messages.

#include "XInput.h"

#include "platform/ui/WinApi.h"

using namespace xinput;

namespace {

// Records the key and character messages it gets.
class TKeyProbe : public TCustomControl {
    KVT_CLASS(TKeyProbe, TCustomControl)
public:
    explicit TKeyProbe(TComponent* o) : TCustomControl(o) { FTabStop = true; }
    std::vector<std::pair<UINT, WPARAM>> Got;
    void Dispatch(TMessage& M) override {
        if (M.Msg == WM_GETDLGCODE) {
            M.Result = DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
            return;
        }
        if (M.Msg == WM_KEYDOWN || M.Msg == WM_CHAR || M.Msg == WM_SYSCHAR) Got.push_back({M.Msg, M.WParam});
        TCustomControl::Dispatch(M);
    }
};

class X11Ui : public XInputTest {
protected:
    TKeyProbe* Probe = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(300, 200);
        Probe = Create<TKeyProbe>(Form);
        Probe->SetParent(Form);
        Probe->SetBounds(10, 10, 200, 100);
        Probe->SetFocus();
        Settle();
        ASSERT_TRUE(Probe->Focused());
    }
    std::vector<WPARAM> Chars() {
        std::vector<WPARAM> c;
        for (auto& [m, w] : Probe->Got)
            if (m == WM_CHAR) c.push_back(w);
        return c;
    }
};

} // namespace

// The characters the platform sends for keys and chords.
TEST_F(X11Ui, KeysBecomeThePlatformsCharacters) {
    const struct {
        const char* Chord;
        std::vector<WPARAM> Chars;
    } cases[] = {
        {"Return", {13}}, {"ctrl+Return", {10}}, {"KP_Enter", {13}}, {"Escape", {27}}, {"BackSpace", {8}},
        {"Tab", {9}},     {"a", {'a'}},          {"shift+a", {'A'}}, {"ctrl+a", {1}},  {"Left", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Chord);
        Probe->Got.clear();
        Key(c.Chord);
        EXPECT_EQ(Chars(), c.Chars);
    }
}
