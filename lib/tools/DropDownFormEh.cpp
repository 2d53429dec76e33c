// Drop-down forms: placement next to the anchor, the modal and the non-modal run, the closing
// protocol with the opener's callback, and the close button, sizing bar and grips.

#include "lib/tools/DropDownFormEh.h"
#include "platform/classes/Classes.h"
#include "platform/db/DB.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"
#include "platform/classes/TypInfo.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>
#include <QWidget>

// Drop-down forms are placed beside an anchor control and run in one of two ways: modally, where
// Execute pumps messages until the form loses activation, gets a modal result or is hidden, or
// non-modally, where ExecuteNomodal returns at once and DoClose later hands the result to the
// opener's callback. Each run goes through EndPendingRun, then StartRun (placement, handle and
// grips), then InitForm and Show. The pending callback, FDynParams and FSysParams are shared by
// ExecuteNomodal, DoClose and BeforeDestruction, and each clears them before calling, so a run
// reports its result only once. The free functions help the opener: they pick or make the form,
// pass field values into dynamic variables, note which record the run was opened for, check that
// it is still current, and write the answer back, undoing it on failure. ActivationTimeoutMs
// limits how long a modal run waits for the form to become active.
int TCustomDropDownFormEh::ActivationTimeoutMs = 1000;

// ---------------------------------------------------------------------------------------------
// TDDFCloseButtonEh

TDDFCloseButtonEh::TDDFCloseButtonEh(TComponent* AOwner) : TWinControl(AOwner) {
    // A default size of 17 by 16. ButtonPaint centres the cross on the client rectangle, so other
    // sizes still draw it in the middle.
    SetBounds(0, 0, 17, 16);
    FButtonControl = new TSpeedButtonEh(this);
    FButtonControl->SetParent(this);
    FButtonControl->SetAlign(alClient);
    FButtonControl->OnPaint = TNotifyEvent(this, &TDDFCloseButtonEh::ButtonPaint);
    FButtonControl->OnClick = TNotifyEvent(this, &TDDFCloseButtonEh::ButtonClick);
}

void TDDFCloseButtonEh::ButtonPaint(TObject*) {
    TCanvas* c = FButtonControl->Canvas();
    const TRect r = FButtonControl->ClientRect();
    // Pressed wins over hot, and hot applies only while the pointer is inside the button. Any
    // other state draws as normal.
    const TThemedToolTip part = FButtonControl->State() == bsDown  ? tttClosePressed
                                : FButtonControl->MouseInControl() ? tttCloseHot
                                                                   : tttCloseNormal;
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    // The style gives the button's face; the cross is drawn over it (the style has no close glyph).
    TRect face = r;
    if (ThemesInUse())
        StyleServices()->DrawElement(c->Handle(), TCustomStyleServices::GetElementDetails(part), face);
    else if (part != tttCloseNormal)
        DrawEdge(c->Handle(), face, part == tttClosePressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    // A pressed button shifts the cross one pixel right and down. For the default 17x16 button the
    // centre is (8,8), or (9,9) while pressed.
    const int off = part == tttClosePressed ? 1 : 0;
    const int cx = r.Width() / 2 + off, cy = r.Height() / 2 + off;
    c->Pen()->SetColor(clBtnText);
    // Two passes with d = 0 and 1 offset each diagonal by one pixel horizontally, so both strokes
    // of the cross are two pixels wide.
    for (int d = 0; d < 2; ++d) {
        c->MoveTo(cx - 4 + d, cy - 4);
        c->LineTo(cx + 4 + d, cy + 4);
        c->MoveTo(cx + 3 + d, cy - 4);
        c->LineTo(cx - 5 + d, cy + 4);
    }
}

void TDDFCloseButtonEh::ButtonClick(TObject*) {
    // When no parent form is found, the click does nothing.
    if (TCustomForm* f = GetParentForm(this)) f->Close();
}

// ---------------------------------------------------------------------------------------------
// TDDFSizingBarEh

TDDFSizingBarEh::TDDFSizingBarEh(TComponent* AOwner) : TCustomPanel(AOwner) {
    TControlStyle cs = ControlStyle();
    // Capturing the mouse keeps moves arriving during a drag, and MouseMove only resizes while
    // MouseCapture() holds.
    cs.Include(csCaptureMouse);
    SetControlStyle(cs);
    SetBevelOuter(bvNone);
    SetBevelEdges({beTop});
    SetBevelKind(bkTile);
    SetShowCaption(false);
}

void TDDFSizingBarEh::Resize() {
    TCustomPanel::Resize();
    // The grab band is 10 pixels tall, or half the bar on bars shorter than 10. A height of 20
    // gives 10, and a height of 8 gives 4.
    FSizingArea = Height() >= 10 ? 10 : Height() / 2;
}

bool TDDFSizingBarEh::InSizingArea(int Y) const {
    // The band lies on the bar's outer edge. For a 20-pixel bar aligned to the bottom, Y above 10
    // is inside it; aligned to the top, Y below 10 is.
    return Align() == alBottom ? Y > Height() - FSizingArea : Y < FSizingArea;
}

void TDDFSizingBarEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseDown(Button, Shift, X, Y);
    // (-1,-1) marks a press outside the band, and MouseMove then ignores the drag.
    FMouseDownPos = InSizingArea(Y) ? TPoint(X, Y) : TPoint(-1, -1);
}

