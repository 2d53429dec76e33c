// The column collection of an axis grid, the grid-wide column defaults and the column stream.
// A stream is read into a fresh collection first and only then assigned, so a stream that fails
// to read leaves the grid's columns as they were.

#include "lib/grids/DBAxisGridsEh.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/ControlsTypInfo.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

// ---------------------------------------------------------------------------------------------
// TAxisBarCaptionDefValuesEh

TPersistent* TAxisBarCaptionDefValuesEh::GetOwner() {
    // The caption defaults belong to the column defaults that made them, and those belong to the
    // grid, so the owner chain runs from caption defaults through column defaults to the grid.
    return FColumnDefValues;
}

// An assigned alignment wins. Otherwise the value follows the grid's default title alignment. With
// no column defaults or no grid it falls back to taLeftJustify. So an unassigned caption changes
// whenever the grid's default changes.
TAlignment TAxisBarCaptionDefValuesEh::Alignment() {
    if (FAssignedValues.Contains(cvdpTitleAlignmentEh)) return FAlignment;
    TCustomDBAxisGridEh* g = FColumnDefValues ? FColumnDefValues->Grid() : nullptr;
    return g ? g->GetDefaultTitleAlignment() : taLeftJustify;
}

// The early return needs both the assigned flag and an equal value. Setting a value equal to the
// inherited one still marks it assigned, and from then on it stops following the grid default.
// Alignment asks for a layout update rather than only a repaint.
void TAxisBarCaptionDefValuesEh::SetAlignment(TAlignment Value) {
    if (FAssignedValues.Contains(cvdpTitleAlignmentEh) && Value == FAlignment) return;
    FAlignment = Value;
    FAssignedValues.Include(cvdpTitleAlignmentEh);
    if (TCustomDBAxisGridEh* g = FColumnDefValues ? FColumnDefValues->Grid() : nullptr)
        g->RequestLayoutUpdate();
}

// This works like Alignment: an assigned colour wins, then the grid's default title colour, then
// clBtnFace when no grid is reachable.
TColor TAxisBarCaptionDefValuesEh::Color() {
    if (FAssignedValues.Contains(cvdpTitleColorEh)) return FColor;
    TCustomDBAxisGridEh* g = FColumnDefValues ? FColumnDefValues->Grid() : nullptr;
    return g ? g->GetDefaultTitleColor() : clBtnFace;
}

// A colour change only repaints the grid. It marks the colour assigned even when the value equals
// the inherited default.
void TAxisBarCaptionDefValuesEh::SetColor(TColor Value) {
    if (FAssignedValues.Contains(cvdpTitleColorEh) && Value == FColor) return;
    FColor = Value;
    FAssignedValues.Include(cvdpTitleColorEh);
    if (TCustomDBAxisGridEh* g = FColumnDefValues ? FColumnDefValues->Grid() : nullptr) g->Invalidate();
}

// End ellipsis has no assigned flag, so a plain comparison decides whether to repaint.
void TAxisBarCaptionDefValuesEh::SetEndEllipsis(bool Value) {
    if (Value == FEndEllipsis) return;
    FEndEllipsis = Value;
    if (TCustomDBAxisGridEh* g = FColumnDefValues ? FColumnDefValues->Grid() : nullptr) g->Invalidate();
}

// Orientation has no assigned flag. A change asks for a layout update, as alignment does.
void TAxisBarCaptionDefValuesEh::SetOrientation(TTextOrientationEh Value) {
    if (Value == FOrientation) return;
    FOrientation = Value;
    if (TCustomDBAxisGridEh* g = FColumnDefValues ? FColumnDefValues->Grid() : nullptr)
        g->RequestLayoutUpdate();
}

// Alignment is written only when it was assigned and differs from what would be inherited. For
// example, if it is assigned taLeftJustify while the grid default is taLeftJustify, nothing is
// written. After a reload the flag is clear, and the caption follows the grid default again.
bool TAxisBarCaptionDefValuesEh::IsAlignmentStored() {
    if (!FAssignedValues.Contains(cvdpTitleAlignmentEh)) return false;
    TCustomDBAxisGridEh* g = FColumnDefValues ? FColumnDefValues->Grid() : nullptr;
    return FAlignment != (g ? g->GetDefaultTitleAlignment() : taLeftJustify);
}

// This is the same rule as IsAlignmentStored, applied to colour with clBtnFace as the fallback.
bool TAxisBarCaptionDefValuesEh::IsColorStored() {
    if (!FAssignedValues.Contains(cvdpTitleColorEh)) return false;
    TCustomDBAxisGridEh* g = FColumnDefValues ? FColumnDefValues->Grid() : nullptr;
    return FColor != (g ? g->GetDefaultTitleColor() : clBtnFace);
}

