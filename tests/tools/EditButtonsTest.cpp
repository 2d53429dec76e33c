/*
 * Tests the edit-button painter, its process-wide bitmap cache, the button settings objects, the
 * button control's press and repeat handling, and how system colour and style changes reach
 * controls. Most tests paint into an offscreen Board and read its pixels back. ThemeScope puts
 * classic or themed drawing in force for the block it is declared in. Tests that switch
 * ButtonBitmapCacheEnabled off switch it back on, because the cache is shared by every later test.
 * ButtonFixture builds a form holding one 17 x 21 button control, drives it with synthetic mouse
 * messages through Perform, and records each OnDown and OnClick.
 */
#include "ToolsTestUtil.h"
#include "ui/UiTestUtil.h"

#include "lib/tools/DBCtrlsEh.h"
#include "platform/classes/TypInfo.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

// ---------------------------------------------------------------------------------------------
// Painter

TEST(ButtonPainter, SpinOfOddHeightHasAMiddleLineInTheBorderColour) {
    // ThemeScope with false puts classic drawing in force for the rest of this block, so the
    // expected frame colours are the classic ones.
    ThemeScope classic(false);
    // An odd height of 21 splits into two halves of 10 rows with row 10 left over (21 = 10 + 1 +
    // 10); that spare row is the dividing line checked across the full width below.
    Board b(17, 21);
    const TColor border = TColor(RGB(0, 200, 0));
    // The arguments after the style are the pressed part, then flat, active and enabled, then the
    // check state; here the button is unpressed, 3-D, inactive and enabled.
    DrawStyledButton(b.C(), TRect(0, 0, 17, 21), border, bcsUpDownEh, 0, false, false, true, cbUnchecked);
    for (int x = 0; x < 17; ++x)
        EXPECT_EQ(b.At(x, 10), border) << x;
    // The rows just above and below row 10 are not the border colour, so the dividing line is
    // exactly one pixel thick.
    EXPECT_NE(b.At(8, 9), border);
    EXPECT_NE(b.At(8, 11), border);
    // Each half is a raised classic frame: dark shadow at its bottom-right edge, face inside.
    EXPECT_EQ(b.At(2, 2), TColor(ColorToRGB(clBtnFace)));
    // Column 16 is the last column; row 9 ends the top half and row 20 ends the bottom half, so
    // each half gets its own bottom-right shadow.
    EXPECT_EQ(b.At(16, 9), TColor(ColorToRGB(cl3DDkShadow)));
    EXPECT_EQ(b.At(16, 20), TColor(ColorToRGB(cl3DDkShadow)));
}

TEST(ButtonPainter, CheckBoxIsSquareAndCentred) {
    ThemeScope classic(false);
    // The board starts in lime, so anything the painter touches stands out against it.
    Board b(20, 12, clLime);
    DrawStyledButton(b.C(), TRect(0, 0, 20, 12), clWindow, bcsCheckboxEh, 0, false, false, true, cbChecked);
    // A 20 x 12 rect holds at most a 12 x 12 square; centred horizontally it starts at (20 - 12) /
    // 2 = 4 and ends at 16.
    EXPECT_EQ(b.Ink(clLime), TRect(4, 0, 16, 12));
}

TEST(ButtonPainter, FlatInactiveButtonKeepsABorder) {
    ThemeScope classic(false);
    Board b(16, 20);
    const TColor border = TColor(RGB(0, 0, 200));
    // The sixth argument is true, so this is a flat button, and it is inactive; the one-pixel
    // border must still be drawn on row 0 and row 19.
    DrawStyledButton(b.C(), TRect(0, 0, 16, 20), border, bcsEllipsisEh, 0, true, false, true, cbUnchecked);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(b.At(x, 0), border);
        EXPECT_EQ(b.At(x, 19), border);
    }
    // Three dots of 2 pixels with gaps of 2 in button text, centred in the inner 14 x 18.
    const TColor text = TColor(ColorToRGB(clBtnText));
    // Dots of 2 with gaps of 2 span 10 columns; centred in the 14-wide inner area from x = 1 they
    // start at 1 + (14 - 10) / 2 = 3, giving columns 3-4, 7-8 and 11-12; vertically, 1 + (18 - 2)
    // / 2 = 9 gives rows 9-10.
    EXPECT_EQ(b.At(3, 9), text);
    EXPECT_EQ(b.At(4, 10), text);
    EXPECT_NE(b.At(5, 9), text);
    EXPECT_EQ(b.At(7, 9), text);
    EXPECT_EQ(b.At(11, 9), text);
}

