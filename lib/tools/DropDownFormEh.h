#pragma once
// The base of forms that an edit control or a grid cell opens next to itself: a borderless form
// with corner grips, a close button and a sizing bar, placed on the work area, closed when it
// loses activation, exchanging values with its opener through named variables.

#include "lib/tools/ToolCtrlsEh.h"
#include "lib/toolscore/DynVarsEh.h"

enum TDropDownFormElementEh { ddfeLeftGripEh, ddfeRightGripEh, ddfeCloseButtonEh, ddfeSizingBarEh };
using TDropDownFormElementsEh = TSet<TDropDownFormElementEh>;
enum TDropLayoutEh { dlAboveControlEh, dlUnderControlEh };

class TCustomDropDownFormEh;
using TInitDropDownFormEventEh = TEvent<void(TCustomDropDownFormEh* Sender, TDynVarsEh* DynParams)>;
using TPutBackFormParamsEventEh = TEvent<void(TCustomDropDownFormEh* Sender, TDynVarsEh* DynParams)>;

// The close button: the tool-tip close glyph; a click closes the form that holds it.
class TDDFCloseButtonEh : public TWinControl {
    KVT_CLASS(TDDFCloseButtonEh, TWinControl)
public:
    explicit TDDFCloseButtonEh(TComponent* AOwner);
    TSpeedButtonEh* ButtonControl() const { return FButtonControl; }

private:
    void ButtonPaint(TObject* Sender);
    void ButtonClick(TObject* Sender);
    TSpeedButtonEh* FButtonControl = nullptr;
};

// A band along the form's top or bottom edge that resizes the form vertically.
class TDDFSizingBarEh : public TCustomPanel {
    KVT_CLASS(TDDFSizingBarEh, TCustomPanel)
public:
    explicit TDDFSizingBarEh(TComponent* AOwner);
    TWinControl* HostControl() const { return FHostControl; }
    void SetHostControl(TWinControl* Value) { FHostControl = Value; }
    int SizingArea() const { return FSizingArea; }
    bool InSizingArea(int Y) const;
    void Resize() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;

private:
    TWinControl* FHostControl = nullptr;
    TPoint FMouseDownPos{-1, -1};
    int FSizingArea = 10;
};

class TCustomDropDownFormEh : public TForm, public IDropDownFormEh {
    KVT_CLASS(TCustomDropDownFormEh, TForm)
public:
    explicit TCustomDropDownFormEh(TComponent* AOwner);
    TCustomDropDownFormEh(TComponent* AOwner, int Dummy);
    ~TCustomDropDownFormEh() override;
    void BeforeDestruction() override;

    // IDropDownFormEh
    bool Execute(TControl* RelativePosControl, TControl* DownStateControl, TDropDownAlign Align,
                 TDynVarsEh* DynParams) override;
    bool GetReadOnly() override { return FReadOnly; }
    void ExecuteNomodal(TControl* RelativePosControl, TControl* DownStateControl, TDropDownAlign Align,
                        TDynVarsEh* DynParams, TDropDownFormSysParams* SysParams,
                        const TDropDownFormCallbackProcEh& CallbackProc) override;
    void Close() override { TForm::Close(); }
    void SetReadOnly(bool Value) override { FReadOnly = Value; }

    // The frame round the client area, on the whole window's device context.
    virtual void PaintNonClientBorder(HDC DC);
    // The frame lies outside the client area: FBorderWidth on every side.
    TRect NonClientMargins() override {
        return TRect(FBorderWidth, FBorderWidth, FBorderWidth, FBorderWidth);
    }
    virtual void InitForm(TComponent* Host, TDynVarsEh* DynParams);
    virtual void InitElements();
    virtual void ReturnParams(TComponent* Host, TDynVarsEh* DynParams);
    // The instance a form class keeps globally (an opener that finds the class by name uses it and
    // creates a form of its own only when there is none). A class without one answers nullptr.
    using TGlobalRefProc = TCustomDropDownFormEh* (*)();
    static TCustomDropDownFormEh* GetGlobalRef(TClass FormClass);
    // Tells the openers how to reach the global instance of FormClass (nullptr: it has none).
    static void RegisterGlobalRef(TClass FormClass, TGlobalRefProc Proc);

    // The opener goes away while a run is pending: forget its callback without calling it.
    void ForgetCallback() { FCallbackProc = nullptr; }

    TDropDownFormElementsEh FormElements() const { return FFormElements; }
    void SetFormElements(TDropDownFormElementsEh Value);
    int BorderWidthEh() const { return FBorderWidth; }
    bool KeepFormVisible() const { return FKeepFormVisible; }
    void SetKeepFormVisible(bool Value) { FKeepFormVisible = Value; }
    const TDropDownFormCallbackProcEh& CallbackProc() const { return FCallbackProc; }
    TDropLayoutEh DropLayout() const { return FDropLayout; }
    TSizeGripEh* SizeGrip() const { return FSizeGrip; }
    TSizeGripEh* SizeGrip2() const { return FSizeGrip2; }
    TDDFCloseButtonEh* CloseButton() const { return FCloseButton; }
    TDDFSizingBarEh* SizingBar() const { return FSizingBar; }
    bool ModalMode() const { return FModalMode; }