// From another caption-defaults object, alignment and colour are copied only where the source had
// them assigned. An inherited value in the source therefore does not become an assigned one here.
// The other four values always go through their setters, which repaint or re-lay out only on
// change. Any other source goes to TPersistent::Assign.
void TAxisBarCaptionDefValuesEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TAxisBarCaptionDefValuesEh*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    if (src->AssignedValues().Contains(cvdpTitleAlignmentEh)) SetAlignment(src->Alignment());
    if (src->AssignedValues().Contains(cvdpTitleColorEh)) SetColor(src->Color());
    SetEndEllipsis(src->EndEllipsis());
    SetTitleButton(src->TitleButton());
    SetToolTips(src->ToolTips());
    SetOrientation(src->Orientation());
}

// ---------------------------------------------------------------------------------------------
// TAxisBarDefValuesEh

TAxisBarDefValuesEh::TAxisBarDefValuesEh(TCustomDBAxisGridEh* Grid) : FGrid(Grid) {}

// The title defaults are made here rather than in the constructor. A virtual call made during C++
// construction would not reach a derived class's override of CreateTitleDefValues.
void TAxisBarDefValuesEh::AfterConstruction() {
    TPersistent::AfterConstruction();
    FTitle.reset(CreateTitleDefValues());
}

// FTitle is held through reset, so the title defaults made in AfterConstruction are freed with
// this object.
TAxisBarDefValuesEh::~TAxisBarDefValuesEh() = default;

// The owner is the grid given at construction, which may be null.
TPersistent* TAxisBarDefValuesEh::GetOwner() {
    return FGrid;
}

// The new caption defaults take this object as their column defaults, and their getters reach the
// grid through it.
TAxisBarCaptionDefValuesEh* TAxisBarDefValuesEh::CreateTitleDefValues() {
    return new TAxisBarCaptionDefValuesEh(this);
}

// Each setter below repaints only when the value actually changes. It does nothing visible when no
// grid is attached.
void TAxisBarDefValuesEh::SetAlwaysShowEditButton(bool Value) {
    if (Value == FAlwaysShowEditButton) return;
    FAlwaysShowEditButton = Value;
    if (FGrid) FGrid->Invalidate();
}

void TAxisBarDefValuesEh::SetEndEllipsis(bool Value) {
    if (Value == FEndEllipsis) return;
    FEndEllipsis = Value;
    if (FGrid) FGrid->Invalidate();
}

void TAxisBarDefValuesEh::SetLayout(TTextLayout Value) {
    if (Value == FLayout) return;
    FLayout = Value;
    if (FGrid) FGrid->Invalidate();
}

void TAxisBarDefValuesEh::SetHighlightRequired(bool Value) {
    if (Value == FHighlightRequired) return;
    FHighlightRequired = Value;
    if (FGrid) FGrid->Invalidate();
}

// The title goes through SetTitle. Edit-button visibility and end ellipsis go through setters and
// may repaint. The five fields from auto drop-down to drop-down titles are copied directly,
// without any repaint.
void TAxisBarDefValuesEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TAxisBarDefValuesEh*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    SetTitle(src->Title());
    SetAlwaysShowEditButton(src->AlwaysShowEditButton());
    SetEndEllipsis(src->EndEllipsis());
    FAutoDropDown = src->FAutoDropDown;
    FDblClickNextVal = src->FDblClickNextVal;
    FToolTips = src->FToolTips;
    FDropDownSizing = src->FDropDownSizing;
    FDropDownShowTitles = src->FDropDownShowTitles;
}