TEST(ButtonPainter, DisabledSignIsEmbossed) {
    ThemeScope classic(false);
    Board b(17, 17);
    // The enabled argument is false, so the minus sign is drawn in the disabled style.
    DrawStyledButton(b.C(), TRect(0, 0, 17, 17), clWindow, bcsMinusEh, 0, false, false, false, cbUnchecked);
    // Only the interior from 2 to 14 is scanned, which keeps the 2-pixel 3-D frame (also drawn in
    // shadow and highlight) out of the counts.
    int shadow = 0, light = 0;
    for (int y = 2; y < 15; ++y)
        for (int x = 2; x < 15; ++x) {
            shadow += b.At(x, y) == TColor(ColorToRGB(clBtnShadow));
            light += b.At(x, y) == TColor(ColorToRGB(clBtnHighlight));
        }
    // An embossed sign needs pixels of both colours; a sign drawn in a single flat colour would
    // leave one of the counts at zero.
    EXPECT_GT(shadow, 0);
    EXPECT_GT(light, 0);
}

TEST(ButtonPainter, CacheRendersEachLookOnce) {
    ThemeScope classic(false);
    TButtonBitmapInfoEh info;
    info.Size = TPoint(15, 18);
    info.BitmapType = bcsPlusEh;
    // The cache hands back the same bitmap pointer for an identical request, so callers must not
    // free or change it.
    TBitmap* a = ButtonsBitmapCache().GetButtonBitmap(info);
    EXPECT_EQ(ButtonsBitmapCache().GetButtonBitmap(info), a);
    info.Pressed = true;
    // Pressed is part of the cache key, so changing it yields a different bitmap.
    EXPECT_NE(ButtonsBitmapCache().GetButtonBitmap(info), a);
    const int n = ButtonsBitmapCache().Count();
    TButtonBitmapInfoEh neg = info;
    // A negative size and a zero size share one entry: the count rises by one, not two, so
    // negative sizes end up keyed as 0 x 0.
    neg.Size = TPoint(-5, -1);
    TBitmap* z = ButtonsBitmapCache().GetButtonBitmap(neg);
    neg.Size = TPoint(0, 0);
    EXPECT_EQ(ButtonsBitmapCache().GetButtonBitmap(neg), z);
    EXPECT_EQ(ButtonsBitmapCache().Count(), n + 1);
    // Emptying the cache here means the comparisons below start from nothing cached.
    ResetButtonBitmapCache();
    EXPECT_EQ(ButtonsBitmapCache().Count(), 0);

    // The cached and the direct way draw the same pixels.
    for (TDrawButtonControlStyleEh st :
         {bcsDropDownEh, bcsEllipsisEh, bcsUpDownEh, bcsPlusEh, bcsAltDropDownEh}) {
        Board cached(17, 21), direct(17, 21);
        DrawStyledButton(cached.C(), TRect(0, 0, 17, 21), clWindow, st, 1, true, true, true, cbUnchecked);
        // With the cache switched off the painter draws straight onto the canvas; it is switched
        // back on right after so later tests use the cache again.
        ButtonBitmapCacheEnabled = false;
        DrawStyledButton(direct.C(), TRect(0, 0, 17, 21), clWindow, st, 1, true, true, true, cbUnchecked);
        ButtonBitmapCacheEnabled = true;
        EXPECT_EQ(cached.Bmp.Image(), direct.Bmp.Image()) << int(st);
    }

    // Themes switched off with nothing else told: the looks drawn with themes are not reused.
    ThemeScope themed(true);
    Board withThemes(17, 21), after(17, 21), direct(17, 21);
    // This themed drawing leaves a themed drop-down look in the cache.
    DrawStyledButton(withThemes.C(), TRect(0, 0, 17, 21), clWindow, bcsDropDownEh, 0, false, false, true,
                     cbUnchecked);
    // Themes are turned off directly, with no notice sent to the cache; the next drawing must
    // still not hand back the themed bitmap.
    SetThemesInUse(false);
    DrawStyledButton(after.C(), TRect(0, 0, 17, 21), clWindow, bcsDropDownEh, 0, false, false, true,
                     cbUnchecked);
    ButtonBitmapCacheEnabled = false;
    DrawStyledButton(direct.C(), TRect(0, 0, 17, 21), clWindow, bcsDropDownEh, 0, false, false, true,
                     cbUnchecked);
    ButtonBitmapCacheEnabled = true;
    // The drawing after the switch must match the uncached drawing and differ from the themed one,
    // so the theme state counts as part of each cached look.
    EXPECT_NE(after.Bmp.Image(), withThemes.Bmp.Image());
    EXPECT_EQ(after.Bmp.Image(), direct.Bmp.Image());
}

