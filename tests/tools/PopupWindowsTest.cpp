/*
 * Tests the library's popup windows on real forms: the drop-down month calendar, the pending-click
 * queue, the popup list box, modal and non-modal drop-down forms, the storage interceptors that
 * save form placement, popup menus with items that stay open, the popup watch, the MRU list and
 * centred images. TComboHost owns each calendar and records every CloseUp request it receives, so
 * a test can read how and how often the calendar asked to close. Most tests show the form with
 * ShowAndActivate and call PumpEvents before checking, so that posted messages and queued Qt
 * events have run.
 */
#include "ToolsTestUtil.h"

#include "ui/UiTestUtil.h"
#include "lib/tools/DropDownFormEh.h"
#include "lib/tools/PropFilerEh.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// Owning the calendar and implementing IComboEditEh makes this control the target of the
// calendar's close requests; Closes keeps each Accept flag in order.
class TComboHost : public TWinControl, public IComboEditEh {
    KVT_CLASS(TComboHost, TWinControl)
public:
    using TWinControl::TWinControl;
    std::vector<bool> Closes;
    void CloseUp(bool Accept) override { Closes.push_back(Accept); }
};
} // namespace

TEST(PopupCalendar, EnterAcceptsEscapeCancelsAClickOnADayAccepts) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* host = new TComboHost(&form);
    host->SetParent(&form);
    auto* cal = new TPopupMonthCalendarEh(host);
    // The popup calendar cannot take the focus and stays hidden until it is shown.
    EXPECT_FALSE(cal->CanFocus());
    EXPECT_FALSE(cal->Visible());
    Word key = VK_ESCAPE;
    // Escape asks the owner to close without accepting, and Return asks it to close accepting.
    cal->Perform(WM_KEYDOWN, key, 0);
    EXPECT_EQ(host->Closes, std::vector<bool>{false});
    cal->Perform(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(host->Closes, (std::vector<bool>{false, true}));
    // A day of the month shown at the press accepts; a day of another month only turns the page.
    cal->HandleNeeded();
    const TDate shown = cal->Date();
    cal->Perform(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // 40 days after the shown date is always in another month, so the click only turns the page
    // and no close is recorded.
    cal->UserClickedDate(shown + 40);
    EXPECT_EQ(host->Closes.size(), 2u);
    cal->SetDate(shown);
    cal->Perform(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // Clicking the shown date after a press accepts, which is the third close.
    cal->UserClickedDate(shown);
    EXPECT_EQ(host->Closes.back(), true);
    // The special-key query for Escape answers 1 and closes at once, without accepting (fourth
    // close); the user close-up message makes the fifth.
    EXPECT_EQ(cal->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 1);
    EXPECT_EQ(host->Closes.back(), false);
    cal->Perform(WM_USER_CLOSEUP, 0, 0);
    EXPECT_EQ(host->Closes.size(), 5u);

    // Without an editor that can close it, requests are dropped.
    TComponent plain(nullptr);
    // A plain TComponent owner has no CloseUp, so the close request just goes nowhere.
    auto* lone = new TPopupMonthCalendarEh(&plain);
    lone->Perform(WM_KEYDOWN, VK_RETURN, 0);
    SUCCEED();
}

// A key that comes to the calendar through the message queue passes the special-key query and
// then arrives as a key-down: Enter and Escape still close it once each.
TEST(PopupCalendar, QueuedEnterAndEscapeCloseOnce) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* host = new TComboHost(&form);
    host->SetParent(&form);
    auto* cal = new TPopupMonthCalendarEh(host);
    cal->HandleNeeded();
    for (const WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN)}) {
        host->Closes.clear();
        // Posting through the queue sends the special-key query first and then the key-down; only
        // one close may result.
        PostMessage(cal->Handle(), WM_KEYDOWN, key, 0);
        PumpEvents(5);
        EXPECT_EQ(host->Closes, std::vector<bool>{key == VK_RETURN}) << key;
    }
    // A key-down on its own after the query's close still closes.
    host->Closes.clear();
    // Sent directly, the key-down closes on its own.
    cal->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(host->Closes, std::vector<bool>{false});
}

