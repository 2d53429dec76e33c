/*
 * Unit tests for the tools library's popup helpers: the most-recently-used list, special rows, the
 * popup list box, the size grip, the sizing bar and the drop-down form. Each test builds its
 * controls alone or on a throwaway host form, drives them through setters, window messages or
 * stream round trips, and checks the results. The popup list box's incremental search reads time
 * through a replaceable static tick source, which one test swaps and restores. Class registration
 * and global references are process-wide, so the test that sets them undoes them before it ends.
 * Several tests need a real widget handle and pumped events, so they call HandleNeeded, Show or
 * PumpEvents before checking geometry or pixels.
 */
#include "ToolsTestUtil.h"

#include "lib/tools/DropDownFormEh.h"
#include "platform/classes/ComponentStreams.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/WinApi.h"
#include "ui/UiTestUtil.h"

#include <QWidget>

#include <gtest/gtest.h>

// Duplicates are matched without regard to case by default, so the third Add finds "WORD" and
// moves it to the newest end, index 1, keeping its first spelling.
TEST(MRUList, AddMovesDuplicatesAndTrimsTheOldest) {
    TMRUListEh mru(nullptr);
    mru.Add(S("WORD"));
    mru.Add(S("other"));
    mru.Add(S("word"));
    EXPECT_EQ(mru.Items()->Count(), 2);
    EXPECT_EQ(mru.Items()->Strings(1), S("WORD"));
    // Once matching is case-sensitive, "word" is a new entry and the count rises to three; a
    // string of spaces only is not added at all.
    mru.SetCaseSensitive(true);
    mru.Add(S("word"));
    EXPECT_EQ(mru.Items()->Count(), 3);
    mru.Add(S("   "));
    EXPECT_EQ(mru.Items()->Count(), 3);

    TMRUListEh two(nullptr);
    // With a limit of 2, adding "c" drops "a" from the front, which shows that the oldest items
    // sit first and the newest last.
    two.SetLimit(2);
    two.Add(S("a"));
    two.Add(S("b"));
    two.Add(S("c"));
    EXPECT_EQ(two.Items()->CommaText(), S("b,c"));
    two.SetLimit(-5); // counts as 0
    EXPECT_EQ(two.Items()->Count(), 0);
}

// The prefix "мос" matches three of the four items case-insensitively; "Минск" does not match.
TEST(MRUList, FilterByPrefix) {
    TMRUListEh mru(nullptr);
    for (const char* s : {"Москва", "мост", "Минск", "москит"})
        mru.Add(S(s));
    TStringList out;
    EXPECT_TRUE(mru.FilterItemsTo(&out, S("мос")));
    EXPECT_EQ(out.Count(), 3);
    // The handler gets the default verdict in accept and may overturn it, so inverting it keeps
    // only the one non-matching item; out holds 1 rather than 4, so each call refills the target
    // instead of appending to it.
    mru.OnFilterItem = TFilterMRUItemEventEh::Callable([](TObject*, bool& accept) { accept = !accept; });
    EXPECT_TRUE(mru.FilterItemsTo(&out, S("мос")));
    EXPECT_EQ(out.Count(), 1);
    EXPECT_EQ(out.Strings(0), S("Минск"));
}

// The exception thrown from the target's OnChange is not swallowed by FilterItemsTo but propagates
// out of it.
TEST(MRUList, FilterTargetThatRaisesWhenUpdatedReachesTheCaller) {
    TMRUListEh mru(nullptr);
    mru.Add(S("мост"));
    TStringList out;
    out.OnChange = TNotifyEvent::Callable([](TObject*) { throw Exception("target refused"); });
    EXPECT_THROW(mru.FilterItemsTo(&out, S("мо")), Exception);
    EXPECT_EQ(out.Count(), 1); // filled before the update ended
}

