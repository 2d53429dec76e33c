// The window-system wrappers of the library's platform layer, on a real form, edit and bitmap.

#include "ToolsTestUtil.h"

#include "lib/tools/PlatformEhSys.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <gtest/gtest.h>

#include <memory>

TEST(PlatformSys, TextDrawingAndMapping) {
    Board b(120, 40);
    b.C()->Font()->SetColor(clBlack);
    HDC dc = b.C()->Handle();
    TRect r(0, 0, 120, 40);
    // DT_CALCRECT only measures: it returns the text height and widens r, leaving the board
    // untouched.
    const int h = SysDrawText(dc, QStringLiteral("Wg"), -1, r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_GT(h, 0);
    EXPECT_GT(r.Width(), 0);
    // An inverted rect means no pixel was inked.
    EXPECT_EQ(b.Ink(), TRect(120, 40, 0, 0)); // measuring draws nothing
    TRect r2(0, 0, 120, 40);
    // The Ex variant with the same flags gives the same height and the same rect.
    EXPECT_EQ(SysDrawTextEx(dc, QStringLiteral("Wg"), -1, r2, DT_SINGLELINE | DT_CALCRECT, nullptr), h);
    EXPECT_EQ(r2, r);

    SysExtTextOut(dc, 2, 2, 0, nullptr, QStringLiteral("W"), -1);
    const TRect ink = b.Ink();
    EXPECT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.Left, 2);
    // A count past the text's end draws the text as it is.
    Board past(120, 40);
    past.C()->Font()->SetColor(clBlack);
    // A count of 5000 for one character still inks the same pixels as -1 does.
    SysExtTextOut(past.C()->Handle(), 2, 2, 0, nullptr, QStringLiteral("W"), 5000);
    EXPECT_EQ(past.Ink(), ink);

    TPoint corners[2] = {TPoint(1, 2), TPoint(30, 40)};
    // Both points are mapped in place and the call reports success.
    EXPECT_TRUE(SysLPtoDP(dc, corners));
    EXPECT_EQ(corners[0], TPoint(1, 2)); // the board's mapping is the identity
    EXPECT_EQ(corners[1], TPoint(30, 40));

    HRGNEh rgn =
        SysCreatePolygonRgn({TPoint(0, 0), TPoint(10, 0), TPoint(10, 10), TPoint(99, 99)}, 3, ALTERNATE);
    TRect box;
    GetRgnBox(rgn, &box);
    EXPECT_EQ(box, TRect(0, 0, 10, 10)); // only Count points take part
    DeleteObject(rgn);
}

TEST(PlatformSys, MessagesSelectionAndRepaintRequests) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 200, 100);
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    form->HandleNeeded();
    HWND h = edit->Handle();

    SysSendTextMessage(h, WM_SETTEXT, 0, QStringLiteral("hello"));
    // The text message sets the edit's text, and the length query then returns 5 for it.
    EXPECT_EQ(edit->Text(), "hello");
    EXPECT_EQ(SysSendMessage(h, WM_GETTEXTLENGTH, 0, 0), 5);
    edit->SetSelStart(1);
    edit->SetSelLength(3);
    int s = -1, e = -1;
    // The selection comes back as start and end, the end being one past it: start 1 plus length 3
    // gives 4.
    SysGetEditSelection(h, &s, &e);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 4);

    const TRect part(0, 0, 5, 5);
    // The repaint and scroll wrappers return true for a live handle and false for a null one.
    EXPECT_TRUE(SysInvalidateRect(h, &part, true));
    EXPECT_TRUE(SysValidateRect(h, nullptr));
    EXPECT_TRUE(SysScrollWindow(h, 0, 2, nullptr, nullptr));
    EXPECT_TRUE(SysScrollWindowEx(h, 0, 0, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(SysInvalidateRect(nullptr, nullptr, false));

    // p starts at (-1, -1), so the comparison shows it was written with the real cursor position.
    TPoint p(-1, -1);
    CursorScreenPos(p);
    TPoint q;
    GetCursorPos(&q);
    EXPECT_EQ(p, q);
}

TEST(PlatformSys, BitmapsFromResources) {
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    TBitmap::RegisterResource(QStringLiteral("SYS_TEST_RED"), img);
    TBitmap bmp;
    // The name is registered in upper case and loaded in lower case, so resource names match
    // regardless of case.
    LoadBitmapFromResource(&bmp, 0, QStringLiteral("sys_test_red"));
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(bmp.Height(), 2);
    // LoadBitmapFromResource throws for an unknown name, whereas SysLoadBitmap returns null.
    EXPECT_THROW(LoadBitmapFromResource(&bmp, 0, QStringLiteral("NO_SUCH_BITMAP")), Exception);

    TGdiObject* handle = SysLoadBitmap(0, QStringLiteral("SYS_TEST_RED"));
    ASSERT_TRUE(handle != nullptr);
    DeleteObject(handle);
    EXPECT_TRUE(SysLoadBitmap(0, QStringLiteral("NO_SUCH_BITMAP")) == nullptr);
}

TEST(PlatformSys, OutlineMetricsOfTheSelectedFont) {
    Board b;
    OUTLINETEXTMETRICW otm{};
    // The struct is zero-filled and its size passed in; a nonzero return shows the selected font's
    // metrics were filled.
    EXPECT_GT(SysGetOutlineTextMetrics(b.C()->Handle(), sizeof(otm), &otm), 0u);
}