TEST(ButtonPainter, CheckBoxGlyphPlacementAndDefaultWidth) {
    TRect g;
    const TSize cb = CheckBoxSize();
    // For a 40 x 30 rect the glyph's centre lands at (20, 15); its left is 20 - cx / 2, so with an
    // odd size the extra pixel goes to the right and bottom.
    AlignCheckBoxRect(TRect(0, 0, 40, 30), 2, 1, g);
    EXPECT_EQ(g, TRect(20 - cb.cx / 2, 15 - cb.cy / 2, 20 - cb.cx / 2 + cb.cx, 15 - cb.cy / 2 + cb.cy));
    AlignCheckBoxRect(TRect(0, 0, 40, 30), 1, 2, g);
    EXPECT_EQ(g.Right, 40);
    EXPECT_EQ(g.Bottom, 30);
    // A 5 x 5 rect at (5, 5) comes back unchanged.
    AlignCheckBoxRect(TRect(5, 5, 10, 10), 2, 2, g);
    EXPECT_EQ(g, TRect(5, 5, 10, 10));
    {
        ThemeScope themed(true);
        // The default button width is even with themes and odd without, and the classic width
        // never exceeds a vertical scroll bar's width.
        EXPECT_EQ(DefaultEditButtonWidth() % 2, 0);
    }
    ThemeScope classic(false);
    EXPECT_EQ(DefaultEditButtonWidth() % 2, 1);
    EXPECT_LE(DefaultEditButtonWidth(), GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(EditButtonStyleToDrawButtonStyle(ebsAltDropDownEh), bcsAltDropDownEh);
    EXPECT_EQ(EditButtonStyleToDrawButtonStyle(ebsPlusEh), bcsPlusEh);
}

// ---------------------------------------------------------------------------------------------
// Settings objects

TEST(EditButtonSettings, DefaultsClampsAndAssign) {
    // A button with no control must still be usable: it starts enabled, hidden, in drop-down style
    // and with no shortcut.
    TEditButtonEh b(static_cast<TWinControl*>(nullptr));
    EXPECT_TRUE(b.Enabled());
    EXPECT_FALSE(b.Visible());
    EXPECT_EQ(b.Style(), ebsDropDownEh);
    EXPECT_EQ(b.ShortCut(), 0);
    // NumGlyphs is clamped to the range 1 to 4, so 0 becomes 1 and 7 becomes 4.
    b.SetNumGlyphs(0);
    EXPECT_EQ(b.NumGlyphs(), 1);
    b.SetNumGlyphs(7);
    EXPECT_EQ(b.NumGlyphs(), 4);

    // Both subclasses change the shortcut default; only the visible one also starts visible.
    TDropDownEditButtonEh dd(static_cast<TWinControl*>(nullptr));
    EXPECT_EQ(dd.ShortCut(), 32808);
    EXPECT_FALSE(dd.Visible());
    TVisibleEditButtonEh vis(static_cast<TWinControl*>(nullptr));
    EXPECT_EQ(vis.ShortCut(), 32808);
    EXPECT_TRUE(vis.Visible());

    // The drop-down form parameters are an owned object with their own defaults, centred alignment
    // and a form width of -1 among them.
    TDropDownFormCallParamsEh* p = b.DropDownFormParams();
    EXPECT_EQ(p->Align(), daCenter);
    EXPECT_EQ(p->PassParams(), pspFieldValueEh);
    EXPECT_EQ(p->FormWidth(), -1);
    EXPECT_TRUE(p->SaveFormSize());
    p->SetPassFieldNames(S("A;B"));
    vis.DropDownFormParams()->SetPassFieldNames(S("X"));
    vis.SetStyle(ebsEllipsisEh);
    vis.SetHint(S("Подсказка"));
    // Assign copies style, hint and visibility from the visible button.
    b.Assign(&vis);
    EXPECT_EQ(b.Style(), ebsEllipsisEh);
    EXPECT_EQ(b.Hint(), S("Подсказка"));
    EXPECT_TRUE(b.Visible());
    // The pass field names stay "A;B", so Assign does not copy the drop-down form parameters.
    EXPECT_EQ(b.DropDownFormParams()->PassFieldNames(), S("A;B"));
}

TEST(EditButtonSettings, ChangesAreAnnouncedOnlyWhenValuesDiffer) {
    int changes = 0;
    TEditButtonEh b(static_cast<TWinControl*>(nullptr));
    b.FOnChanged = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    // The second SetWidth(20) repeats the same value and announces nothing; width, visibility,
    // style and image index each change once, which gives the count of 4.
    b.SetWidth(20);
    b.SetWidth(20);
    b.SetVisible(true);
    b.SetStyle(ebsPlusEh);
    b.Images()->SetNormalIndex(3);
    EXPECT_EQ(changes, 4);

    // The collection creates items of the class it is given, so Add returns a TVisibleEditButtonEh
    // that is already visible.
    TEditButtonsEh buttons(nullptr, CollectionItemClassOf<TVisibleEditButtonEh>());
    int collectionChanges = 0;
    buttons.OnChanged = TNotifyEvent::Callable([&](TObject*) { ++collectionChanges; });
    TEditButtonEh* item = buttons.Add();
    EXPECT_EQ(item->ClassName(), S("TVisibleEditButtonEh"));
    EXPECT_TRUE(item->Visible());
    const int before = collectionChanges;
    // A change to an item is passed up to the collection's OnChanged.
    item->SetWidth(30);
    EXPECT_GT(collectionChanges, before);

    TCustomImageList list(16, 16);
    TComponent* notified = nullptr;
    // Putting an image list into an item's images reports that list through OnRefComponentChanged,
    // so an owner can watch the component that is now referred to.
    buttons.OnRefComponentChanged =
        TRefComponentNotifyEventEh::Callable([&](TObject*, TComponent* c) { notified = c; });
    item->Images()->SetHotImages(&list);
    EXPECT_EQ(notified, &list);
}

TEST(EditButtonSettings, ActionSuppliesItsValues) {
    TCustomAction action(nullptr);
    action.SetHint(S("Из действия"));
    // The shortcut is stored as a plain number; the button must report back exactly the value the
    // action holds.
    action.SetShortCut(0x4000 | 'K');
    TEditButtonEh b(static_cast<TWinControl*>(nullptr));
    b.SetAction(&action);
    EXPECT_EQ(b.Hint(), S("Из действия"));
    EXPECT_EQ(b.ShortCut(), 0x4000 | 'K');
    // The hint comes from the action, so it is not stored with the button.
    EXPECT_FALSE(b.IsHintStored());
    action.SetEnabled(false);
    EXPECT_FALSE(b.Enabled());
    int executed = 0;
    action.OnExecute = TNotifyEvent::Callable([&](TObject*) { ++executed; });
    bool handled = false;
    // Click runs the action's OnExecute once and sets handled, so the caller skips its own click
    // handling.
    b.Click(&b, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(executed, 1);
    b.SetAction(nullptr);
    EXPECT_EQ(b.Action(), nullptr);
}

// A change handler of the edit that frees the button's action while the button takes the
// action's values ends the copy there.
TEST(EditButtonSettings, ActionFreedWhileTheButtonTakesItsValues) {
    auto* action = new TCustomAction(nullptr);
    action->SetEnabled(false);
    action->SetHint(S("Из действия"));
    TEditButtonEh b(static_cast<TWinControl*>(nullptr));
    // The change handler frees the action during SetAction; capturing by reference lets FreeAndNil
    // clear the test's own pointer too.
    b.FOnChanged = TNotifyEvent::Callable([&](TObject*) { FreeAndNil(action); });
    b.SetAction(action);
    EXPECT_EQ(action, nullptr);
    // Enabled is already copied (false) when the freeing handler runs; the hint is never copied
    // and the button forgets the freed action.
    EXPECT_FALSE(b.Enabled());
    EXPECT_EQ(b.Hint(), String());
    EXPECT_EQ(b.Action(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Button control

namespace {
// Form owns the button control, so destroying Form destroys Btn; Downs keeps the top flag of every
// OnDown in call order, and StopRepeat makes the handler turn auto-repeat off.
struct ButtonFixture : ::testing::Test {
    std::unique_ptr<TForm> Form;
    TEditButtonControlEh* Btn = nullptr;
    std::vector<bool> Downs;
    bool StopRepeat = false;
    int Clicks = 0;

    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 200, 100);
        Btn = new TEditButtonControlEh(Form.get());
        Btn->SetParent(Form.get());
        Btn->SetBounds(10, 10, 17, 21);
        Btn->OnDown = TButtonDownEventEh::Callable([this](TObject*, bool top, bool& autoRepeat, bool&) {
            Downs.push_back(top);
            if (StopRepeat) autoRepeat = false;
        });
        Btn->OnClick = TNotifyEvent::Callable([this](TObject*) { ++Clicks; });
        // Window handles are created before any test sends a message to the button.
        Form->HandleNeeded();
    }
    // Coordinates are in the button's client area; Press and Move send the left-button flag,
    // Release sends none.
    void Press(int x, int y) { Btn->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(x, y)); }
    void Move(int x, int y) { Btn->Perform(WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(x, y)); }
    void Release(int x, int y) { Btn->Perform(WM_LBUTTONUP, 0, PointToLParam(x, y)); }
};
} // namespace

TEST_F(ButtonFixture, WidthWithoutNotifyAndTheFlatWidth) {
    Btn->SetWidthNoNotify(25);
    EXPECT_EQ(Btn->Width(), 25);
    // The flat width comes from the screen font, once, and never exceeds a scroll bar's.
    const int flat = FlatEditButtonWidth();
    EXPECT_GT(flat, 0);
    EXPECT_LE(flat, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(FlatEditButtonWidth(), flat);
}

TEST_F(ButtonFixture, SpinPressRepeatsAt400ThenEvery100) {
    Btn->SetStyle(ebsUpDownEh);
    // y = 3 lies in the top half of the 21-pixel spin, so this is part 1 and OnDown gets top =
    // true.
    Press(8, 3);
    EXPECT_EQ(Btn->ButtonNum(), 1);
    ASSERT_EQ(Downs, std::vector<bool>{true});
    ASSERT_NE(Btn->RepeatTimer(), nullptr);
    EXPECT_TRUE(Btn->RepeatTimer()->Enabled());
    // The first repeat waits 400 ms; after the first tick the interval drops to 100 ms.
    EXPECT_EQ(Btn->RepeatTimer()->Interval(), 400u);
    Btn->TimerTick();
    EXPECT_EQ(Btn->RepeatTimer()->Interval(), 100u);
    Btn->TimerTick();
    // One press plus two timer ticks gives three OnDown calls.
    EXPECT_EQ(Downs.size(), 3u);
    Release(8, 3);
    EXPECT_FALSE(Btn->RepeatTimer()->Enabled());
    EXPECT_EQ(Btn->ButtonNum(), 0);
    EXPECT_EQ(Clicks, 1);

    // Lower half.
    Downs.clear();
    // The lower half starts at 21 - 21 / 2 = 11, so y = 18 presses part 2 and OnDown gets top =
    // false.
    Press(8, 18);
    EXPECT_EQ(Btn->ButtonNum(), 2);
    EXPECT_EQ(Downs, std::vector<bool>{false});
    Release(8, 18);
}

TEST_F(ButtonFixture, HandlerThatDeclinesRepeatGetsNone) {
    Btn->SetStyle(ebsAltUpDownEh);
    StopRepeat = true;
    // The handler clears autoRepeat, so no timer runs: either none was created or it stays
    // disabled.
    Press(8, 3);
    EXPECT_EQ(Downs.size(), 1u);
    EXPECT_TRUE(Btn->RepeatTimer() == nullptr || !Btn->RepeatTimer()->Enabled());
    Release(8, 3);
}

TEST_F(ButtonFixture, DraggingOffThePressedHalfReleasesWithoutAClick) {
    Btn->SetStyle(ebsUpDownEh);
    Press(8, 3);
    // Capture is set by hand, so the following move is handled as a drag of the pressed button.
    Btn->SetMouseCapture(true);
    Move(8, 19); // below Height - Height div 2 = 11
    EXPECT_EQ(Btn->State(), bsUp);
    Release(8, 19);
    EXPECT_EQ(Clicks, 0);
    Btn->SetMouseCapture(false);
}

TEST_F(ButtonFixture, PlainStylesPressAsOneButtonWithoutRepeat) {
    Btn->SetStyle(ebsEllipsisEh);
    // Styles that are not spins press as a single part, so even y = 18 in the lower half gives
    // part 1, top = true and no repeat timer.
    Press(8, 18);
    EXPECT_EQ(Btn->ButtonNum(), 1);
    EXPECT_EQ(Downs, std::vector<bool>{true});
    EXPECT_TRUE(Btn->RepeatTimer() == nullptr);
    EXPECT_EQ(Btn->GetState(), ebstPressedEh);
    Release(8, 18);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Btn->GetState(), ebstNormalEh);
    Btn->SetEnabled(false);
    EXPECT_EQ(Btn->GetState(), ebstDisabledEh);
}

TEST_F(ButtonFixture, AlwaysDownHoldsTheButton) {
    // AlwaysDown works through the down state: it sets Down, group index 1 and part 1, and turning
    // it off resets all three.
    Btn->SetAlwaysDown(true);
    EXPECT_TRUE(Btn->Down());
    EXPECT_EQ(Btn->GroupIndex(), 1);
    EXPECT_EQ(Btn->ButtonNum(), 1);
    EXPECT_EQ(Btn->GetState(), ebstPressedEh);
    Btn->SetAlwaysDown(false);
    EXPECT_FALSE(Btn->Down());
    EXPECT_EQ(Btn->GroupIndex(), 0);
    EXPECT_EQ(Btn->ButtonNum(), 0);
}

TEST(EditButtonImages, StateListsFallBackToNormal) {
    TEditButtonEh b(static_cast<TWinControl*>(nullptr));
    TCustomImageList normal(8, 8), hot(8, 8);
    TEditButtonImagesEh* im = b.Images();
    im->SetNormalImages(&normal);
    im->SetHotImages(&hot);
    // The hot state has its own list and uses index 0.
    EXPECT_EQ(im->GetStateImages(ebstHotEh), &hot);
    EXPECT_EQ(im->GetStateIndex(ebstHotEh), 0);
    // States without a list of their own fall back to the normal list.
    EXPECT_EQ(im->GetStateImages(ebstPressedEh), &normal);
    EXPECT_EQ(im->GetStateImages(ebstControlHotEh), &normal);
    // The control-hot state falls back to the normal list with index -1.
    EXPECT_EQ(im->GetStateIndex(ebstControlHotEh), -1);
}

// ---------------------------------------------------------------------------------------------
// Screenshots: every style in every state, classic and themed, flat and 3-D.

TEST(EditButtonScreenshots, EveryStyleAndState) {
    const TEditButtonStyleEh styles[] = {ebsDropDownEh, ebsEllipsisEh,    ebsUpDownEh,   ebsPlusEh,
                                         ebsMinusEh,    ebsAltDropDownEh, ebsAltUpDownEh};
    // The states cover, in order: at rest, active, part 1 pressed, part 2 pressed and disabled.
    struct St {
        int down;
        bool active, enabled;
    } states[] = {{0, false, true}, {0, true, true}, {1, true, true}, {2, true, true}, {0, false, false}};
    const int cw = 22, ch = 26;
    for (bool themes : {false, true}) {
        ThemeScope scope(themes);
        // Cells are 22 x 26 with a 4-pixel margin; the height leaves room for the 7 style rows
        // plus the check-box row (8 rows).
        Board b(8 + 4 * 5 * cw, 8 + 8 * ch, clWindow);
        int row = 0;
        for (TEditButtonStyleEh st : styles) {
            int col = 0;
            for (bool flat : {false, true})
                for (const St& s : states) {
                    // Each style takes one row of 10 cells: 3-D first, then flat, each in the five
                    // states.
                    const TRect r(4 + col * cw, 4 + row * ch, 4 + col * cw + 17, 4 + row * ch + 21);
                    DrawStyledButton(b.C(), r, clWindow, EditButtonStyleToDrawButtonStyle(st), s.down, flat,
                                     s.active, s.enabled, cbUnchecked);
                    ++col;
                }
            ++row;
        }
        int col = 0;
        for (TCheckBoxState cs : {cbUnchecked, cbChecked, cbGrayed})
            for (bool flat : {false, true}) {
                // The check-box row holds 3 check states by 2 looks in 17 x 17 cells.
                const TRect r(4 + col * cw, 4 + row * ch, 4 + col * cw + 17, 4 + row * ch + 17);
                DrawStyledButton(b.C(), r, clWindow, bcsCheckboxEh, 0, flat, false, true, cs);
                ++col;
            }
        EXPECT_TRUE(b.Bmp.Image().save(ScreenshotPath(themes ? QStringLiteral("editbuttons-themed")
                                                             : QStringLiteral("editbuttons-classic"))));
    }
}

TEST(EditButtonSettings, StoredPropertiesAndDefaults) {
    TEditButtonEh b(static_cast<TWinControl*>(nullptr));
    // A property is stored only when it differs from the default, so Visible (false) and ShortCut
    // (0) are not stored here.
    EXPECT_FALSE(IsStoredProp(&b, S("Visible")));
    EXPECT_FALSE(IsStoredProp(&b, S("ShortCut")));
    b.SetVisible(true);
    EXPECT_TRUE(IsStoredProp(&b, S("Visible")));
    TVisibleEditButtonEh v(static_cast<TWinControl*>(nullptr));
    EXPECT_FALSE(IsStoredProp(&v, S("Visible")));
    EXPECT_FALSE(IsStoredProp(&v, S("ShortCut")));
    // For the visible subclass the defaults differ, so a shortcut of 0 differs from them and is
    // stored.
    v.SetShortCut(0);
    EXPECT_TRUE(IsStoredProp(&v, S("ShortCut")));
    SetEnumProp(&b, S("Style"), S("ebsAltUpDownEh"));
    EXPECT_EQ(b.Style(), ebsAltUpDownEh);
    // The published defaults can be read through the type information, including those of the
    // nested DropDownFormParams object.
    EXPECT_EQ(GetPropInfo(&b, S("NumGlyphs"))->Default, 1);
    TObject* params = GetObjectProp(&b, S("DropDownFormParams"));
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(GetEnumProp(params, S("Align")), S("daCenter"));
    EXPECT_EQ(GetPropInfo(params, S("FormWidth"))->Default, -1);
}

TEST(ButtonPainter, PlusMinusAndTriangleGeometry) {
    ThemeScope classic(false);
    const TColor text = TColor(ColorToRGB(clBtnText));
    // inkOf starts from an inverted rect (left = width, top = height, right and bottom 0), so the
    // first match sets all four sides and a colour that never appears leaves the rect inverted.
    auto inkOf = [&](Board& b, TColor c) {
        TRect r(b.Bmp.Width(), b.Bmp.Height(), 0, 0);
        for (int y = 0; y < b.Bmp.Height(); ++y)
            for (int x = 0; x < b.Bmp.Width(); ++x)
                if (b.At(x, y) == c) {
                    r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
                }
        return r;
    };
    // 17 x 21, 3-D: the face leaves 13 x 17; m = 13, bar length 7 (minus) or 6 (plus), thickness 2.
    Board minus(17, 21);
    DrawStyledButton(minus.C(), TRect(0, 0, 17, 21), clWindow, bcsMinusEh, 0, false, false, true,
                     cbUnchecked);
    // Minus: the face starts at 2; a 7-long bar centred in 13 starts at 2 + (13 - 7) / 2 = 5 and
    // ends at 12, and a 2-thick bar centred in 17 spans rows 2 + 7 = 9 to 11.
    EXPECT_EQ(inkOf(minus, text), TRect(5, 9, 12, 11));
    Board plus(17, 21);
    DrawStyledButton(plus.C(), TRect(0, 0, 17, 21), clWindow, bcsPlusEh, 0, false, false, true, cbUnchecked);
    // Plus: the 6-long arms give 2 + (13 - 6) / 2 = 5 to 11 across and 2 + (17 - 6) / 2 = 7 to 13
    // down.
    EXPECT_EQ(inkOf(plus, text), TRect(5, 7, 11, 13));
    // Pressed: one pixel right and down.
    Board pressed(17, 21);
    DrawStyledButton(pressed.C(), TRect(0, 0, 17, 21), clWindow, bcsMinusEh, 1, false, false, true,
                     cbUnchecked);
    EXPECT_EQ(inkOf(pressed, text), TRect(6, 10, 13, 12));
    // Triangles: 5 wide for a smaller side of 13 (more than 11), 3 rows, in window text.
    Board tri(17, 21);
    DrawStyledButton(tri.C(), TRect(0, 0, 17, 21), clWindow, bcsAltDropDownEh, 0, false, false, true,
                     cbUnchecked);
    const TRect t = inkOf(tri, TColor(ColorToRGB(clWindowText)));
    // The triangle is drawn in window text, not button text, so it is located by that colour.
    EXPECT_EQ(t.Width(), 5);
    EXPECT_EQ(t.Height(), 3);
}

// ---------------------------------------------------------------------------------------------
// System colours and styles

namespace {
// Counts the system-colour and style notifications it hears.
class TChangeProbe : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    int Colours = 0, Styles = 0;

protected:
    // Each count is taken before the base dispatch, so the control still handles the message as
    // usual.
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == CM_SYSCOLORCHANGE) ++Colours;
        if (Message.Msg == CM_STYLECHANGED) ++Styles;
        TCustomControl::Dispatch(Message);
    }
};
} // namespace