    TInitDropDownFormEventEh OnInitForm;
    TPutBackFormParamsEventEh OnReturnParams;

    // How long a modal run waits for the window to become active before it gives up.
    static int ActivationTimeoutMs;

protected:
    void InitializeNewForm();
    void CreateParams(TCreateParams& Params) override;
    void CreateHandle() override;
    void DoClose(TCloseAction& Action) override;
    void Dispatch(TMessage& Message) override;
    // Places the form next to the anchor on the primary monitor's work area.
    TDropLayoutEh PlaceNear(TControl* RelativePosControl, TDropDownAlign Align);

private:
    void StartRun(TControl* RelativePosControl, TDropDownAlign Align, TDynVarsEh* DynParams);
    void EndPendingRun();
    void PlaceGrips();

    TSizeGripEh* FSizeGrip = nullptr;
    TSizeGripEh* FSizeGrip2 = nullptr;
    int FBorderWidth = 3;
    TDropDownFormCallbackProcEh FCallbackProc;
    bool FKeepFormVisible = false;
    TDropDownFormElementsEh FFormElements{ddfeLeftGripEh, ddfeRightGripEh, ddfeCloseButtonEh,
                                          ddfeSizingBarEh};
    bool FReadOnly = false;
    TDropLayoutEh FDropLayout = dlUnderControlEh;
    TDynVarsEh* FDynParams = nullptr;
    TDropDownFormSysParams* FSysParams = nullptr;
    bool FModalMode = false;
    bool FActivateClosing = false;
    TDDFCloseButtonEh* FCloseButton = nullptr;
    TDDFSizingBarEh* FSizingBar = nullptr;
};

// The callback an editor hands to a drop-down form's ExecuteNomodal: it reaches Proc only while
// Alive holds. An editor freed while its form was open leaves the form's parameter objects to be
// freed here, and nothing else is touched.
template <class F>
TDropDownFormCallbackProcEh DropDownCallbackWhileAlive(const void* Identity, std::weak_ptr<bool> Alive,
                                                       F Proc) {
    return TDropDownFormCallbackProcEh::Callable(
        [Alive = std::move(Alive), Proc = std::move(Proc)](
            TCustomForm* Form, bool Accept, TDynVarsEh* DynParams, TDropDownFormSysParams* SysParams) {
            if (!Alive.lock()) {
                delete DynParams;
                delete SysParams;
                return;
            }
            Proc(Form, Accept, DynParams, SysParams);
        },
        Identity);
}

// An accepted form's values go into the record whole or not at all. Write stores them, telling
// Note of each field before it changes it; a value a field refuses cancels an edit begun here,
// or gives the noted fields their values back, and then reaches the caller. A null data set
// only runs Write.
class TDataSet;
class TField;
using TNoteFieldEh = std::function<void(TField* Field)>;
void StoreDropDownFormValues(TDataSet* DataSet, const std::function<void(const TNoteFieldEh& Note)>& Write);
// The fields of Names that the form gave a value for, written from it; the others keep theirs.
void AssignBackDropDownFormFields(TDataSet* DataSet, const String& Names, TDynVarsEh* DynParams,
                                  const TNoteFieldEh& Note);
// The record a form is opened on: its bookmark, or the insert it was opened in. A form's answer
// belongs to it: CheckDropDownFormRecord refuses, with a message, when DataSet stands elsewhere
// (the program moved, appended, or deleted that record meanwhile).
void NoteDropDownFormRecord(TDataSet* DataSet, TBytes& Bookmark, bool& Inserting);
// The form a call opens: the one Params name, else the global instance of the class registered
// under their class name, else one of that class made for this run (FreeOnClose is then set),
// owned by Owner. Null when Params name neither; raises when the class is not registered.
TCustomForm* DropDownFormOfCall(TDropDownFormCallParamsEh* Params, TComponent* Owner, bool& FreeOnClose);
// The values the form is opened with, as Params ask: the fields of their pass and assign-back
// names (a field named twice once), the edited Text under FieldName, or every field of the record.
void PassDropDownFormValues(TDropDownFormCallParamsEh* Params, TDataSet* DataSet, const String& FieldName,
                            const String& Text, TDynVarsEh* DynParams);
void CheckDropDownFormRecord(TDataSet* DataSet, const TBytes& Bookmark, bool Inserting);
// CheckDropDownFormRecord's test without the message: whether DataSet (inactive or none counts
// as still there) stands on the noted record.
bool DropDownFormRecordIsCurrent(TDataSet* DataSet, const TBytes& Bookmark, bool Inserting);