void TDDFSizingBarEh::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseMove(Shift, X, Y);
    // The grab band shows the vertical sizing cursor.
    if (!MouseCapture()) SetCursor(InSizingArea(Y) ? crSizeNS : crDefault);
    if (!Shift.Contains(ssLeft) || !MouseCapture() || FMouseDownPos.X == -1 || FMouseDownPos.Y == -1 ||
        !FHostControl)
        return;
    // d is the pointer's offset from the press point. With a bottom bar pressed at Y=15 and moved
    // to Y=22, the host grows by 7. With a top bar, the host's top moves down by 7 and its height
    // shrinks by 7, so its bottom edge stays put.
    const int d = Y - FMouseDownPos.Y;
    if (Align() == alBottom)
        FHostControl->SetHeight(FHostControl->Height() + d);
    else
        FHostControl->SetBounds(FHostControl->Left(), FHostControl->Top() + d, FHostControl->Width(),
                                FHostControl->Height() - d);
}

// ---------------------------------------------------------------------------------------------
// TCustomDropDownFormEh

TCustomDropDownFormEh::TCustomDropDownFormEh(TComponent* AOwner) : TForm(AOwner) {
    InitializeNewForm();
}

TCustomDropDownFormEh::TCustomDropDownFormEh(TComponent* AOwner, int Dummy) : TForm(AOwner, Dummy) {
    InitializeNewForm();
}

void TCustomDropDownFormEh::InitializeNewForm() {
    // Both controls are made without an owner and deleted in the destructor. Parenting them to the
    // form is what shows them.
    FCloseButton = new TDDFCloseButtonEh(nullptr);
    FSizingBar = new TDDFSizingBarEh(nullptr);
    FCloseButton->SetParent(this);
    FSizingBar->SetParent(this);
    FCloseButton->SetVisible(false);
    FSizingBar->SetVisible(false);
    // Dragging the bar resizes the form itself.
    FSizingBar->SetHostControl(this);
    FCloseButton->SetAnchors({akTop, akRight});
    // The form has no border of the window system's; PaintNonClientBorder draws its own
    // FBorderWidth-wide ring.
    SetBorderStyle(bsNone);
}

// The callback is cleared before it is called, so a close started from inside it does not report
// again. The parameters are dropped without being freed here.
void TCustomDropDownFormEh::BeforeDestruction() {
    // A run still pending ends as not accepted, so that its opener releases what it handed over.
    if (FCallbackProc) {
        TDropDownFormCallbackProcEh cb = FCallbackProc;
        FCallbackProc = nullptr;
        cb(this, false, FDynParams, FSysParams);
        FDynParams = nullptr;
        FSysParams = nullptr;
    }
    TForm::BeforeDestruction();
}

TCustomDropDownFormEh::~TCustomDropDownFormEh() {
    delete FCloseButton;
    delete FSizingBar;
}

void TCustomDropDownFormEh::CreateParams(TCreateParams& Params) {
    TForm::CreateParams(Params);
    // The borderless pop-up gets a drop shadow from the window class.
    Params.WindowClass.style |= CS_DROPSHADOW;
}