// A new application palette (the system colours) or style reaches the controls of every form, and
// the edit buttons' drawn bitmaps are rebuilt in the new colours.
TEST(SystemChanges, PaletteAndStyleChangesReachTheControls) {
    TForm form(nullptr);
    form.SetBounds(50, 50, 200, 120);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* probe = new TChangeProbe(&form);
    probe->SetParent(panel);
    // The probe sits inside a panel, so the notices have to reach controls nested below the form's
    // direct children.
    auto* edit = new TCustomDBEditEh(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 60, 150, 24);
    ShowAndActivate(&form);
    PumpEvents(5);

    // A throw-away board is enough here: the drawing only serves to put an entry in the cache, so
    // the cleared count below means something.
    DrawStyledButton(Board(17, 21).C(), TRect(0, 0, 17, 21), clBtnFace, bcsDropDownEh, 0, false, false, true,
                     cbUnchecked);
    ASSERT_GT(ButtonsBitmapCache().Count(), 0);
    const QPalette old = QApplication::palette();
    QPalette changed = old;
    changed.setColor(QPalette::Button, QColor(10, 120, 30));
    // Changing the application palette counts as a system colour change: each control hears it
    // once, the cache is emptied, and GetSysColor reflects the palette's Button colour.
    QApplication::setPalette(changed);
    PumpEvents(5);
    EXPECT_EQ(probe->Colours, 1);
    EXPECT_EQ(ButtonsBitmapCache().Count(), 0);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), DWORD(RGB(10, 120, 30)));
    // Putting the old palette back is a second change and is announced again.
    QApplication::setPalette(old);
    PumpEvents(5);
    EXPECT_EQ(probe->Colours, 2);

    // What a new application style sends each window; the buttons are drawn anew in that style.
    DrawStyledButton(Board(17, 21).C(), TRect(0, 0, 17, 21), clBtnFace, bcsDropDownEh, 0, false, false, true,
                     cbUnchecked);
    ASSERT_GT(ButtonsBitmapCache().Count(), 0);
    // Only the form's widget gets the event, yet the nested probe hears it, so the form passes it
    // on to its controls.
    QEvent styleChange(QEvent::StyleChange);
    QApplication::sendEvent(form.Widget(), &styleChange);
    EXPECT_EQ(probe->Styles, 1);
    EXPECT_EQ(ButtonsBitmapCache().Count(), 0);
}