TEST(PopupCalendar, AClickElsewhereClosesItAndReachesItsTarget) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* host = new TComboHost(&form);
    host->SetParent(&form);
    host->SetBounds(5, 5, 100, 20);
    auto* other = new TButton(&form);
    other->SetParent(&form);
    other->SetBounds(150, 100, 80, 25);
    int clicks = 0;
    other->OnClick = TNotifyEvent::Callable([&](TObject*) { ++clicks; });
    ShowAndActivate(&form);
    auto* cal = new TPopupMonthCalendarEh(host);
    cal->SetDate(EncodeDate(2026, 12, 10));
    TPoint pos;
    // The calendar is placed under the host, aligned to its left edge, then shown.
    PlaceDropDownUnderControl(host, cal, daLeft, pos);
    cal->SetLeft(pos.X);
    cal->SetTop(pos.Y);
    cal->Show();
    PumpEvents(20);
    EXPECT_TRUE(cal->Showing());
    EXPECT_TRUE(cal->Widget()->grab().save(ScreenshotPath(QStringLiteral("calendar-popup"))));
    // The click falls on the other button, outside the calendar: the calendar closes without
    // accepting.
    Click(other, QPoint(10, 10));
    PumpEvents(20);
    EXPECT_EQ(host->Closes, std::vector<bool>{false});
    // The button's OnClick still runs once, so closing the popup does not swallow the click.
    EXPECT_EQ(clicks, 1); // the click was delivered once, not eaten
    cal->Hide();
}

TEST(PopupCalendar, RaisedFrameOnlyIn3D) {
    TForm form(nullptr);
    auto* host = new TComboHost(&form);
    host->SetParent(&form);
    auto* cal = new TPopupMonthCalendarEh(host);
    cal->HandleNeeded();
    int w = 0, h = 0;
    EXPECT_TRUE(cal->CanAutoSize(w, h));
    cal->SetBounds(0, 0, w, h);
    QImage img = cal->Widget()->grab().toImage();
    // In 3-D the bottom-right corner is the dark shadow and the column just inside the right edge
    // is the button shadow.
    EXPECT_EQ(QColorToColor(img.pixelColor(w - 1, h - 1)), TColor(ColorToRGB(cl3DDkShadow)));
    EXPECT_EQ(QColorToColor(img.pixelColor(w - 2, h / 2)), TColor(ColorToRGB(clBtnShadow)));
    // A press on the frame is outside the calendar: it closes without taking a date.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, h / 2), QPointF(1, h / 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cal->Widget(), &press);
    PumpEvents(5);
    EXPECT_EQ(host->Closes, std::vector<bool>{false});
    cal->SetCtl3D(false);
    cal->HandleNeeded();
    int flatW = 0, flatH = 0;
    EXPECT_TRUE(cal->CanAutoSize(flatW, flatH));
    // The frame adds 4 to each dimension, two pixels on each side.
    EXPECT_EQ(w - flatW, 4); // two pixels of frame on each side
    EXPECT_EQ(h - flatH, 4);
    img = cal->Widget()->grab().toImage();
    EXPECT_NE(QColorToColor(img.pixelColor(w - 1, h - 1)), TColor(ColorToRGB(cl3DDkShadow)));
}

TEST(PendingClick, TheClickThatClosedADropDownIsTakenOnce) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* btn = new TEditButtonControlEh(&form);
    btn->SetParent(&form);
    btn->SetBounds(20, 20, 17, 21);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(100, 20, 100, 21);
    form.HandleNeeded();
    // The form point (25, 25) lies within the button placed at (20, 20) with size 17 x 21.
    PostMessage(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(25, 25));
    // The press is not on the edit, so it stays queued for the next call.
    EXPECT_FALSE(TakePendingClickOnControl(edit));
    EXPECT_TRUE(TakePendingClickOnControl(btn));
    // Taking the press removes it from the queue, so a second take fails and the queue is empty.
    EXPECT_FALSE(TakePendingClickOnControl(btn));
    EXPECT_EQ(QueuedMessageCount(), 0);

    PostMessage(edit->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(5, 5));
    EXPECT_TRUE(TakePendingClickInside(edit));
    PostMessage(edit->Handle(), WM_LBUTTONUP, 0, PointToLParam(5, 5));
    // Only presses are taken, so the release stays queued until DispatchQueuedMessages delivers
    // it.
    EXPECT_FALSE(TakePendingClickInside(edit)); // a release is not taken
    DispatchQueuedMessages();
}