void TCustomDropDownFormEh::CreateHandle() {
    // This is the width of the ring PaintNonClientBorder draws. It is set before the handle
    // exists, so the first non-client paint already uses it.
    FBorderWidth = 3;
    TForm::CreateHandle();
    // The grips are made once, with the form as owner. A recreated handle reuses them and only
    // places them again.
    if (!FSizeGrip) {
        FSizeGrip = new TSizeGripEh(this);
        FSizeGrip->SetParent(this);
        FSizeGrip->SetPosition(sgpBottomRight);
        FSizeGrip2 = new TSizeGripEh(this);
        FSizeGrip2->SetParent(this);
        FSizeGrip2->SetPosition(sgpBottomLeft);
    }
    PlaceGrips();
}

void TCustomDropDownFormEh::PlaceGrips() {
    // Each grip is repositioned and brought to the front so that other children do not cover it.
    // Its visibility follows FormElements.
    for (TSizeGripEh* g : {FSizeGrip, FSizeGrip2})
        if (g) {
            g->UpdatePosition();
            g->BringToFront();
        }
    if (FSizeGrip) FSizeGrip->SetVisible(FFormElements.Contains(ddfeRightGripEh));
    if (FSizeGrip2) FSizeGrip2->SetVisible(FFormElements.Contains(ddfeLeftGripEh));
}

void TCustomDropDownFormEh::SetFormElements(TDropDownFormElementsEh Value) {
    // Only stored. The change shows at the next InitElements or PlaceGrips.
    FFormElements = Value;
}

TDropLayoutEh TCustomDropDownFormEh::PlaceNear(TControl* Anchor, TDropDownAlign Align) {
    InitForms();
    TRect wa;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &wa, 0);
    const TPoint p = Anchor->ClientToScreen(TPoint(0, 0));
    // The form starts one pixel below the anchor's bottom edge.
    int left = p.X, top = p.Y + Anchor->Height() + 1;
    int width = Width(), height = Height();
    // For a 200-wide form and a 100-wide anchor, daRight moves it left by 100 so the right edges
    // meet, and daCenter moves it left by 50.
    if (Align == daRight)
        left -= width - Anchor->Width();
    else if (Align == daCenter)
        left -= (width - Anchor->Width()) / 2;
    // The width is clamped to the work area, then the form is shifted in from the right edge and
    // after that from the left. The left edge therefore wins.
    if (wa.Width() < width) width = wa.Width();
    if (left + width > wa.Right) left = wa.Right - width;
    if (left < wa.Left) left = wa.Left;
    TDropLayoutEh layout = dlUnderControlEh;
    // The form flips above only when it overflows below and there is more room above. An anchor at
    // Y=900, 20 high, in a work area ending at 1080, with a 300-high form: 921+300 overflows, 900
    // above beats 160 below, so top = 600.
    if (top + height > wa.Bottom && p.Y - wa.Top > wa.Bottom - p.Y - Anchor->Height()) {
        top = p.Y - height;
        layout = dlAboveControlEh;
    }
    // Whichever side was chosen, the height is cut to fit the work area.
    if (top < wa.Top) {
        height -= wa.Top - top;
        top = wa.Top;
    }
    if (top + height > wa.Bottom) height = wa.Bottom - top;
    SetBounds(left, top, width, height);
    return layout;
}

void TCustomDropDownFormEh::EndPendingRun() {
    // A second run on a form still open ends the first one as not accepted.
    if (Visible() && FCallbackProc) {
        SetModalResult(mrCancel);
        TForm::Close();
    }
    if (Visible()) Hide();
}

void TCustomDropDownFormEh::StartRun(TControl* RelativePosControl, TDropDownAlign Align,
                                     TDynVarsEh* DynParams) {
    FDynParams = DynParams;
    FDropLayout = PlaceNear(RelativePosControl, Align);
    // The grips are created in CreateHandle, so the handle must exist before they are repositioned
    // below.
    HandleNeeded();
    // The window system may report the window where it stood before this placement: the form's
    // client origin is taken from the bounds just set (the form has no frame of the window
    // manager's), so the grips turn away from the anchor whatever the last run's position was.
    const int formClientTop = Top() + NonClientMargins().Top;
    const TPoint anchorOrigin = RelativePosControl->ClientToScreen(TPoint(0, 0));
    // A form below the anchor puts its grips on the bottom corners; a form above puts them on the
    // top corners.
    const bool below = formClientTop >= anchorOrigin.Y;
    FSizeGrip->SetPosition(below ? sgpBottomRight : sgpTopRight);
    FSizeGrip2->SetPosition(below ? sgpBottomLeft : sgpTopLeft);
    PlaceGrips();
}