// Cells are split on semicolons; a quoted cell keeps its inner semicolon and loses its quotes, an
// unquoted cell keeps its leading spaces, and an index past the end yields an empty string.
TEST(SpecRow, CellsTextAndKeys) {
    TSpecRowEh row(nullptr);
    row.SetCellsText(S("A;\"B;C\";  D"));
    ASSERT_EQ(row.CellCount(), 3);
    EXPECT_EQ(row.GetCellText(0), S("A"));
    EXPECT_EQ(row.GetCellText(1), S("B;C"));
    EXPECT_EQ(row.GetCellText(2), S("  D"));
    EXPECT_EQ(row.GetCellText(3), String());
    EXPECT_EQ(row.ShortCut(), 32814);
    // With the same value, LocateKey fails here and succeeds further down once the row has been
    // made visible.
    row.SetValue(Variant(5));
    EXPECT_FALSE(row.LocateKey(Variant(5)));
    int changes = 0;
    row.OnChanged = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    // The two property writes inside BeginUpdate/EndUpdate raise no OnChanged until EndUpdate,
    // which reports them as one change.
    row.BeginUpdate();
    row.SetVisible(true);
    row.SetColor(clRed);
    EXPECT_EQ(changes, 0);
    row.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(row.LocateKey(Variant(5)));
    // Assign copies the cells, the colour and the visibility.
    TSpecRowEh copy(nullptr);
    copy.Assign(&row);
    EXPECT_EQ(copy.GetCellText(1), S("B;C"));
    EXPECT_EQ(copy.Color(), clRed);
    EXPECT_TRUE(copy.Visible());
}

// A NUL character ends the cells text, so ";C" after it is ignored and a text made of NUL alone
// yields no cells.
TEST(SpecRow, NulEndsTheCellsTextAndAFontWriteNotifiesOnce) {
    TSpecRowEh row(nullptr);
    row.SetCellsText(S("A;B") + QChar(0) + S(";C"));
    ASSERT_EQ(row.CellCount(), 2);
    EXPECT_EQ(row.GetCellText(1), S("B"));
    row.SetCellsText(QString(QChar(0)));
    EXPECT_EQ(row.CellCount(), 0);

    int changes = 0;
    row.OnChanged = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    // SetFont raises OnChanged exactly once, marks the font as assigned and copies the new size.
    TFont f;
    f.SetSize(f.Size() + 3);
    row.SetFont(&f);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(row.FontAssigned());
    EXPECT_EQ(row.Font()->Size(), f.Size());
}

// The change is checked relative to the raised height, so the test does not depend on the absolute
// border size.
TEST(PopupListbox, FlatLookDropsThePaintedBorder) {
    TPopupListboxEh list(nullptr);
    const int raised = list.NonClientHeight();
    list.SetCtl3D(false); // a plain one-pixel line instead of the two-pixel raised edge
    EXPECT_EQ(list.NonClientHeight(), raised - 2);
    list.SetCtl3D(true);
    EXPECT_EQ(list.NonClientHeight(), raised);
}