TEST(PopupListbox, RowObjectsHotTrackingAndScreenshot) {
    // This row object makes its row neither selectable nor closing when run.
    struct TSeparator : TPopupListboxItemEh {
        bool IsSelectable(TPopupListboxEh*, int) override { return false; }
        bool CloseOnExecute(TPopupListboxEh*, int) override { return false; }
    };
    TSeparator sep;
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    ShowAndActivate(&form);
    auto* list = new TPopupListboxEh(&form);
    list->SetUseItemObjects(true);
    list->Items()->Add(S("Москва"));
    list->Items()->AddObject(S("-----"), &sep);
    list->Items()->Add(S("Санкт-Петербург"));
    list->Items()->Add(S("Новосибирск"));
    // Each row is the text height plus 2 pixels.
    list->SetItemHeight(list->GetTextHeight() + 2);
    list->SetBounds(40, 40, 160, 0);
    list->SetRowCount(4);
    list->Show();
    PumpEvents(20);
    ASSERT_TRUE(list->Showing());
    // y = 2 * ItemHeight + 3 lies in row 2; moving over it hot-tracks both the item index and the
    // mouse index.
    list->Perform(WM_MOUSEMOVE, 0, PointToLParam(20, list->ItemHeight() * 2 + 3));
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->MouseIndex(), 2);
    // Row 1 holds the separator, so releasing the mouse on it keeps the list open; row 0 below
    // closes it.
    list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(20, list->ItemHeight() + 3));
    list->Perform(WM_LBUTTONUP, 0, PointToLParam(20, list->ItemHeight() + 3));
    EXPECT_FALSE(list->IsMouseUpCloseListbox()); // the separator keeps the list open
    list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(20, 3));
    list->Perform(WM_LBUTTONUP, 0, PointToLParam(20, 3));
    EXPECT_TRUE(list->IsMouseUpCloseListbox());
    // The grip-side message moves the size grip to the top right when the list opens upward; the
    // second message moves it back to the bottom.
    list->Perform(WM_USER_SIZEGRIPSIDE, sgcpToTop, 0);
    EXPECT_EQ(list->SizeGrip()->Position(), sgpTopRight);
    list->Perform(WM_USER_SIZEGRIPSIDE, sgcpToBottom, 0);
    list->SetItemIndex(2);
    list->SizeGrip()->SetVisible(true);
    list->SizeGrip()->UpdatePosition();
    PumpEvents(10);
    EXPECT_TRUE(list->SizeGrip()->Showing());
    // The grip's right edge sits on the client width.
    EXPECT_EQ(list->SizeGrip()->Left() + list->SizeGrip()->Width(), list->ClientWidth());

    EXPECT_TRUE(list->Widget()->grab().save(ScreenshotPath(QStringLiteral("popup-list"))));
    {
        // The grip is invalidated so that the second screenshot is drawn in the classic look.
        ThemeScope classic(false);
        list->SizeGrip()->Invalidate();
        PumpEvents(10);
        EXPECT_TRUE(list->Widget()->grab().save(ScreenshotPath(QStringLiteral("popup-list-classic"))));
    }
    list->Hide();
}