bool TCustomDropDownFormEh::Execute(TControl* RelativePosControl, TControl* /*DownStateControl*/,
                                    TDropDownAlign Align, TDynVarsEh* DynParams) {
    EndPendingRun();
    // Modal mode stops deactivation from closing the form and keeps DoClose from calling any
    // callback.
    FModalMode = true;
    StartRun(RelativePosControl, Align, DynParams);
    InitForm(nullptr, DynParams);
    SetModalResult(mrNone);
    Show();
    if (Widget()) Widget()->activateWindow();
    // Activation arrives asynchronously: wait for it before testing that the form is still active.
    QElapsedTimer t;
    t.start();
    while (!Active() && ModalResult() == mrNone && Visible() && t.elapsed() < ActivationTimeoutMs &&
           !(Application && Application->Terminated()))
        Application->ProcessMessages();
    // Losing activation ends the run with mrNone, which is not accepted. When activation never
    // came within the timeout, this loop does not run at all.
    while (Active() && ModalResult() == mrNone && Visible() && !(Application && Application->Terminated()))
        Application->HandleMessage();
    Hide();
    FModalMode = false;
    // Only mrOk counts as accepted, and only then does OnReturnParams fill DynParams.
    const bool ok = ModalResult() == mrOk;
    if (ok) ReturnParams(nullptr, DynParams);
    return ok;
}

void TCustomDropDownFormEh::ExecuteNomodal(TControl* RelativePosControl, TControl* /*DownStateControl*/,
                                           TDropDownAlign Align, TDynVarsEh* DynParams,
                                           TDropDownFormSysParams* SysParams,
                                           const TDropDownFormCallbackProcEh& CallbackProc) {
    EndPendingRun();
    FModalMode = false;
    FSysParams = SysParams;
    StartRun(RelativePosControl, Align, DynParams);
    // Only non-modal runs lay out the close button and sizing bar, based on the layout chosen by
    // PlaceNear.
    InitElements();
    InitForm(nullptr, DynParams);
    SetModalResult(mrNone);
    Show();
    if (Widget()) Widget()->activateWindow();
    // Assigned last: a close that arrives before this point finds no callback and reports nothing.
    FCallbackProc = CallbackProc;
}

void TCustomDropDownFormEh::InitForm(TComponent*, TDynVarsEh* DynParams) {
    if (OnInitForm) OnInitForm(this, DynParams);
}

void TCustomDropDownFormEh::ReturnParams(TComponent*, TDynVarsEh* DynParams) {
    if (OnReturnParams) OnReturnParams(this, DynParams);
}

void TCustomDropDownFormEh::InitElements() {
    // The bar goes on the edge away from the anchor: the bottom when the form is under it, the top
    // when it is above.
    const bool under = FDropLayout == dlUnderControlEh;
    const bool bar = FFormElements.Contains(ddfeSizingBarEh);
    if (bar) {
        FSizingBar->SetVisible(false);
        FSizingBar->BringToFront();
        if (under) {
            // The position is set before the alignment so that the bar stacks at the outermost
            // edge among the controls aligned the same way.
            FSizingBar->SetTop(Height() + 1);
            FSizingBar->SetAlign(alBottom);
            FSizingBar->SetBevelEdges({beTop});
        } else {
            FSizingBar->SetTop(-1);
            FSizingBar->SetAlign(alTop);
            FSizingBar->SetBevelEdges({beBottom});
        }
        // The bar is the system scroll-bar height plus 3 pixels.
        FSizingBar->SetHeight(GetSystemMetrics(SM_CYVSCROLL) + 3);
        FSizingBar->SetVisible(true);
    } else {
        FSizingBar->SetVisible(false);
    }
    if (FFormElements.Contains(ddfeCloseButtonEh)) {
        FCloseButton->BringToFront();
        FCloseButton->SetTop(2);
        FCloseButton->SetLeft(ClientWidth() - FCloseButton->Width() - 3);
        FCloseButton->SetVisible(true);
        // Above the anchor, the button sits at the top right, 17 pixels in, clear of the top-right
        // grip. Below with a bar, it sits at the bar's bottom left, 17 pixels in. Otherwise it
        // sits at the top right, 3 pixels in.
        if (!under) {
            FCloseButton->SetBounds(ClientWidth() - FCloseButton->Width() - 17, 1, FCloseButton->Width(),
                                    FCloseButton->Height());
            FCloseButton->SetAnchors({akTop, akRight});
        } else if (bar) {
            FCloseButton->SetBounds(17, ClientHeight() - FCloseButton->Height() - 1, FCloseButton->Width(),
                                    FCloseButton->Height());
            FCloseButton->SetAnchors({akLeft, akBottom});
        } else {
            FCloseButton->SetLeft(ClientWidth() - FCloseButton->Width() - 3);
            FCloseButton->SetAnchors({akTop, akRight});
        }
    } else {
        FCloseButton->SetVisible(false);
    }
    PlaceGrips();
}