// Height is snapped to whole rows: nc + 66 with 16-pixel rows gives 4 rows, so the height becomes
// nc + 64 and 2 pixels are dropped. A height of 10 still keeps one full row.
TEST(PopupListbox, HeightSnapsToWholeRowsAndSearchIncrementally) {
    TPopupListboxEh list(nullptr);
    list.SetItemHeight(16);
    const int nc = list.NonClientHeight();
    list.SetBounds(0, 0, 100, nc + 66);
    EXPECT_EQ(list.RowCount(), 4);
    EXPECT_EQ(list.Height(), nc + 64);
    list.SetBounds(0, 0, 100, 10);
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Height(), nc + 16);
    // Never smaller than a scroll bar.
    list.SetBounds(0, 0, 2, 10);
    EXPECT_EQ(list.Width(), GetSystemMetrics(SM_CXVSCROLL));
    // With 1-pixel rows the height stops at the larger of one row plus the border and the
    // horizontal scroll bar height.
    list.SetItemHeight(1);
    list.SetBounds(0, 0, 100, 1);
    EXPECT_EQ(list.Height(), std::max(nc + 1, GetSystemMetrics(SM_CYHSCROLL)));
    list.SetItemHeight(16);
    // The popup list does not accept focus, so the search below is fed with WM_CHAR through
    // Perform.
    EXPECT_FALSE(list.CanFocus());

    for (const char* s : {"apple", "banana", "blueberry", "cherry"})
        list.Items()->Add(S(s));
    // The static tick source is swapped for a controllable clock: "b" then "l" 500 ms later extend
    // the search to "bl" and select blueberry at index 2, while the 2500 ms pause restarts the
    // search, so "c" alone selects cherry.
    static uint32_t now = 10000;
    TPopupListboxEh::TickCount = [] { return now; };
    list.Perform(WM_CHAR, 'b', 0);
    now += 500;
    list.Perform(WM_CHAR, 'l', 0);
    EXPECT_EQ(list.ItemIndex(), 2);
    now += 2500;
    list.Perform(WM_CHAR, 'c', 0);
    EXPECT_EQ(list.ItemIndex(), 3);
    EXPECT_EQ(list.SearchText(), S("c"));
    // Forty keystrokes leave a search text of 32 characters, so the text is capped there; Escape
    // (27) then clears it.
    for (int i = 0; i < 40; ++i)
        list.Perform(WM_CHAR, 'x', 0);
    EXPECT_EQ(list.SearchText().size(), 32);
    list.Perform(WM_CHAR, 27, 0);
    EXPECT_TRUE(list.SearchText().isEmpty());
    // An index of -1 is accepted here without error.
    list.InvalidateIndex(-1);
    // The real tick source is restored so later tests see real time.
    TPopupListboxEh::TickCount = &GetTickCount;
}

// In a 17×17 grip the top-right triangle has its right angle at (17, 0), with its other corners on
// the right and top edges.
TEST(SizeGrip, CornersTrianglesAndDrags) {
    TForm host(nullptr);
    host.SetBounds(100, 100, 200, 150);
    auto* grip = new TSizeGripEh(&host);
    grip->SetParent(&host);
    static_cast<TControl*>(grip)->SetBounds(0, 0, 17, 17);
    grip->SetPosition(sgpTopRight);
    EXPECT_EQ(grip->TrianglePoints(), (std::vector<TPoint>{TPoint(17, 16), TPoint(17, 0), TPoint(1, 0)}));
    // ChangePosition(sgcpToTop) moves a bottom grip to the top on the same side, and leaves a grip
    // that is already at the top where it is.
    grip->SetPosition(sgpBottomLeft);
    grip->ChangePosition(sgcpToTop);
    EXPECT_EQ(grip->Position(), sgpTopLeft);
    grip->SetPosition(sgpTopRight);
    grip->ChangePosition(sgcpToTop);
    EXPECT_EQ(grip->Position(), sgpTopRight);

    // Dragging a bottom-right grip grows the host's client area by exactly the drag distances.
    grip->SetPosition(sgpBottomRight);
    const int cw = host.ClientWidth(), ch = host.ClientHeight();
    grip->DragBy(50, 20);
    EXPECT_EQ(host.ClientWidth(), cw + 50);
    EXPECT_EQ(host.ClientHeight(), ch + 20);

    // A bottom-left grip dragged 30 pixels left keeps the host's right edge fixed and widens it by
    // 30; the expected width is the earlier client width plus the frame (Width − ClientWidth) plus
    // 30.
    grip->SetPosition(sgpBottomLeft);
    const int right = host.Left() + host.Width();
    grip->DragBy(-30, 0);
    EXPECT_EQ(host.Left() + host.Width(), right);
    EXPECT_EQ(host.Width(), cw + 50 + (host.Width() - host.ClientWidth()) + 30);
}