// Footer defaults carry only the tooltip setting. Any other source goes to TPersistent::Assign.
void TColumnFooterDefValuesEh::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TColumnFooterDefValuesEh*>(Source)) {
        FToolTips = src->FToolTips;
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------
// TGridAxisBarsEh

TGridAxisBarsEh::TGridAxisBarsEh(TCustomDBAxisGridEh* Grid, TCollectionItemClass ColumnClass)
    : TCollection(ColumnClass), FGrid(Grid) {}

// The collection's owner is the grid it was built for, which may be null.
TPersistent* TGridAxisBarsEh::GetOwner() {
    return FGrid;
}

// A bar added here is flagged as not stored. State reads only the first bar's flag, so a
// collection that starts with such a bar still reports csDefault.
TAxisBarEh* TGridAxisBarsEh::AddDefaultBar() {
    TAxisBarEh* bar = Add();
    bar->FStored = false;
    return bar;
}

// State depends on the first bar alone. An empty collection, or one whose first bar came from
// AddDefaultBar, is csDefault. Anything else is csCustomized.
TDBGridBarsState TGridAxisBarsEh::State() {
    return Count() > 0 && AxisBar(0)->FStored ? csCustomized : csDefault;
}

// Asking for csCustomized rebuilds the bars, and asking for csDefault clears them. Asking for the
// current state does nothing.
void TGridAxisBarsEh::SetState(TDBGridBarsState Value) {
    if (Value == State()) return;
    if (Value == csCustomized)
        RebuildBars();
    else
        Clear();
}

// Without a grid, a data source or a dataset, there is nothing to list, so existing bars are only
// cleared when DeleteExisting asks for it.
void TGridAxisBarsEh::AddAllBars(bool DeleteExisting) {
    TDataSet* ds = FGrid && FGrid->DataSource() ? FGrid->DataSource()->DataSet() : nullptr;
    if (!ds) {
        if (DeleteExisting) Clear();
        return;
    }
    // The layout bracket around the additions is closed by TryFinally even if listing fields or
    // adding a bar throws.
    FGrid->BeginLayout();
    TryFinally(
        [&] {
            if (DeleteExisting) Clear();
            std::vector<TField*> fields;
            // One bar is added per field the grid lists, in that order, and each bar is bound only
            // by field name.
            FGrid->ListFieldsForBars(fields);
            for (TField* f : fields)
                Add()->SetFieldName(f->FieldName());
        },
        [&] { FGrid->EndLayout(); });
}

// The catch rethrows after EndUpdate, so an exception from one bar's RestoreDefaults still leaves
// BeginUpdate and EndUpdate balanced.
void TGridAxisBarsEh::RestoreDefaults() {
    BeginUpdate();
    try {
        for (int i = 0; i < Count(); ++i)
            AxisBar(i)->RestoreDefaults();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Without a grid the plain collection copy is used. With a grid the copy runs inside BeginLayout
// and EndLayout, and the catch keeps that pair balanced when the copy throws.
void TGridAxisBarsEh::Assign(TPersistent* Source) {
    if (!FGrid) {
        TCollection::Assign(Source);
        return;
    }
    FGrid->BeginLayout();
    try {
        TCollection::Assign(Source);
    } catch (...) {
        FGrid->EndLayout();
        throw;
    }
    FGrid->EndLayout();
}

// This is a linear search with exact string comparison. It returns the first bar with that name,
// or null when none matches.
TAxisBarEh* TGridAxisBarsEh::FindBarByName(const String& ColumnName) {
    for (int i = 0; i < Count(); ++i)
        if (AxisBar(i)->Name() == ColumnName) return AxisBar(i);
    return nullptr;
}

// Names are appended in collection order. The list is not cleared first.
void TGridAxisBarsEh::GetBarNames(TStrings* List) {
    for (int i = 0; i < Count(); ++i)
        List->Add(AxisBar(i)->Name());
}

// Membership is tested by pointer identity, not by name or field.
bool TGridAxisBarsEh::CheckItemInList(TAxisBarEh* Bar) {
    for (int i = 0; i < Count(); ++i)
        if (Items(i) == Bar) return true;
    return false;
}

// The base notification runs first. On extraction the grid is told of a row change before the bar
// change. Added bars report code 0 and extracted bars report code 1. Other actions send no bar
// change. The cast relies on every item being an axis bar.
void TGridAxisBarsEh::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    TCollection::Notify(Item, Action);
    auto* bar = static_cast<TAxisBarEh*>(Item);
    if (Action == cnExtracting && FGrid) FGrid->NotifyRowChange(bar);
    if (Action == cnAdded)
        NotifyBarChange(bar, 0);
    else if (Action == cnExtracting)
        NotifyBarChange(bar, 1);
}

// Only each bar's cached field pointer is dropped. The bars and their field names stay as they
// are.
void TGridAxisBarsEh::ActiveChanged() {
    for (int i = 0; i < Count(); ++i)
        AxisBar(i)->FField = nullptr;
}

// This calls TCollection::Assign directly, so it skips the layout bracket of
// TGridAxisBarsEh::Assign. With no collection attached, nothing happens.
void TColumnsWrapper::SetAxisBars(TGridAxisBarsEh* Value) {
    // The reader hands the collection it filled in place; another collection is copied.
    if (Value != FAxisBars && FAxisBars) FAxisBars->TCollection::Assign(Value);
}

// Streams write components, so a temporary wrapper stands in for the collection, and its single
// published property AxisBars carries the columns.
void TGridAxisBarsEh::SaveToStream(TStream* S) {
    std::unique_ptr<TColumnsWrapper> wrapper(Create<TColumnsWrapper>(nullptr));
    wrapper->FAxisBars = this;
    WriteComponent(S, wrapper.get());
}

void TGridAxisBarsEh::LoadFromStream(TStream* S) {
    // A stream of another kind of object is refused before anything is read into columns.
    const Int64 start = S->Position();
    {
        // The probe lives in its own scope, so it is finished before the stream is rewound.
        TReader probe(S, 4096);
        probe.ReadSignature();
        TFilerFlags flags;
        Integer childPos = 0;
        // The prefix is read only to move past it to the class name. Its flags and child position
        // are not used.
        probe.ReadPrefix(flags, childPos);
        const String className = probe.ReadStr();
        // The class name is compared case-insensitively with the wrapper's class name. For any
        // other name EReadError is thrown, and the columns are left untouched.
        if (className.compare(TColumnsWrapper::StaticClassInfo().ClassName(), Qt::CaseInsensitive) != 0)
            throw EReadError(
                QStringLiteral("Invalid stream format: %1 is not a column stream").arg(className));
    }
    // Rewinding makes ReadComponent see the whole stream, signature included, just as the probe
    // did.
    S->SetPosition(start);
    std::unique_ptr<TColumnsWrapper> wrapper(Create<TColumnsWrapper>(nullptr));
    // The columns are read into a collection of the grid's own kind and assigned afterwards, so a
    // stream that fails half-way leaves this collection as it was.
    std::unique_ptr<TGridAxisBarsEh> fresh(FGrid ? FGrid->CreateAxisBars()
                                                 : new TGridAxisBarsEh(nullptr, ItemClass()));
    // The wrapper points at the fresh collection. When the reader sets AxisBars it hands back that
    // same pointer, so SetAxisBars does nothing and the columns are filled in place.
    wrapper->FAxisBars = fresh.get();
    // If reading throws, Assign is never reached, and the unique pointers free the wrapper and the
    // half-filled collection.
    ReadComponent(S, wrapper.get());
    // Assign copies the fresh columns into this collection, inside the grid's layout bracket when
    // a grid is attached.
    Assign(fresh.get());
}

void TGridAxisBarsEh::SaveToFile(const String& FileName) {
    // fmCreate creates the file or empties an existing one. The file stream is closed when it
    // leaves scope, even if writing throws.
    TFileStream fs(FileName, fmCreate);
    SaveToStream(&fs);
}

void TGridAxisBarsEh::LoadFromFile(const String& FileName) {
    // The file is opened read-only, and all format checking happens in LoadFromStream.
    TFileStream fs(FileName, fmOpenRead);
    LoadFromStream(&fs);
}

// ---------------------------------------------------------------------------------------------
// Published properties of the column stream

// Enumerations of the platform and the tool controls that the column stream names. The look-up
// is inline (one shared table per name), so another unit may define the same.
#define KVT_AXIS_ENUM_TYPE(E, ...)                                                                           \
    inline ::PTypeInfo KvtTypeInfo(E*) {                                                                     \
        static const ::PTypeInfo ti = ::MakeEnumTypeInfo(#E, #__VA_ARGS__);                                  \
        return ti;                                                                                           \
    }
// TAlignment gets only a declaration here. The enumerations that follow spell out their name
// lists, passed as one string made from the arguments.
KVT_ENUM_DECL(TAlignment)
KVT_AXIS_ENUM_TYPE(TTextLayout, tlTop, tlCenter, tlBottom)
KVT_AXIS_ENUM_TYPE(TBiDiMode, bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly)
KVT_AXIS_ENUM_TYPE(TImeMode, imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata,
                   imKata, imChinese, imSHanguel, imHanguel)
KVT_AXIS_ENUM_TYPE(TDropDownAlign, daLeft, daRight, daCenter)
KVT_AXIS_ENUM_TYPE(TLSAutoFilterTypeEh, lsftBeginsWithEh, lsftContainsEh)

KVT_ENUM_TYPE(TAxisBarEhValue, cvColor, cvWidth, cvFont, cvAlignment, cvReadOnly, cvTitleColor,
              cvTitleCaption, cvTitleAlignment, cvTitleFont, cvTitleButton, cvTitleEndEllipsis,
              cvTitleToolTips, cvTitleOrientation, cvImeMode, cvImeName, cvWordWrap, cvLookupDisplayFields,
              cvCheckboxes, cvAlwaysShowEditButton, cvEndEllipsis, cvAutoDropDown, cvDblClickNextVal,
              cvToolTips, cvDropDownSizing, cvDropDownShowTitles, cvLayout, cvHighlightRequired, cvBiDiMode,
              cvTextEditing)
KVT_ENUM_TYPE(TCellButtonStyleEh, cbsAuto, cbsEllipsis, cbsNone, cbsUpDown, cbsDropDown, cbsAltUpDown,
              cbsAltDropDown)
KVT_ENUM_TYPE(TTextOrientationEh, tohHorizontal, tohVertical)
KVT_ENUM_TYPE(TDBGridBarsState, csDefault, csCustomized)
KVT_ENUM_TYPE(TIncludeImageModuleEh, iimJpegImageModuleEh, iimGIFImageModuleEh, iimPNGImageModuleEh)
KVT_ENUM_TYPE(TDBLookupGridEhOption, dlgColumnResizeEh, dlgColLinesEh, dlgRowLinesEh, dlgAutoSortMarkingEh,
              dlgMultiSortMarkingEh)
KVT_ENUM_TYPE(TEdgeBorder, ebLeft, ebTop, ebRight, ebBottom)

KVT_PUBLISHED(TAxisBarTitleEh) {
    // A title property with a Stored predicate is written only when that predicate says its value
    // is not simply inherited.
    P.Prop("Alignment", &TAxisBarTitleEh::Alignment, &TAxisBarTitleEh::SetAlignment)
        .Stored(&TAxisBarTitleEh::IsAlignmentStored);
    P.Prop("Caption", &TAxisBarTitleEh::Caption, &TAxisBarTitleEh::SetCaption)
        .Stored(&TAxisBarTitleEh::IsCaptionStored);
    P.Prop("Color", &TAxisBarTitleEh::Color, &TAxisBarTitleEh::SetColor)
        .Stored(&TAxisBarTitleEh::IsColorStored);
    P.Prop("EndEllipsis", &TAxisBarTitleEh::EndEllipsis, &TAxisBarTitleEh::SetEndEllipsis)
        .Stored(&TAxisBarTitleEh::IsEndEllipsisStored);
    // Hint and PopupMenu carry neither a Stored predicate nor a Default.
    P.Prop("Hint", &TAxisBarTitleEh::Hint, &TAxisBarTitleEh::SetHint);
    // Image index -1 is the value left out of the stream.
    P.Prop("ImageIndex", &TAxisBarTitleEh::ImageIndex, &TAxisBarTitleEh::SetImageIndex).Default(-1);
    P.Prop("TitleButton", &TAxisBarTitleEh::TitleButton, &TAxisBarTitleEh::SetTitleButton)
        .Stored(&TAxisBarTitleEh::IsTitleButtonStored);
    P.Prop("ToolTips", &TAxisBarTitleEh::ToolTips, &TAxisBarTitleEh::SetToolTips)
        .Stored(&TAxisBarTitleEh::IsToolTipsStored);
    P.Prop("Orientation", &TAxisBarTitleEh::Orientation, &TAxisBarTitleEh::SetOrientation)
        .Stored(&TAxisBarTitleEh::IsOrientationStored);
    P.Prop("PopupMenu", &TAxisBarTitleEh::PopupMenu, &TAxisBarTitleEh::SetPopupMenu);
}

KVT_PUBLISHED(TColumnDropDownBoxEh) {
    using C = TColumnDropDownBoxEh;
    // Each Default below is the value that is not written, so a drop-down box left at these
    // settings adds nothing to the stream.
    P.Prop("Align", &TColumnDropDownBoxEh::Align, &TColumnDropDownBoxEh::SetAlign).Default(daLeft);
    P.Prop("AutoDrop", &TColumnDropDownBoxEh::AutoDrop, &TColumnDropDownBoxEh::SetAutoDrop).Default(false);
    P.Prop("AutoFitColWidths", &TColumnDropDownBoxEh::AutoFitColWidths,
           &TColumnDropDownBoxEh::SetAutoFitColWidths)
        .Default(true);
    // The list grid's settings: a column that never made its list has only defaults to store, so
    // writing does not make one.
    P.Prop("ColumnDefValues", &C::ColumnDefValues, &C::SetColumnDefValues).Stored([](C* b) {
        return b->HasListGrid();
    });
    // Whether the columns are written is left to IsColumnsStored.
    P.Prop("Columns", &C::Columns, &C::SetColumns).Stored([](C* b) { return b->IsColumnsStored(); });
    P.Prop("ListSource", &C::ListSource, &C::SetListSource);
    P.Prop("ListSourceAutoFilter", &TColumnDropDownBoxEh::ListSourceAutoFilter,
           &TColumnDropDownBoxEh::SetListSourceAutoFilter)
        .Default(false);
    P.Prop("ListSourceAutoFilterType", &TColumnDropDownBoxEh::ListSourceAutoFilterType,
           &TColumnDropDownBoxEh::SetListSourceAutoFilterType)
        .Default(lsftBeginsWithEh);
    P.Prop("Options", &C::Options, &C::SetOptions).Stored([](C* b) {
        // Options are written only when the list grid exists and the options differ from the set
        // holding just dlgColLinesEh. For example, {dlgColLinesEh, dlgRowLinesEh} is written,
        // while {dlgColLinesEh} is not.
        return b->HasListGrid() && b->Options() != TDBLookupGridEhOptions{dlgColLinesEh};
    });
    P.Prop("Rows", &TColumnDropDownBoxEh::Rows, &TColumnDropDownBoxEh::SetRows).Default(7);
    P.Prop("ShowTitles", &TColumnDropDownBoxEh::ShowTitles, &TColumnDropDownBoxEh::SetShowTitles)
        .Default(false);
    P.Prop("Sizable", &TColumnDropDownBoxEh::Sizable, &TColumnDropDownBoxEh::SetSizable).Default(false);
    // SortLocal is written only when a list grid exists and the value is true.
    P.Prop("SortLocal", &C::SortLocal, &C::SetSortLocal).Stored([](C* b) {
        return b->HasListGrid() && b->SortLocal();
    });
    P.Prop("UseMultiTitle", &TColumnDropDownBoxEh::UseMultiTitle, &TColumnDropDownBoxEh::SetUseMultiTitle)
        .Default(false);
    P.Prop("Width", &TColumnDropDownBoxEh::Width, &TColumnDropDownBoxEh::SetWidth).Default(0);
}

KVT_PUBLISHED(TControlBorderEh) {
    using C = TControlBorderEh;
    P.Prop("Color", &C::Color, &C::SetColor).Default(clDefault);
    // The default covers all four edges, so only a border with a missing edge writes this
    // property.
    P.Prop("EdgeBorders", &C::EdgeBorders, &C::SetEdgeBorders)
        .Default(TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom});
    // ExtendedDraw is written only when ExtendedDrawStored is true. That flag is itself published
    // with default false, so it travels in the stream alongside the value.
    P.Prop("ExtendedDraw", &C::ExtendedDraw, &C::SetExtendedDraw).Stored(&C::ExtendedDrawStored);
    P.Prop("ExtendedDrawStored", &C::ExtendedDrawStored, &C::SetExtendedDrawStored).Default(false);
    P.Prop("Style", &C::Style, &C::SetStyle).Default(bsSingle);
    // Whether Ctl3D is written is left to IsCtl3DStored.
    P.Prop("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored([](C* b) { return b->IsCtl3DStored(); });
}

KVT_PUBLISHED(TAxisBarEh) {
    // Most column properties use an Is...Stored predicate rather than a fixed Default, so whether
    // a value is written depends on the column's own state.
    P.Prop("AlwaysShowEditButton", &TAxisBarEh::AlwaysShowEditButton, &TAxisBarEh::SetAlwaysShowEditButton)
        .Stored(&TAxisBarEh::IsAlwaysShowEditButtonStored);
    P.Prop("Alignment", &TAxisBarEh::Alignment, &TAxisBarEh::SetAlignment)
        .Stored(&TAxisBarEh::IsAlignmentStored);
    P.Prop("AutoDropDown", &TAxisBarEh::AutoDropDown, &TAxisBarEh::SetAutoDropDown)
        .Stored(&TAxisBarEh::IsAutoDropDownStored);
    P.Prop("BiDiMode", &TAxisBarEh::BiDiMode, &TAxisBarEh::SetBiDiMode).Stored(&TAxisBarEh::IsBiDiModeStored);
    // A button style of cbsAuto is left out of the stream.
    P.Prop("ButtonStyle", &TAxisBarEh::ButtonStyle, &TAxisBarEh::SetButtonStyle).Default(cbsAuto);
    P.Prop("Checkboxes", &TAxisBarEh::Checkboxes, &TAxisBarEh::SetCheckboxes)
        .Stored(&TAxisBarEh::IsCheckboxesStored);
    P.Prop("Color", &TAxisBarEh::Color, &TAxisBarEh::SetColor).Stored(&TAxisBarEh::IsColorStored);
    P.Prop("DblClickNextVal", &TAxisBarEh::DblClickNextVal, &TAxisBarEh::SetDblClickNextVal)
        .Stored(&TAxisBarEh::IsDblClickNextValStored);
    P.Prop("DisplayFormat", &TAxisBarEh::DisplayFormat, &TAxisBarEh::SetDisplayFormat);
    P.Prop("DropDownBox", &TAxisBarEh::DropDownBox, &TAxisBarEh::SetDropDownBox);
    // Drop-down rows default to 7, the same as Rows in the drop-down box.
    P.Prop("DropDownRows", &TAxisBarEh::DropDownRows, &TAxisBarEh::SetDropDownRows).Default(7);
    P.Prop("DropDownShowTitles", &TAxisBarEh::DropDownShowTitles, &TAxisBarEh::SetDropDownShowTitles)
        .Stored(&TAxisBarEh::IsDropDownShowTitlesStored);
    P.Prop("DropDownSizing", &TAxisBarEh::DropDownSizing, &TAxisBarEh::SetDropDownSizing)
        .Stored(&TAxisBarEh::IsDropDownSizingStored);
    P.Prop("DropDownWidth", &TAxisBarEh::DropDownWidth, &TAxisBarEh::SetDropDownWidth).Default(0);
    P.Prop("DynProps", &TAxisBarEh::DynProps, &TAxisBarEh::SetDynProps);
    P.Prop("EditButtons", &TAxisBarEh::EditButtons, &TAxisBarEh::SetEditButtons);
    P.Prop("EditMask", &TAxisBarEh::EditMask, &TAxisBarEh::SetEditMask);
    P.Prop("DropDownSpecRow", &TAxisBarEh::DropDownSpecRow, &TAxisBarEh::SetDropDownSpecRow);
    P.Prop("DropDownFormParams", &TAxisBarEh::DropDownFormParams, &TAxisBarEh::SetDropDownFormParams);
    P.Prop("MRUList", &TAxisBarEh::MRUList, &TAxisBarEh::SetMRUList);
    P.Prop("EndEllipsis", &TAxisBarEh::EndEllipsis, &TAxisBarEh::SetEndEllipsis)
        .Stored(&TAxisBarEh::IsEndEllipsisStored);
    // The field name has no predicate or default. It is the name AddAllBars sets for each field it
    // lists.
    P.Prop("FieldName", &TAxisBarEh::FieldName, &TAxisBarEh::SetFieldName);
    P.Prop("HighlightRequired", &TAxisBarEh::HighlightRequired, &TAxisBarEh::SetHighlightRequired)
        .Stored(&TAxisBarEh::IsHighlightRequiredStored);
    P.Prop("ImageList", &TAxisBarEh::ImageList, &TAxisBarEh::SetImageList);
    P.Prop("ImeMode", &TAxisBarEh::ImeMode, &TAxisBarEh::SetImeMode).Stored(&TAxisBarEh::IsImeModeStored);
    P.Prop("ImeName", &TAxisBarEh::ImeName, &TAxisBarEh::SetImeName).Stored(&TAxisBarEh::IsImeNameStored);
    P.Prop("Increment", &TAxisBarEh::Increment, &TAxisBarEh::SetIncrement)
        .Stored(&TAxisBarEh::IsIncrementStored);
    P.Prop("KeyList", &TAxisBarEh::KeyList, &TAxisBarEh::SetKeyList).Stored(&TAxisBarEh::IsKeyListStored);
    P.Prop("Layout", &TAxisBarEh::Layout, &TAxisBarEh::SetLayout).Stored(&TAxisBarEh::IsLayoutStored);
    P.Prop("LookupDisplayFields", &TAxisBarEh::LookupDisplayFields, &TAxisBarEh::SetLookupDisplayFields)
        .Stored(&TAxisBarEh::IsLookupDisplayFieldsStored);
    P.Prop("NotInKeyListIndex", &TAxisBarEh::NotInKeyListIndex, &TAxisBarEh::SetNotInKeyListIndex)
        .Default(-1);
    P.Prop("PickList", &TAxisBarEh::PickList, &TAxisBarEh::SetPickList).Stored(&TAxisBarEh::IsPickListStored);
    P.Prop("PopupMenu", &TAxisBarEh::PopupMenu, &TAxisBarEh::SetPopupMenu);
    P.Prop("ReadOnly", &TAxisBarEh::ReadOnly, &TAxisBarEh::SetReadOnly).Stored(&TAxisBarEh::IsReadOnlyStored);
    P.Prop("ShowImageAndText", &TAxisBarEh::ShowImageAndText, &TAxisBarEh::SetShowImageAndText)
        .Default(false);
    P.Prop("Tag", &TAxisBarEh::Tag, &TAxisBarEh::SetTag).Default(0);
    P.Prop("TextEditing", &TAxisBarEh::TextEditing, &TAxisBarEh::SetTextEditing)
        .Stored(&TAxisBarEh::IsTextEditingStored);
    // The title is a nested object, so its own published properties and Stored predicates decide
    // what is written.
    P.Prop("Title", &TAxisBarEh::Title, &TAxisBarEh::SetTitle);
    P.Prop("ToolTips", &TAxisBarEh::ToolTips, &TAxisBarEh::SetToolTips).Stored(&TAxisBarEh::IsToolTipsStored);
    // Only hidden columns write Visible.
    P.Prop("Visible", &TAxisBarEh::Visible, &TAxisBarEh::SetVisible).Default(true);
    P.Prop("WordWrap", &TAxisBarEh::WordWrap, &TAxisBarEh::SetWordWrap).Stored(&TAxisBarEh::IsWordWrapStored);
}

KVT_PUBLISHED(TColumnsWrapper) {
    // This single property is what both SaveToStream and LoadFromStream go through.
    P.Prop("AxisBars", &TColumnsWrapper::AxisBars, &TColumnsWrapper::SetAxisBars);
}

KVT_PUBLISHED(TAxisBarCaptionDefValuesEh) {
    // Alignment and colour are written only when assigned and different from the grid default. The
    // other four caption defaults use fixed defaults.
    P.Prop("Alignment", &TAxisBarCaptionDefValuesEh::Alignment, &TAxisBarCaptionDefValuesEh::SetAlignment)
        .Stored(&TAxisBarCaptionDefValuesEh::IsAlignmentStored);
    P.Prop("Color", &TAxisBarCaptionDefValuesEh::Color, &TAxisBarCaptionDefValuesEh::SetColor)
        .Stored(&TAxisBarCaptionDefValuesEh::IsColorStored);
    P.Prop("EndEllipsis", &TAxisBarCaptionDefValuesEh::EndEllipsis,
           &TAxisBarCaptionDefValuesEh::SetEndEllipsis)
        .Default(false);
    P.Prop("Orientation", &TAxisBarCaptionDefValuesEh::Orientation,
           &TAxisBarCaptionDefValuesEh::SetOrientation)
        .Default(tohHorizontal);
    P.Prop("TitleButton", &TAxisBarCaptionDefValuesEh::TitleButton,
           &TAxisBarCaptionDefValuesEh::SetTitleButton)
        .Default(false);
    P.Prop("ToolTips", &TAxisBarCaptionDefValuesEh::ToolTips, &TAxisBarCaptionDefValuesEh::SetToolTips)
        .Default(false);
}

KVT_PUBLISHED(TCustomColumnDefValuesEh) {
    // Every flag of the column defaults has a fixed Default of false, so only the ones switched on
    // are written.
    P.Prop("AlwaysShowEditButton", &TCustomColumnDefValuesEh::AlwaysShowEditButton,
           &TCustomColumnDefValuesEh::SetAlwaysShowEditButton)
        .Default(false);
    P.Prop("AutoDropDown", &TCustomColumnDefValuesEh::AutoDropDown,
           &TCustomColumnDefValuesEh::SetAutoDropDown)
        .Default(false);
    P.Prop("DblClickNextVal", &TCustomColumnDefValuesEh::DblClickNextVal,
           &TCustomColumnDefValuesEh::SetDblClickNextVal)
        .Default(false);
    P.Prop("DropDownShowTitles", &TCustomColumnDefValuesEh::DropDownShowTitles,
           &TCustomColumnDefValuesEh::SetDropDownShowTitles)
        .Default(false);
    P.Prop("DropDownSizing", &TCustomColumnDefValuesEh::DropDownSizing,
           &TCustomColumnDefValuesEh::SetDropDownSizing)
        .Default(false);
    P.Prop("EndEllipsis", &TCustomColumnDefValuesEh::EndEllipsis, &TCustomColumnDefValuesEh::SetEndEllipsis)
        .Default(false);
    P.Prop("HighlightRequired", &TCustomColumnDefValuesEh::HighlightRequired,
           &TCustomColumnDefValuesEh::SetHighlightRequired)
        .Default(false);
    // A layout of tlTop is left out of the stream.
    P.Prop("Layout", &TCustomColumnDefValuesEh::Layout, &TCustomColumnDefValuesEh::SetLayout).Default(tlTop);
    // The title defaults are a nested object and write their own properties.
    P.Prop("Title", &TCustomColumnDefValuesEh::Title, &TCustomColumnDefValuesEh::SetTitle);
    P.Prop("ToolTips", &TCustomColumnDefValuesEh::ToolTips, &TCustomColumnDefValuesEh::SetToolTips)
        .Default(false);
}

KVT_PUBLISHED(TColumnFooterDefValuesEh) {
    // Tooltips are the only footer default, and they are written only when true.
    P.Prop("ToolTips", &TColumnFooterDefValuesEh::ToolTips, &TColumnFooterDefValuesEh::SetToolTips)
        .Default(false);
}

// This registers TColumnsWrapper, the class whose name LoadFromStream expects at the head of a
// column stream.
KVT_REGISTER_CLASS(TColumnsWrapper)