void TCustomDropDownFormEh::DoClose(TCloseAction& Action) {
    // The opener's system parameters can ask for the form to be freed once closed.
    if (FSysParams && FSysParams->FFreeFormOnClose) Action = caFree;
    // The form's own close runs whatever the opener's side raises.
    TryFinally(
        [&] {
            // Modal runs return their result from Execute, and a run with no callback has nothing
            // to report.
            if (FModalMode || !FCallbackProc) return;
            if (ModalResult() == mrOk) ReturnParams(nullptr, FDynParams);
            // Every field is cleared before the call, so a callback that reopens or destroys the
            // form starts clean and is never called twice.
            TDropDownFormCallbackProcEh cb = FCallbackProc;
            FCallbackProc = nullptr;
            TDynVarsEh* dyn = FDynParams;
            TDropDownFormSysParams* sys = FSysParams;
            FSysParams = nullptr;
            FDynParams = nullptr;
            cb(this, ModalResult() == mrOk, dyn, sys);
        },
        [&] { TForm::DoClose(Action); });
}

void TCustomDropDownFormEh::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_ACTIVATE:
        TForm::Dispatch(Message);
        // Losing activation closes a non-modal form unless FKeepFormVisible is set.
        // FActivateClosing stops a close from re-entering while activation messages arrive during
        // Close. The modal result is still mrNone, so the run is reported as not accepted.
        if (LoWord(Message.WParam) == WA_INACTIVE && !FModalMode && !FKeepFormVisible && !FActivateClosing &&
            Visible()) {
            FActivateClosing = true;
            ScopeExit done([&]() noexcept { FActivateClosing = false; });
            TForm::Close();
        }
        return;
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        TForm::Dispatch(Message);
        // After every size or position change the grips follow the new corners and the form
        // repaints.
        PlaceGrips();
        Invalidate();
        return;
    case WM_NCPAINT:
        TForm::Dispatch(Message);
        // The border is painted over the default non-client painting, using the device context
        // passed in WParam.
        PaintNonClientBorder(reinterpret_cast<HDC>(Message.WParam));
        return;
    default:
        break;
    }
    TForm::Dispatch(Message);
}

void TCustomDropDownFormEh::PaintNonClientBorder(HDC DC) {
    if (!DC) return;
    // A caption-coloured top band and frame-coloured edges round the client area, outlined in
    // the shadow colour.
    TCanvas canvas;
    canvas.SetHandle(DC);
    const TRect r(0, 0, Width(), Height());
    const int bw = FBorderWidth;
    const int saved = SaveDC(DC);
    // With the client rectangle clipped out, only the bw-wide ring is drawn. For bw 3 and width
    // 200, columns 3 to 196 are excluded.
    ExcludeClipRect(DC, r.Left + bw, r.Top + bw, r.Right - bw, r.Bottom - bw);
    if (ThemesInUse()) {
        StyleServices()->DrawElement(DC, TCustomStyleServices::GetElementDetails(twSmallCaptionActive),
                                     TRect(r.Left, r.Top, r.Right, r.Top + bw));
        StyleServices()->DrawElement(DC, TCustomStyleServices::GetElementDetails(twSmallFrameBottomActive),
                                     TRect(r.Left, r.Top + bw, r.Right, r.Bottom));
    } else {
        canvas.Brush()->SetColor(clBtnFace);
        canvas.FillRect(r);
    }
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.FrameRect(r);
    // Restoring the saved state removes the clip, and clearing the handle detaches the canvas from
    // the context before the canvas goes out of scope.
    RestoreDC(DC, saved);
    canvas.SetHandle(nullptr);
}