namespace {
// Records when ReturnParams runs relative to the callback, while keeping the base behaviour.
class TRecordingForm : public TCustomDropDownFormEh {
    KVT_CLASS(TRecordingForm, TCustomDropDownFormEh)
public:
    using TCustomDropDownFormEh::TCustomDropDownFormEh;
    std::vector<std::string> Log;
    void ReturnParams(TComponent* Host, TDynVarsEh* DynParams) override {
        Log.push_back("return");
        TCustomDropDownFormEh::ReturnParams(Host, DynParams);
    }
};
} // namespace

// The form is 105 pixels wide against a 100-pixel anchor, so daCenter shifts it left; it opens one
// pixel below the anchor's bottom edge, with the grip at the bottom right and the close button
// shown.
TEST(DropDownForm, NonModalRunReportsThroughItsCallback) {
    TForm owner(nullptr);
    owner.SetBounds(50, 50, 300, 200);
    auto* anchor = new TEdit(&owner);
    anchor->SetParent(&owner);
    anchor->SetBounds(10, 10, 100, 21);
    owner.Show();
    TRecordingForm form(nullptr);
    form.SetBounds(0, 0, 105, 80);
    std::vector<bool> accepts;
    auto cb = TDropDownFormCallbackProcEh::Callable(
        [&](TCustomForm*, bool accept, TDynVarsEh*, TDropDownFormSysParams*) {
            form.Log.push_back("callback");
            accepts.push_back(accept);
        });
    TDynVarsEh vars(nullptr);
    form.ExecuteNomodal(anchor, anchor, daCenter, &vars, nullptr, cb);
    EXPECT_TRUE(form.Visible());
    const TPoint p = anchor->ClientToScreen(TPoint(0, 0));
    EXPECT_EQ(form.Left(), p.X - 2); // 5 wider than the anchor: 2 to the left
    EXPECT_EQ(form.Top(), p.Y + anchor->Height() + 1);
    EXPECT_EQ(form.SizeGrip()->Position(), sgpBottomRight);
    EXPECT_TRUE(form.CloseButton()->Visible());

    // The close button: not accepted, nothing returned.
    form.CloseButton()->ButtonControl()->Click();
    EXPECT_EQ(accepts, std::vector<bool>{false});
    EXPECT_EQ(form.Log, std::vector<std::string>{"callback"});
    EXPECT_FALSE(form.Visible());
    // A second close finds no callback.
    form.Close();
    EXPECT_EQ(accepts.size(), 1u);

    // Accepting returns the values before the callback runs.
    form.Log.clear();
    // With mrOk set, Close counts as accepted: ReturnParams runs first, then the callback with
    // true.
    form.ExecuteNomodal(anchor, anchor, daLeft, &vars, nullptr, cb);
    form.SetModalResult(mrOk);
    form.Close();
    EXPECT_EQ(form.Log, (std::vector<std::string>{"return", "callback"}));
    EXPECT_EQ(accepts.back(), true);

    // A second run on an open form ends the first as not accepted.
    form.ExecuteNomodal(anchor, anchor, daLeft, &vars, nullptr, cb);
    form.ExecuteNomodal(anchor, anchor, daLeft, &vars, nullptr, cb);
    EXPECT_EQ(accepts.size(), 3u);
    EXPECT_EQ(accepts[2], false);
    // This Close ends the second run, making four callback calls in total.
    form.Close();
    EXPECT_EQ(accepts.size(), 4u);

    // A callback that raises: the error reaches the closer, and the form's own close still runs.
    int onClose = 0;
    form.OnClose = TCloseEvent::Callable([&](TObject*, TCloseAction&) { ++onClose; });
    form.ExecuteNomodal(
        anchor, anchor, daLeft, &vars, nullptr,
        TDropDownFormCallbackProcEh::Callable(
            [](TCustomForm*, bool, TDynVarsEh*, TDropDownFormSysParams*) { throw Exception(S("refused")); }));
    // The raising callback still lets OnClose run once, and the form drops the callback
    // afterwards.
    EXPECT_THROW(form.Close(), Exception);
    EXPECT_EQ(onClose, 1);
    EXPECT_EQ(form.CallbackProc(), nullptr);
}