TEST(DropDownForm, DeactivationClosesANonModalRunUnlessKeptVisible) {
    TForm owner(nullptr);
    owner.SetBounds(50, 50, 300, 200);
    auto* anchor = new TEdit(&owner);
    anchor->SetParent(&owner);
    anchor->SetBounds(10, 10, 100, 21);
    ShowAndActivate(&owner);
    TCustomDropDownFormEh form(nullptr);
    form.SetBounds(0, 0, 200, 120);
    std::vector<bool> accepts;
    auto cb = TDropDownFormCallbackProcEh::Callable(
        [&](TCustomForm*, bool a, TDynVarsEh*, TDropDownFormSysParams*) { accepts.push_back(a); });
    // A non-modal run reports through the callback; losing activation closes the form, not
    // accepted, and hides it.
    form.ExecuteNomodal(anchor, anchor, daLeft, nullptr, nullptr, cb);
    form.Perform(WM_ACTIVATE, WA_ACTIVE, 0);
    form.Perform(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(accepts, std::vector<bool>{false});
    EXPECT_FALSE(form.Visible());

    // With KeepFormVisible set, losing activation neither closes the form nor calls back; only
    // Close does.
    form.SetKeepFormVisible(true);
    form.ExecuteNomodal(anchor, anchor, daLeft, nullptr, nullptr, cb);
    form.Perform(WM_ACTIVATE, WA_ACTIVE, 0);
    form.Perform(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(accepts.size(), 1u);
    form.Close();
    EXPECT_EQ(accepts.size(), 2u);
}

TEST(DropDownForm, ModalRunWaitsForActivationAndReturnsOnOk) {
    TForm owner(nullptr);
    owner.SetBounds(50, 50, 300, 200);
    auto* anchor = new TEdit(&owner);
    anchor->SetParent(&owner);
    anchor->SetBounds(10, 10, 100, 21);
    ShowAndActivate(&owner);
    TCustomDropDownFormEh form(nullptr);
    form.SetBounds(0, 0, 200, 120);
    TDynVarsEh vars(nullptr);
    vars.CreateDynVar(S("Value"), Variant(1));
    int inits = 0;
    form.OnInitForm =
        TInitDropDownFormEventEh::Callable([&](TCustomDropDownFormEh*, TDynVarsEh*) { ++inits; });
    form.OnReturnParams = TPutBackFormParamsEventEh::Callable(
        [&](TCustomDropDownFormEh*, TDynVarsEh* p) { p->DynVar(S("Value"))->SetValue(Variant(42)); });
    // Accept as soon as the form is up.
    QMetaObject::invokeMethod(
        qApp, [&] { form.SetModalResult(mrOk); }, Qt::QueuedConnection);
    EXPECT_TRUE(form.Execute(anchor, anchor, daLeft, &vars));
    // OnInitForm runs once per run, and OnReturnParams writes 42 back into the caller's variables
    // when the form is accepted.
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(vars.DynVar(S("Value"))->Value().AsInteger(), 42);
    EXPECT_FALSE(form.Visible());
}

TEST(DropDownForm, ElementsLayout) {
    TForm owner(nullptr);
    owner.SetBounds(50, 50, 300, 200);
    auto* anchor = new TEdit(&owner);
    anchor->SetParent(&owner);
    owner.Show();
    TCustomDropDownFormEh form(nullptr);
    form.SetBounds(0, 0, 200, 120);
    // With an empty element set, the close button, the sizing bar and both grips stay hidden.
    form.SetFormElements({});
    form.ExecuteNomodal(anchor, anchor, daLeft, nullptr, nullptr, nullptr);
    EXPECT_FALSE(form.CloseButton()->Visible());
    EXPECT_FALSE(form.SizingBar()->Visible());
    EXPECT_FALSE(form.SizeGrip()->Visible());
    EXPECT_FALSE(form.SizeGrip2()->Visible());
    form.Close();
    form.SetFormElements({ddfeCloseButtonEh});
    form.ExecuteNomodal(anchor, anchor, daLeft, nullptr, nullptr, nullptr);
    EXPECT_TRUE(form.CloseButton()->Visible());
    // The close button sits 3 pixels from the client's right edge and 2 from its top.
    EXPECT_EQ(form.CloseButton()->Left(), form.ClientWidth() - form.CloseButton()->Width() - 3);
    EXPECT_EQ(form.CloseButton()->Top(), 2);
    form.Close();
}

TEST(PropertyInterceptors, RegistryAndFormPlacement) {
    const int n = PropertyInterceptorCount();
    // Forms are served by the form storage interceptor when the test starts.
    EXPECT_EQ(FindPropertyInterceptorClass(&TCustomForm::StaticClassInfo()),
              InterceptorClassOf<TFormStoragePropertyInterceptor>());
    struct TOther : TStoragePropertyInterceptor {
        using TStoragePropertyInterceptor::TStoragePropertyInterceptor;
    };
    // Registering again for a class already present replaces its entry, so the count stays the
    // same; the last call puts the form interceptor back.
    RegisterPropertyInterceptor(&TCustomForm::StaticClassInfo(),
                                InterceptorClassOf<TStoragePropertyInterceptor>());
    EXPECT_EQ(PropertyInterceptorCount(), n);
    RegisterPropertyInterceptor(&TCustomForm::StaticClassInfo(),
                                InterceptorClassOf<TStoragePropertyInterceptor>());
    EXPECT_EQ(PropertyInterceptorCount(), n);
    RegisterPropertyInterceptor(&TCustomForm::StaticClassInfo(),
                                InterceptorClassOf<TFormStoragePropertyInterceptor>());

    TForm form(nullptr);
    form.SetBounds(30, 40, 400, 300);
    TFormStoragePropertyInterceptor read(&form);
    // Built on a form, the interceptor reads the form's bounds; built on any other component it
    // reads zeros.
    EXPECT_EQ(read.Left(), 30);
    EXPECT_EQ(read.Width(), 400);
    TComponent notAForm(nullptr);
    TFormStoragePropertyInterceptor none(&notAForm);
    EXPECT_EQ(none.Left(), 0);
    EXPECT_EQ(none.Height(), 0);

    // Stored at 64 ppi, read back at 96: one and a half times.
    TFormStoragePropertyInterceptor back(&form);
    // The stored values are at 64 ppi and the screen is at 96, so each one scales by 96 / 64: Left
    // 100 becomes 150, Width 400 becomes 600 and Height 200 becomes 300.
    SetOrdProp(&back, S("PixelsPerInch"), 64);
    SetOrdProp(&back, S("Left"), 100);
    SetOrdProp(&back, S("Top"), 20);
    SetOrdProp(&back, S("Width"), 400);
    SetOrdProp(&back, S("Height"), 200);
    // Setting Left marks a position as present.
    EXPECT_TRUE(back.PosPresent());
    back.Readed();
    EXPECT_EQ(form.Left(), 150);
    EXPECT_EQ(form.Width(), 600);
    EXPECT_EQ(form.Height(), 300);

    // No resolution stored: the placement is taken as it is, never rescaled to -1.
    TFormStoragePropertyInterceptor zero(&form);
    // A resolution of 0 means the values are applied unscaled.
    zero.SetPixelsPerInch(0);
    zero.SetLeft(10);
    zero.SetTop(10);
    zero.SetWidth(200);
    zero.SetHeight(100);
    zero.Readed();
    EXPECT_EQ(form.Left(), 10);
    EXPECT_EQ(form.Width(), 200);

    // A stored position makes a centring form centre on the monitor of that position; a size
    // alone, or a form that does not centre, keeps its monitor setting.
    const struct {
        TPosition Position;
        bool WithPosition;
        TDefaultMonitor Monitor;
    } cases[] = {{poScreenCenter, true, dmDesktop},
                 {poDesktopCenter, true, dmDesktop},
                 {poScreenCenter, false, dmMainForm},
                 {poDesigned, true, dmMainForm}};
    // For a centring form, a stored position switches the default monitor to the desktop; a size
    // alone, or poDesigned, leaves dmMainForm.
    for (const auto& c : cases) {
        form.SetPosition(c.Position);
        // The monitor is reset on every pass so that each case starts from dmMainForm.
        form.SetDefaultMonitor(dmMainForm);
        TFormStoragePropertyInterceptor centred(&form);
        centred.SetPixelsPerInch(96);
        if (c.WithPosition) centred.SetLeft(40);
        centred.SetWidth(200);
        centred.Readed();
        EXPECT_EQ(form.DefaultMonitor(), c.Monitor) << int(c.Position) << " " << c.WithPosition;
    }
}

TEST(PopupMenus, KeepOpenItemsRunInPlace) {
    TPopupMenuEh menu(nullptr);
    auto* keep = new TMenuItemEh(&menu);
    keep->SetCaption(S("Показать итоги"));
    // The item runs its click without closing the menu, and AutoCheck toggles it on each click.
    keep->SetCloseMenuOnClick(false);
    keep->SetAutoCheck(true);
    auto* plain = new TMenuItem(&menu);
    plain->SetCaption(S("Закрыть"));
    menu.Items()->Add(keep);
    menu.Items()->Add(plain);
    int keepClicks = 0;
    keep->OnClick = TNotifyEvent::Callable([&](TObject*) { ++keepClicks; });
    // The item can be found by its command through the shared popup list.
    EXPECT_EQ(PopupListEh().FindItem(keep->Command()), keep);

    QMenu qm;
    TMenuItem* chosen = nullptr;
    // BuildMenu fills the QMenu and records the item finally chosen in chosen.
    menu.BuildMenu(&qm, &chosen);
    qm.popup(QPoint(100, 100));
    PumpEvents(10);
    const QList<QAction*> acts = qm.actions();
    ASSERT_EQ(acts.size(), 2);
    const QPoint p = qm.actionGeometry(acts[0]).center();
    QMouseEvent press(QEvent::MouseButtonPress, p, qm.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, qm.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&qm, &press);
    QApplication::sendEvent(&qm, &release);
    // The keep-open item runs in place: one click, the menu stays up and nothing is recorded as
    // chosen.
    EXPECT_EQ(keepClicks, 1);
    EXPECT_TRUE(qm.isVisible());
    EXPECT_EQ(chosen, nullptr);
    const QPoint p2 = qm.actionGeometry(acts[1]).center();
    QMouseEvent press2(QEvent::MouseButtonPress, p2, qm.mapToGlobal(p2), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QMouseEvent release2(QEvent::MouseButtonRelease, p2, qm.mapToGlobal(p2), Qt::LeftButton, Qt::NoButton,
                         Qt::NoModifier);
    QApplication::sendEvent(&qm, &press2);
    QApplication::sendEvent(&qm, &release2);
    // The plain item becomes the chosen item and closes the menu.
    EXPECT_EQ(chosen, plain);
    EXPECT_FALSE(qm.isVisible());
}

TEST(DropDownForm, Screenshot) {
    TForm owner(nullptr);
    owner.SetBounds(50, 50, 300, 200);
    auto* anchor = new TEdit(&owner);
    anchor->SetParent(&owner);
    anchor->SetBounds(10, 10, 150, 21);
    ShowAndActivate(&owner);
    TCustomDropDownFormEh form(nullptr);
    form.SetBounds(0, 0, 220, 140);
    auto* list = new TListBox(&form);
    list->SetParent(&form);
    list->SetAlign(alClient);
    for (const char* s : {"Первый", "Второй", "Третий"})
        list->Items()->Add(S(s));
    form.ExecuteNomodal(anchor, anchor, daLeft, nullptr, nullptr, nullptr);
    PumpEvents(30);
    // The client area is the window less its frame: aligned children fill it and the frame is
    // painted round them.
    const int bw = form.BorderWidthEh();
    EXPECT_EQ(form.ClientWidth(), form.Width() - 2 * bw);
    EXPECT_EQ(form.ClientHeight(), form.Height() - 2 * bw);
    EXPECT_EQ(list->Left(), 0);
    EXPECT_EQ(list->Width(), form.ClientWidth());
    EXPECT_EQ(list->Widget()->mapTo(form.Widget(), QPoint(0, 0)), QPoint(bw, bw));
    const QImage img = form.Widget()->grab().toImage();
    // The frame is painted in the button shadow at the top-left corner and at the middle of the
    // right edge.
    EXPECT_EQ(img.pixelColor(0, 0), ColorToQColor(clBtnShadow));
    EXPECT_EQ(img.pixelColor(form.Width() - 1, form.Height() / 2), ColorToQColor(clBtnShadow));
    EXPECT_TRUE(form.Widget()->grab().save(ScreenshotPath(QStringLiteral("dropdown-form"))));
    form.Close();
}

TEST(PopupWatch, ClicksOutsideCloseOncePerShowingAndClicksInsideNever) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* other = new TButton(&form);
    other->SetParent(&form);
    other->SetBounds(150, 100, 80, 25);
    auto* inside = new TButton(&form);
    inside->SetParent(&form);
    inside->SetBounds(10, 10, 80, 25);
    ShowAndActivate(&form);
    int fired = 0;
    {
        // The watch calls its function on a click outside the watched control and never on a click
        // inside it.
        TPopupWatchEh watch(inside, nullptr, [&] { ++fired; });
        Click(inside, QPoint(5, 5));
        PumpEvents(10);
        EXPECT_EQ(fired, 0);
        Click(other, QPoint(5, 5));
        PumpEvents(10);
        EXPECT_EQ(fired, 1);
        Click(other, QPoint(5, 5));
        PumpEvents(10);
        // A second click outside during the same showing does not call it again.
        EXPECT_EQ(fired, 1);
    }
    Click(other, QPoint(5, 5));
    PumpEvents(10);
    EXPECT_EQ(fired, 1); // a watch that is gone calls nothing
    // A click outside posts the call; the watch (with whoever it would call) goes before the
    // call runs: it must not run then.
    {
        TPopupWatchEh watch(inside, nullptr, [&] { ++fired; });
        Click(other, QPoint(5, 5));
    }
    PumpEvents(10);
    EXPECT_EQ(fired, 1);
}

TEST(MRUListbox, OwnScrollBarOnlyWhenEntriesOverflow) {
    TForm form(nullptr);
    ShowAndActivate(&form);
    auto* list = new TMRUListboxEh(&form);
    list->SetItemHeight(16);
    list->SetBounds(100, 100, 150, 0);
    list->SetRowCount(3);
    for (const char* s : {"один", "два"})
        list->Items()->Add(S(s));
    list->Show();
    PumpEvents(10);
    // Two 16-pixel entries fit in 3 rows, so no scroll bar is shown and the grip is drawn as a
    // triangle window.
    list->UpdateScrollBar();
    EXPECT_FALSE(list->ScrollBar()->Visible());
    EXPECT_TRUE(list->SizeGrip()->TriangleWindow());
    for (const char* s : {"три", "четыре", "пять"})
        list->Items()->Add(S(s));
    // Five entries overflow the 3 rows, so the bar appears at the right edge, one scroll bar width
    // wide.
    list->UpdateScrollBar();
    EXPECT_TRUE(list->ScrollBar()->Visible());
    EXPECT_EQ(list->ScrollBar()->Left(), list->ClientWidth() - GetSystemMetrics(SM_CXVSCROLL));
    // The grip sits at the bottom right: the bar stops above it and the grip is square.
    EXPECT_EQ(list->ScrollBar()->Height(), list->ClientHeight() - list->SizeGrip()->Height());
    // With the bar shown, the grip is a square below it rather than a triangle.
    EXPECT_FALSE(list->SizeGrip()->TriangleWindow());
    list->Hide();
}

TEST(ToolImages, ImageCentredInARect) {
    TCustomImageList images(6, 6);
    TBitmap bmp;
    bmp.SetSize(6, 6);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(TRect(0, 0, 6, 6));
    images.Add(&bmp, nullptr);
    Board b(20, 20);
    PaintImageCentred(b.C()->Handle(), TRect(0, 0, 20, 20), &images, 0, false);
    // A 6 x 6 image in a 20 x 20 rect starts at (20 - 6) / 2 = 7 and ends at 13.
    EXPECT_EQ(b.Ink(), TRect(7, 7, 13, 13));
    Board small(20, 20);
    // Centred in 4 x 4 the image would start at -1, but it is clipped to the rect.
    PaintImageCentred(small.C()->Handle(), TRect(0, 0, 4, 4), &images, 0, false);
    EXPECT_EQ(small.Ink(), TRect(0, 0, 4, 4)); // clipped to the rectangle
    Board none(20, 20);
    // Index 3 does not exist in a list of one image, so nothing is painted.
    PaintImageCentred(none.C()->Handle(), TRect(0, 0, 20, 20), &images, 3, false);
    EXPECT_EQ(none.Ink(), TRect(20, 20, 0, 0));

    // A selected image is blended half with the highlight colour, whatever the list's own blend
    // colour.
    images.SetBlendColor(clLime);
    Board sel(20, 20);
    PaintImageCentred(sel.C()->Handle(), TRect(0, 0, 20, 20), &images, 0, true);
    const COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
    const QColor hi(GetRValue(h), GetGValue(h), GetBValue(h));
    const QColor got = sel.Bmp.Image().pixelColor(10, 10);
    // A selected image is blended half and half with the highlight colour: red (255 + highlight
    // red) / 2, green and blue half the highlight's, within 1 for rounding.
    EXPECT_NEAR(got.red(), (255 + hi.red()) / 2, 1);
    EXPECT_NEAR(got.green(), hi.green() / 2, 1);
    EXPECT_NEAR(got.blue(), hi.blue() / 2, 1);
}

namespace {
// Paints one image centred in its client area from its own paint handler.
class TImageCell : public TCustomControl {
    KVT_CLASS(TImageCell, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    // Must be set before the cell paints, because Paint passes it straight to PaintImageCentred.
    TCustomImageList* Images = nullptr;

protected:
    void Paint() override {
        // White fill first, so only the image's pixels differ from the background.
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(ClientRect());
        PaintImageCentred(Canvas()->Handle(), ClientRect(), Images, 0, false);
    }
};
} // namespace

TEST(ToolImages, ImageCentredOnAControlCanvas) {
    TCustomImageList images(6, 6);
    TBitmap bmp;
    bmp.SetSize(6, 6);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(TRect(0, 0, 6, 6));
    images.Add(&bmp, nullptr);
    TForm form(nullptr);
    form.SetBounds(0, 0, 100, 100);
    auto* cell = new TImageCell(&form);
    cell->Images = &images;
    cell->SetParent(&form);
    cell->SetBounds(0, 0, 20, 20);
    Board b(20, 20);
    // Painting through the control's own canvas gives the same 7 to 13 placement as a plain device
    // context.
    cell->PaintTo(b.C(), 0, 0);
    EXPECT_EQ(b.Ink(), TRect(7, 7, 13, 13));
    EXPECT_EQ(b.At(10, 10), clRed);
}

// The stored active control becomes the form's active control without taking the focus, also
// while the form is not shown yet; a disabled one is left alone. A maximised form stores the
// bounds it returns to.
TEST(PropertyInterceptors, ActiveControlAndMaximisedPlacement) {
    TForm form(nullptr);
    form.SetBounds(30, 40, 400, 300);
    auto* first = new TEdit(&form);
    first->SetParent(&form);
    auto* second = new TEdit(&form);
    second->SetParent(&form);
    second->SetTop(40);
    TFormStoragePropertyInterceptor stored(&form);
    stored.SetActiveControl(second);
    stored.Readed();
    // Readed makes the stored control the active one even before the form is shown.
    EXPECT_EQ(form.ActiveControl(), second);
    stored.SetActiveControl(first);
    first->SetEnabled(false);
    // The stored control is now disabled, so the active control stays the second edit.
    stored.Readed();
    EXPECT_EQ(form.ActiveControl(), second);
    first->SetEnabled(true);

    ShowAndActivate(&form);
    first->SetFocus();
    PumpEvents(5);
    stored.SetActiveControl(second);
    stored.Readed();
    EXPECT_EQ(form.ActiveControl(), second);
    // On a shown form the active control changes, but the focus stays on the first edit.
    EXPECT_TRUE(first->Focused()) << "the focus stays where it was";

    form.SetWindowState(wsMaximized);
    PumpEvents(10);
    TFormStoragePropertyInterceptor maximised(&form);
    // A maximised form reports the 30, 40, 400 x 300 bounds it returns to, not its maximised size.
    EXPECT_EQ(maximised.Left(), 30);
    EXPECT_EQ(maximised.Top(), 40);
    EXPECT_EQ(maximised.Width(), 400);
    EXPECT_EQ(maximised.Height(), 300);
    form.SetWindowState(wsNormal);
}