namespace {
std::map<TClass, TCustomDropDownFormEh::TGlobalRefProc>& GlobalRefs() {
    // A function-local static is built on first use, so registrations made during static
    // initialization find the map ready.
    static std::map<TClass, TCustomDropDownFormEh::TGlobalRefProc> refs;
    return refs;
}
} // namespace

TCustomDropDownFormEh* TCustomDropDownFormEh::GetGlobalRef(TClass FormClass) {
    auto it = GlobalRefs().find(FormClass);
    // An unknown class, or one registered with an empty procedure, yields null.
    return it != GlobalRefs().end() && it->second ? it->second() : nullptr;
}

void TCustomDropDownFormEh::RegisterGlobalRef(TClass FormClass, TGlobalRefProc Proc) {
    // Registering an empty procedure removes the class.
    if (Proc)
        GlobalRefs()[FormClass] = Proc;
    else
        GlobalRefs().erase(FormClass);
}

KVT_REGISTER_CLASS(TCustomDropDownFormEh)

// Stored properties (the enumerations' names are in ToolCtrlsEhPublished.cpp).
KVT_ENUM_DECL(TDropDownAlign)
KVT_ENUM_DECL(TDropDownPassParamsEh)
KVT_ENUM_DECL(TEditButtonStyleEh)
KVT_ENUM_DECL(TDropDownFormElementEh)
KVT_ENUM_DECL(TFormBorderStyle)

KVT_PUBLISHED(TCustomDropDownFormEh) {
    using C = TCustomDropDownFormEh;
    P.Prop("FormElements", &C::FormElements, &C::SetFormElements)
        .Default(
            TDropDownFormElementsEh{ddfeLeftGripEh, ddfeRightGripEh, ddfeCloseButtonEh, ddfeSizingBarEh});
    P.Prop("OnInitForm", &C::OnInitForm, &C::OnInitForm);
    P.Prop("OnReturnParams", &C::OnReturnParams, &C::OnReturnParams);
    // The form keeps no border of the window system's: a stored layout can read it, never set it.
    P.Prop("BorderStyle", [](C* c) { return c->BorderStyle(); }).Stored(false);
}

// ---------------------------------------------------------------------------------------------
// A form's answer written into the record

void StoreDropDownFormValues(TDataSet* DataSet, const std::function<void(const TNoteFieldEh& Note)>& Write) {
    // A data set that is already editing or inserting is written as it is; otherwise it is put
    // into edit and posted here. A null data set is never put into edit.
    const bool putInEdit = DataSet && DataSet->State() != dsEdit && DataSet->State() != dsInsert;
    if (putInEdit) DataSet->Edit();
    std::vector<std::pair<TField*, Variant>> noted;
    try {
        // Write passes each field to this callback before changing it, so its old value can be
        // restored.
        Write([&noted](TField* f) { noted.emplace_back(f, f->Value()); });
        if (putInEdit) DataSet->Post();
    } catch (...) {
        if (putInEdit) {
            // When this function began the edit, cancelling it drops the changes. Otherwise the
            // noted values are restored newest first, so a field noted twice ends at its oldest
            // value.
            if (DataSet->State() == dsEdit) DataSet->Cancel();
        } else {
            for (auto it = noted.rbegin(); it != noted.rend(); ++it)
                it->first->SetValue(it->second);
        }
        throw;
    }
}

void AssignBackDropDownFormFields(TDataSet* DataSet, const String& Names, TDynVarsEh* DynParams,
                                  const TNoteFieldEh& Note) {
    // Nothing is written without a data set or parameters. Only fields that have a dynamic
    // variable of the same name are changed, each noted first.
    if (!DataSet || !DynParams) return;
    std::vector<TField*> back;
    DataSet->GetFieldList(back, Names);
    for (TField* f : back)
        if (DynParams->VarExists(f->FieldName())) {
            Note(f);
            f->SetValue(static_cast<TDynVarEh*>(DynParams->FindDynVar(f->FieldName()))->Value());
        }
}