// Freeing a form whose callback is still pending calls that callback once with accept false.
TEST(DropDownForm, FreedWhilePendingReleasesItsOpener) {
    TForm owner(nullptr);
    owner.SetBounds(50, 50, 300, 200);
    auto* anchor = new TEdit(&owner);
    anchor->SetParent(&owner);
    owner.Show();
    int calls = 0;
    bool accepted = true;
    auto* form = new TCustomDropDownFormEh(nullptr);
    form->ExecuteNomodal(anchor, anchor, daLeft, nullptr, nullptr,
                         TDropDownFormCallbackProcEh::Callable(
                             [&](TCustomForm*, bool a, TDynVarsEh*, TDropDownFormSysParams*) {
                                 ++calls;
                                 accepted = a;
                             }));
    form->Free();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(accepted);

    // An opener that goes first forgets its callback: nothing calls it later.
    auto* form2 = new TCustomDropDownFormEh(nullptr);
    form2->ExecuteNomodal(anchor, anchor, daLeft, nullptr, nullptr,
                          TDropDownFormCallbackProcEh::Callable(
                              [&](TCustomForm*, bool, TDynVarsEh*, TDropDownFormSysParams*) { ++calls; }));
    form2->ForgetCallback();
    form2->Free();
    EXPECT_EQ(calls, 1);
}

// The grab band is half the bar's height, using integer division and recomputed on Resize: 9 gives
// 4 and 20 gives 10.
TEST(DropDownForm, SizingBarGrabBand) {
    TDDFSizingBarEh bar(nullptr);
    bar.SetBounds(0, 0, 100, 9);
    bar.Resize();
    EXPECT_EQ(bar.SizingArea(), 4);
    bar.SetBounds(0, 0, 100, 20);
    bar.Resize();
    EXPECT_EQ(bar.SizingArea(), 10);
}

namespace {
class TCityForm : public TCustomDropDownFormEh {
    KVT_CLASS(TCityForm, TCustomDropDownFormEh)
public:
    using TCustomDropDownFormEh::TCustomDropDownFormEh;
};
// Points at a form on the test's stack only while that test runs; the registered getter reads it
// on each call.
TCityForm* gCityForm = nullptr;
} // namespace