// With themes, a flat glyph button with neither images nor a glyph shows a group-box frame at
// rest; disabled it is painted as a button face instead.
TEST_F(ButtonFixture, ThemedFlatEmptyGlyphButtonAtRestShowsAGroupBoxFrame) {
    ThemeScope themed(true);
    Btn->SetStyle(ebsGlyphEh);
    Btn->SetFlat(true);
    const int w = Btn->Width(), h = Btn->Height();
    // The expected picture is the form colour with a group-box element drawn over it, sized to the
    // button.
    Board expected(w, h, Form->Color());
    StyleServices()->DrawElement(
        expected.C()->Handle(), TCustomStyleServices::GetElementDetails(tbGroupBoxNormal), TRect(0, 0, w, h));
    Board rest(w, h, clLime);
    // Negative offsets shift the form so that the button lands at the board's origin; the lime
    // background makes any unpainted pixel show up as a mismatch.
    Form->PaintTo(rest.C(), -Btn->Left(), -Btn->Top());
    EXPECT_EQ(rest.Bmp.Image(), expected.Bmp.Image());
    Btn->SetEnabled(false);
    Board disabled(w, h, clLime);
    Form->PaintTo(disabled.C(), -Btn->Left(), -Btn->Top());
    // Disabled, the button is painted as a face, so it no longer matches the group-box frame.
    EXPECT_NE(disabled.Bmp.Image(), expected.Bmp.Image());
}