namespace {
// A record being inserted has no bookmark yet: the number of the data set's insert stands for
// it, so that an insert cancelled and begun again is another record.
TBytes InsertMark(TDataSet* DataSet) {
    // The data set's count of begun edits, copied into the bytes of a mark.
    const uint64_t n = DataSet->EditsBegun();
    TBytes mark(sizeof n);
    std::memcpy(mark.data(), &n, sizeof n);
    return mark;
}
} // namespace

// An inactive or missing data set leaves an empty mark and not inserting.
void NoteDropDownFormRecord(TDataSet* DataSet, TBytes& Bookmark, bool& Inserting) {
    Bookmark.clear();
    Inserting = false;
    if (!DataSet || !DataSet->Active()) return;
    Inserting = DataSet->State() == dsInsert;
    Bookmark = Inserting ? InsertMark(DataSet) : DataSet->GetBookmark();
}

TCustomForm* DropDownFormOfCall(TDropDownFormCallParamsEh* Params, TComponent* Owner, bool& FreeOnClose) {
    FreeOnClose = false;
    // An explicit form wins. Otherwise the class name decides: an empty name gives null, and an
    // unregistered name raises.
    if (TCustomForm* form = Params->DropDownForm()) return form;
    if (Params->DropDownFormClassName().isEmpty()) return nullptr;
    TClass cls = GetClass(Params->DropDownFormClassName());
    if (!cls || !cls->Factory)
        throw Exception(QStringLiteral("Class '%1' is not registered").arg(Params->DropDownFormClassName()));
    // A class with a global instance lends it; otherwise a form is made for this run.
    if (TCustomForm* global = TCustomDropDownFormEh::GetGlobalRef(cls)) return global;
    auto* form = dynamic_cast<TCustomForm*>(cls->Factory(Owner));
    // Only a form made here is freed on close, unless creating it registered a global instance for
    // its class.
    FreeOnClose = TCustomDropDownFormEh::GetGlobalRef(cls) == nullptr;
    return form;
}

void PassDropDownFormValues(TDropDownFormCallParamsEh* Params, TDataSet* DataSet, const String& FieldName,
                            const String& Text, TDynVarsEh* DynParams) {
    // With pass names given, those fields and the assign-back fields are passed, each once and in
    // first-seen order. Names "A;B" and back names "B;C" give A, B, C.
    if (!Params->PassFieldNames().isEmpty()) {
        if (!DataSet) return;
        // The fields the form is asked to see, and those it gives back.
        std::vector<TField*> named, fields;
        DataSet->GetFieldList(named, Params->PassFieldNames());
        if (!Params->AssignBackFieldNames().isEmpty()) {
            std::vector<TField*> back;
            DataSet->GetFieldList(back, Params->AssignBackFieldNames());
            named.insert(named.end(), back.begin(), back.end());
        }
        for (TField* f : named)
            if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
        for (TField* f : fields)
            DynParams->CreateDynVar(f->FieldName(), f->Value());
    } else if (Params->PassParams() == pspFieldValueEh) {
        // With the field-value mode, the edit's text is passed under the field's name.
        DynParams->CreateDynVar(FieldName, Variant(Text));
    } else if (Params->PassParams() == pspRecordValuesEh && DataSet) {
        for (int i = 0; i < DataSet->Fields()->Count(); ++i) {
            TField* f = DataSet->Fields()->Fields(i);
            DynParams->CreateDynVar(f->FieldName(), f->Value());
        }
    }
}

bool DropDownFormRecordIsCurrent(TDataSet* DataSet, const TBytes& Bookmark, bool Inserting) {
    // A missing or inactive data set always counts as current. Otherwise the state must match, and
    // an insert must carry the same begun-edit count, so an insert that was cancelled and begun
    // again no longer matches.
    if (!DataSet || !DataSet->Active()) return true;
    const bool inserting = DataSet->State() == dsInsert;
    return inserting == Inserting && (inserting ? Bookmark == InsertMark(DataSet)
                                                : DataSet->CompareBookmarks(Bookmark, DataSet->GetBookmark()) == 0);
}

void CheckDropDownFormRecord(TDataSet* DataSet, const TBytes& Bookmark, bool Inserting) {
    // Raises when the record has changed, and the form's answer is not written.
    if (DropDownFormRecordIsCurrent(DataSet, Bookmark, Inserting)) return;
    throw Exception(QStringLiteral(
        "The record this form was opened for is no longer the current one: its answer is not stored"));
}