// GetGlobalRef returns null until RegisterGlobalRef supplies a getter, and registering nullptr
// removes it again. UnRegisterClass at the end leaves no entry in the registry for later tests.
TEST(DropDownForm, ClassesAreFoundByNameWithTheirGlobalInstance) {
    EXPECT_EQ(GetClass(S("TCustomDropDownFormEh")), &TCustomDropDownFormEh::StaticClassInfo());
    EXPECT_EQ(GetClass(S("TSizeGripEh")), &TSizeGripEh::StaticClassInfo());
    RegisterComponentClass<TCityForm>();
    TClass cls = GetClass(S("TCityForm"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(TCustomDropDownFormEh::GetGlobalRef(cls), nullptr);
    TCityForm form(nullptr);
    gCityForm = &form;
    TCustomDropDownFormEh::RegisterGlobalRef(cls,
                                             [] { return static_cast<TCustomDropDownFormEh*>(gCityForm); });
    EXPECT_EQ(TCustomDropDownFormEh::GetGlobalRef(cls), &form);
    TCustomDropDownFormEh::RegisterGlobalRef(cls, nullptr);
    EXPECT_EQ(TCustomDropDownFormEh::GetGlobalRef(cls), nullptr);
    UnRegisterClass(TCityForm::StaticClassInfo());
}

namespace {
// A form whose stored layout binds its exchange handlers by name.
class TStoredCityForm : public TCustomDropDownFormEh {
    KVT_CLASS(TStoredCityForm, TCustomDropDownFormEh)
public:
    using TCustomDropDownFormEh::TCustomDropDownFormEh;
    std::vector<std::string> Log;
    void CityInit(TCustomDropDownFormEh*, TDynVarsEh*) { Log.push_back("init"); }
    void CityReturn(TCustomDropDownFormEh*, TDynVarsEh*) { Log.push_back("return"); }
};
} // namespace

// Publishes the two handlers by name, so reading the text layout can bind "CityInit" and
// "CityReturn" to the events.
KVT_PUBLISHED_METHODS(TStoredCityForm) {
    M.Method("CityInit", &TStoredCityForm::CityInit);
    M.Method("CityReturn", &TStoredCityForm::CityReturn);
}

// The text layout is converted to the binary format and read into the existing form, after which
// InitForm and ReturnParams reach the bound handlers in order.
TEST(DropDownForm, StoredLayoutBindsTheExchangeEventsAndNoBorderStyle) {
    TStoredCityForm form(nullptr);
    form.SetName(S("CityForm"));
    const QByteArray text = "object CityForm: TStoredCityForm\n"
                            "  OnInitForm = CityInit\n"
                            "  OnReturnParams = CityReturn\n"
                            "end\n";
    TMemoryStream in, bin;
    in.WriteBuffer(text.constData(), Integer(text.size()));
    in.SetPosition(0);
    ObjectTextToBinary(&in, &bin);
    bin.SetPosition(0);
    ReadComponent(&bin, &form);
    form.InitForm(nullptr, nullptr);
    form.ReturnParams(nullptr, nullptr);
    EXPECT_EQ(form.Log, (std::vector<std::string>{"init", "return"}));

    // Written back: the handlers by name; the border style, which the form keeps, is not stored.
    TMemoryStream out, outText;
    WriteComponent(&out, &form);
    out.SetPosition(0);
    ObjectBinaryToText(&out, &outText);
    const QString written =
        QString::fromUtf8(static_cast<const char*>(outText.Memory()), int(outText.Size()));
    EXPECT_TRUE(written.contains(S("OnInitForm = CityInit"))) << written.toStdString();
    EXPECT_TRUE(written.contains(S("OnReturnParams = CityReturn")));
    EXPECT_FALSE(written.contains(S("BorderStyle")));
    // BorderStyle is a read-only property that reads bsNone, which is why the writer leaves it
    // out.
    const PPropInfo border = GetPropInfo(&form, S("BorderStyle"));
    ASSERT_NE(border, nullptr);
    EXPECT_FALSE(border->CanWrite());
    EXPECT_EQ(GetEnumProp(&form, S("BorderStyle")), S("bsNone"));
}

// Setting external items switches the list to virtual owner-draw, and it serves each row's text
// and object from the external list by index.
TEST(PopupListbox, ExtItemsServeTheRowsVirtually) {
    TPopupListboxEh list(nullptr);
    TStringList ext;
    ext.Add(S("альфа"));
    ext.AddObject(S("бета"), &list);
    list.SetExtItems(&ext);
    EXPECT_EQ(list.Style(), lbVirtualOwnerDraw);
    EXPECT_EQ(list.Count(), 2);
    String text;
    list.ItemText(&list, 1, text);
    EXPECT_EQ(text, S("бета"));
    TObject* obj = nullptr;
    list.ExtItemObject(&list, 1, obj);
    EXPECT_EQ(obj, &list);
    // Removing the external items restores lbOwnerDrawFixed, and ItemText then leaves the caller's
    // string unchanged.
    list.SetExtItems(nullptr);
    EXPECT_EQ(list.Style(), lbOwnerDrawFixed);
    String untouched = S("x");
    list.ItemText(&list, 0, untouched);
    EXPECT_EQ(untouched, S("x"));
}

// A 20-pixel bar at the bottom has a 10-pixel grab band at its bottom.
TEST(DropDownForm, SizingBarDragResizesTheHost) {
    TForm host(nullptr);
    host.SetBounds(100, 100, 200, 150);
    auto* bar = new TDDFSizingBarEh(&host);
    bar->SetParent(&host);
    bar->SetHostControl(&host);
    bar->SetAlign(alBottom);
    bar->SetHeight(20);
    bar->Resize();
    host.HandleNeeded();
    // A press at y = 15 arms the drag, and the move to y = 35 adds 20 to the host's height (150 →
    // 170). Mouse capture is set by hand because the messages go through Perform.
    bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(50, 15)); // inside the bottom 10 pixels
    bar->SetMouseCapture(true);
    bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(50, 35));
    EXPECT_EQ(host.Height(), 170);
    bar->Perform(WM_LBUTTONUP, 0, PointToLParam(50, 35));
    bar->SetMouseCapture(false);
    // A press outside the band arms nothing.
    bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(50, 2));
    bar->SetMouseCapture(true);
    bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(50, 30));
    EXPECT_EQ(host.Height(), 170);
    bar->SetMouseCapture(false);
}

// A focused row with images gets its focus rectangle round the text only: the image strip at the
// left keeps the plain highlight.
TEST(PopupListbox, FocusRectangleLeavesTheImageStripOut) {
    // With 8-pixel images, the first pixel on the row's top line that differs from the highlight
    // colour should lie 8 + 4 pixels past the row's left edge.
    TCustomImageList images(8, 8);
    TBitmap bmp;
    bmp.SetSize(8, 8);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(TRect(0, 0, 8, 8));
    images.Add(&bmp, nullptr);
    TPopupListboxEh list(nullptr);
    list.SetImageList(&images);
    list.SetItemHeight(18);
    for (const char* s : {"один", "два"})
        list.Items()->Add(S(s));
    list.SetBounds(0, 0, 120, list.NonClientHeight() + 36);
    list.SetItemIndex(0);
    list.Show();
    PumpEvents(10);
    const QImage img = list.Widget()->grab().toImage();
    const TRect row = list.ItemRect(0);
    // The client origin is mapped from screen to widget coordinates so that row coordinates can
    // index the grabbed image.
    const QPoint org = list.Widget()->mapFromGlobal(QPoint(list.ClientOrigin().X, list.ClientOrigin().Y));
    const QColor highlight = ColorToQColor(clHighlight);
    // Along the row's top line: inside the strip the highlight is untouched; the focus dots
    // start where the text part begins.
    int firstDot = -1;
    for (int x = row.Left; x < row.Right && firstDot < 0; ++x)
        if (img.pixelColor(org.x() + x, org.y() + row.Top) != highlight) firstDot = x;
    img.save(ScreenshotPath(QStringLiteral("popuplist-focus")));
    img.save(ScreenshotPath(QStringLiteral("popuplist-focus")));
    EXPECT_EQ(firstDot, row.Left + images.Width() + 4);
    list.Hide();
}

// With themes the grip's dots sit in the grip's own corner, for each of the four.
TEST(SizeGrip, ThemedDotsSitInTheGripsCorner) {
    // Themes are on only inside this scope. For each position, the midpoint of the painted ink's
    // bounding box must fall in the grip's matching half: Left + Right < 20 means the left half of
    // the 20-pixel grip, and Top + Bottom < 20 means the top half.
    ThemeScope themed(true);
    TForm host(nullptr);
    host.SetBounds(100, 100, 200, 150);
    auto* grip = new TSizeGripEh(&host);
    grip->SetParent(&host);
    static_cast<TControl*>(grip)->SetBounds(0, 0, 20, 20);
    host.HandleNeeded();
    for (TSizeGripPostion pos : {sgpTopLeft, sgpTopRight, sgpBottomLeft, sgpBottomRight}) {
        grip->SetPosition(pos);
        Board b(20, 20, grip->Color());
        grip->PaintTo(b.C(), 0, 0);
        const TRect ink = b.Ink(grip->Color());
        ASSERT_FALSE(ink.IsEmpty()) << int(pos);
        const bool left = pos == sgpTopLeft || pos == sgpBottomLeft;
        const bool top = pos == sgpTopLeft || pos == sgpTopRight;
        EXPECT_EQ(left, ink.Left + ink.Right < 20) << int(pos);
        EXPECT_EQ(top, ink.Top + ink.Bottom < 20) << int(pos);
    }
}
