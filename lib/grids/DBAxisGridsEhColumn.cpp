// One column of the axis grid and its title: settings with fallbacks, the assigned-values set,
// field binding by name, copying and naming. The column reaches its grid through its collection;
// without one every grid-side fallback answers the plain default.

#include "lib/grids/DBAxisGridsEh.h"
#include "platform/rtl/TryFinally.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <utility>

namespace {

// True for the string, memo, wide-memo and CLOB field types. DefaultWordWrap uses it, so a
// text-like field wraps by default when the column has a grid. A field of ftInteger gives false
// here.
bool IsWordWrapFieldType(TFieldType t) {
    return t == ftString || t == ftMemo || t == ftFmtMemo || t == ftWideString || t == ftOraClob ||
           t == ftWideMemo;
}

// Whether two fonts draw alike (equal fonts share one handle).
bool SameFont(TFont* a, TFont* b) {
    // Color plays no part in this comparison, so callers that care about it also compare Color(),
    // as TAxisBarTitleEh::Font and CurLineWordWrap do.
    return a->Handle() == b->Handle();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Font attributes

void StoreFontAttributes(TFont* Font, TFontDataEh& Data) {
    // Captures the same six attributes that ApplyFontAttributes puts back. CurLineWordWrap uses
    // the pair to return the grid canvas font to its prior state after measuring.
    Data.Height = Font->Height();
    Data.Pitch = Font->Pitch();
    Data.Style = Font->Style();
    Data.Charset = Font->Charset();
    Data.Name = Font->Name();
    Data.Color = Font->Color();
}

// Each setter runs only when its attribute differs, so restoring attributes the font already has
// calls no setter at all.
void ApplyFontAttributes(const TFontDataEh& Data, TFont* Font) {
    if (Font->Height() != Data.Height) Font->SetHeight(Data.Height);
    if (Font->Pitch() != Data.Pitch) Font->SetPitch(Data.Pitch);
    if (Font->Style() != Data.Style) Font->SetStyle(Data.Style);
    if (Font->Charset() != Data.Charset) Font->SetCharset(Data.Charset);
    if (Font->Name() != Data.Name) Font->SetName(Data.Name);
    if (Font->Color() != Data.Color) Font->SetColor(Data.Color);
}

namespace {

// A font is streamed as one list of its attributes: the platform's font has no published
// properties of its own here.
void ReadFontList(TReader* Reader, TFont* Font) {
    // The read order (name, height, style, color, charset, pitch) must stay identical to
    // WriteFontList. Reordering either function makes lists written by the other order load into
    // the wrong attributes.
    Reader->ReadListBegin();
    Font->SetName(Reader->ReadString());
    Font->SetHeight(Reader->ReadInteger());
    // The style set travels as an integer bit mask and is rebuilt with FromInt, the counterpart of
    // ToInt in WriteFontList.
    Font->SetStyle(TFontStyles::FromInt(uint64_t(Reader->ReadInteger())));
    Font->SetColor(TColor(Reader->ReadInteger()));
    Font->SetCharset(TFontCharset(Reader->ReadInteger()));
    Font->SetPitch(TFontPitch(Reader->ReadInteger()));
    Reader->ReadListEnd();
}

// Writes the six font attributes in the order ReadFontList expects, all as integers except the
// name.
void WriteFontList(TWriter* Writer, TFont* Font) {
    Writer->WriteListBegin();
    Writer->WriteString(Font->Name());
    Writer->WriteInteger(Font->Height());
    Writer->WriteInteger(Integer(Font->Style().ToInt()));
    Writer->WriteInteger(Font->Color());
    Writer->WriteInteger(Integer(Font->Charset()));
    Writer->WriteInteger(Integer(Font->Pitch()));
    Writer->WriteListEnd();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TAxisBarTitleEh

TAxisBarTitleEh::TAxisBarTitleEh(TAxisBarEh* Column) : FAxisBar(Column), FFont(std::make_unique<TFont>()) {
    // The font is copied from its default before OnChange is hooked. That way this first copy does
    // not reach FontChanged and does not mark cvTitleFont as assigned.
    FFont->Assign(DefaultFont());
    FFont->OnChange = TNotifyEvent(this, &TAxisBarTitleEh::FontChanged);
}

TAxisBarTitleEh::~TAxisBarTitleEh() = default;

// Returns the owning column, so owner-based paths of TPersistent walk from the title up to the
// column.
TPersistent* TAxisBarTitleEh::GetOwner() {
    return FAxisBar;
}

// The title keeps no assigned set of its own. Its cvTitle* flags live in the column's
// FAssignedValues, and this returns a copy of that set.
TAxisBarEhValues TAxisBarTitleEh::AssignedValues() const {
    return FAxisBar->FAssignedValues;
}

// Any change that goes through the font's OnChange marks the title font as assigned. It passes
// true to NotifyChanged, as SetVisible does, where most setters pass false.
void TAxisBarTitleEh::FontChanged(TObject*) {
    FAxisBar->Add(cvTitleFont);
    FAxisBar->NotifyChanged(true);
}

// Title fallbacks come from the grid's default values for titles. With no grid (DefValues null)
// the plain default is taLeftJustify.
TAlignment TAxisBarTitleEh::DefaultAlignment() {
    if (auto* dv = FAxisBar->DefValues()) return dv->Title()->Alignment();
    return taLeftJustify;
}

// Uses the bound field's DisplayName. Without a resolved field it falls back to the raw field
// name, which may be empty.
String TAxisBarTitleEh::DefaultCaption() {
    if (TField* f = FAxisBar->Field()) return f->DisplayName();
    return FAxisBar->FieldName();
}

// Uses the grid default values' title color, else clBtnFace when the column has no grid.
TColor TAxisBarTitleEh::DefaultColor() {
    if (auto* dv = FAxisBar->DefValues()) return dv->Title()->Color();
    return clBtnFace;
}

// Uses the grid's title font. Without a grid it uses the column's own font, so the title then
// follows the column.
TFont* TAxisBarTitleEh::DefaultFont() {
    if (TCustomDBAxisGridEh* g = FAxisBar->Grid()) return g->GetTitleFont();
    return FAxisBar->Font();
}

// Defaults to false whenever there are no grid default values; the same holds for TitleButton and
// ToolTips below.
bool TAxisBarTitleEh::DefaultEndEllipsis() {
    auto* dv = FAxisBar->DefValues();
    return dv && dv->Title()->EndEllipsis();
}

bool TAxisBarTitleEh::DefaultTitleButton() {
    auto* dv = FAxisBar->DefValues();
    return dv && dv->Title()->TitleButton();
}

bool TAxisBarTitleEh::DefaultToolTips() {
    auto* dv = FAxisBar->DefValues();
    return dv && dv->Title()->ToolTips();
}

// Uses the grid default values' orientation, else tohHorizontal when the column has no grid.
TTextOrientationEh TAxisBarTitleEh::DefaultOrientation() {
    if (auto* dv = FAxisBar->DefValues()) return dv->Title()->Orientation();
    return tohHorizontal;
}

TAlignment TAxisBarTitleEh::Alignment() {
    // Every title getter follows this rule: the stored field counts only while its flag is in the
    // column's assigned set. Otherwise the live fallback is asked each time, so changes to the
    // grid defaults show through.
    return AssignedValues().Contains(cvTitleAlignment) ? FAlignment : DefaultAlignment();
}

void TAxisBarTitleEh::SetAlignment(TAlignment Value) {
    // The setter skips only when the value is already assigned and equal. Writing a value equal to
    // the current default still marks it assigned, which pins it against later changes to the grid
    // defaults.
    if (AssignedValues().Contains(cvTitleAlignment) && Value == FAlignment) return;
    FAlignment = Value;
    FAxisBar->Add(cvTitleAlignment);
    FAxisBar->NotifyChanged(false);
}

String TAxisBarTitleEh::Caption() {
    return AssignedValues().Contains(cvTitleCaption) ? FCaption : DefaultCaption();
}

// For a generated (default) column the caption goes to the field's DisplayLabel and FCaption is
// untouched. Without an active field link, nothing happens at all.
void TAxisBarTitleEh::WriteCaption(const String& Value) {
    TAxisBarEh* c = FAxisBar;
    if (c->IsDefaultBar()) {
        // A generated column names its field instead of itself.
        if (c->ActiveLinkWithField()) c->Field()->SetDisplayLabel(Value);
        return;
    }
    // Same assigned-and-equal rule as the other setters: a first write always marks
    // cvTitleCaption.
    if (AssignedValues().Contains(cvTitleCaption) && Value == FCaption) return;
    FCaption = Value;
    c->Add(cvTitleCaption);
    c->NotifyChanged(false);
}

TColor TAxisBarTitleEh::Color() {
    return AssignedValues().Contains(cvTitleColor) ? FColor : DefaultColor();
}

// Same assigned-and-equal rule: a first write always marks cvTitleColor, then NotifyChanged(false)
// runs.
void TAxisBarTitleEh::SetColor(TColor Value) {
    if (AssignedValues().Contains(cvTitleColor) && Value == FColor) return;
    FColor = Value;
    FAxisBar->Add(cvTitleColor);
    FAxisBar->NotifyChanged(false);
}

bool TAxisBarTitleEh::EndEllipsis() {
    return AssignedValues().Contains(cvTitleEndEllipsis) ? FEndEllipsis : DefaultEndEllipsis();
}

// Marks cvTitleEndEllipsis on the first write, even when the value equals the default.
void TAxisBarTitleEh::SetEndEllipsis(bool Value) {
    if (AssignedValues().Contains(cvTitleEndEllipsis) && Value == FEndEllipsis) return;
    FEndEllipsis = Value;
    FAxisBar->Add(cvTitleEndEllipsis);
    FAxisBar->NotifyChanged(false);
}

bool TAxisBarTitleEh::TitleButton() {
    return AssignedValues().Contains(cvTitleButton) ? FTitleButton : DefaultTitleButton();
}

// Marks cvTitleButton on the first write, even when the value equals the default.
void TAxisBarTitleEh::SetTitleButton(bool Value) {
    if (AssignedValues().Contains(cvTitleButton) && Value == FTitleButton) return;
    FTitleButton = Value;
    FAxisBar->Add(cvTitleButton);
    FAxisBar->NotifyChanged(false);
}

bool TAxisBarTitleEh::ToolTips() {
    return AssignedValues().Contains(cvTitleToolTips) ? FToolTips : DefaultToolTips();
}

// Marks cvTitleToolTips on the first write, even when the value equals the default.
void TAxisBarTitleEh::SetToolTips(bool Value) {
    if (AssignedValues().Contains(cvTitleToolTips) && Value == FToolTips) return;
    FToolTips = Value;
    FAxisBar->Add(cvTitleToolTips);
}

TTextOrientationEh TAxisBarTitleEh::Orientation() {
    return AssignedValues().Contains(cvTitleOrientation) ? FOrientation : DefaultOrientation();
}

// Marks cvTitleOrientation on the first write, then NotifyChanged(false) runs.
void TAxisBarTitleEh::SetOrientation(TTextOrientationEh Value) {
    if (AssignedValues().Contains(cvTitleOrientation) && Value == FOrientation) return;
    FOrientation = Value;
    FAxisBar->Add(cvTitleOrientation);
    FAxisBar->NotifyChanged(false);
}

// The image index has no assigned flag and no fallback: it is stored as given.
void TAxisBarTitleEh::SetImageIndex(int Value) {
    FImageIndex = Value;
    TCustomDBAxisGridEh* g = FAxisBar->Grid();
    // Grid() is non-null only when the column sits in a TGridAxisBarsEh, so Collection() cannot be
    // null here. The layout request is skipped while the collection is inside BeginUpdate, that
    // is, while UpdateCount is nonzero.
    if (g && FAxisBar->Collection()->UpdateCount() == 0) g->RequestLayoutUpdate();
}

// The menu is registered for free notification through the column, which has the grid listen in
// its place. A null value just clears the reference.
void TAxisBarTitleEh::SetPopupMenu(TPopupMenu* Value) {
    FPopupMenu = Value;
    if (Value) FAxisBar->FreeNotification(Value);
}

// Resyncs lazily. While the title font is unassigned and its default now differs in handle or
// color, the default is copied in silently. Example: the grid's title font becomes bold, so the
// handles differ, and the next call here refreshes the title font without marking it assigned.
TFont* TAxisBarTitleEh::Font() {
    if (!AssignedValues().Contains(cvTitleFont)) {
        TFont* def = DefaultFont();
        if (def != FFont.get() && (!SameFont(FFont.get(), def) || FFont->Color() != def->Color()))
            RefreshDefaultFont();
    }
    return FFont.get();
}

// Only copies into the owned font. Marking cvTitleFont is left to the font's OnChange
// (FontChanged), raised by the copy.
void TAxisBarTitleEh::SetFont(TFont* Value) {
    FFont->Assign(Value);
}

// Does nothing once the title font is assigned, or when the default is this same font object.
void TAxisBarTitleEh::RefreshDefaultFont() {
    if (AssignedValues().Contains(cvTitleFont)) return;
    TFont* def = DefaultFont();
    if (def == FFont.get()) return;
    // OnChange is detached for the copy so that a refresh does not reach FontChanged and turn a
    // followed default into an assigned font. The handler is put back afterwards.
    const TNotifyEvent save = FFont->OnChange;
    FFont->OnChange = nullptr;
    FFont->Assign(def);
    FFont->OnChange = save;
}

// A title value is streamed only when assigned and different from the current fallback. An
// assigned value equal to the default is not written, so after reloading it is unassigned again
// and follows the default.
bool TAxisBarTitleEh::IsAlignmentStored() {
    return AssignedValues().Contains(cvTitleAlignment) && FAlignment != DefaultAlignment();
}
bool TAxisBarTitleEh::IsCaptionStored() {
    return AssignedValues().Contains(cvTitleCaption) && FCaption != DefaultCaption();
}
bool TAxisBarTitleEh::IsColorStored() {
    return AssignedValues().Contains(cvTitleColor) && FColor != DefaultColor();
}
// The font is streamed whenever it is assigned, with no comparison against its default.
bool TAxisBarTitleEh::IsFontStored() {
    return AssignedValues().Contains(cvTitleFont);
}
bool TAxisBarTitleEh::IsEndEllipsisStored() {
    return AssignedValues().Contains(cvTitleEndEllipsis) && FEndEllipsis != DefaultEndEllipsis();
}
bool TAxisBarTitleEh::IsTitleButtonStored() {
    return AssignedValues().Contains(cvTitleButton) && FTitleButton != DefaultTitleButton();
}
bool TAxisBarTitleEh::IsToolTipsStored() {
    return AssignedValues().Contains(cvTitleToolTips) && FToolTips != DefaultToolTips();
}
bool TAxisBarTitleEh::IsOrientationStored() {
    return AssignedValues().Contains(cvTitleOrientation) && FOrientation != DefaultOrientation();
}

// The title font is streamed as one custom FontAttributes list, gated by IsFontStored. On reading,
// the font setters go through FFont's OnChange, which marks cvTitleFont as assigned.
void TAxisBarTitleEh::DefineProperties(TFiler* Filer) {
    TPersistent::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("FontAttributes"), [this](TReader* r) { ReadFontList(r, FFont.get()); },
        [this](TWriter* w) { WriteFontList(w, FFont.get()); }, IsFontStored());
}

// Copies from another title only; any other source goes to the base Assign.
void TAxisBarTitleEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TAxisBarTitleEh*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // Alignment, color, caption and font are copied only when assigned on the source, so source
    // fallbacks are not pinned here. The later values go through the source getters
    // unconditionally, so a source default such as its orientation becomes an assigned value on
    // this title.
    const TAxisBarEhValues sv = src->AssignedValues();
    if (sv.Contains(cvTitleAlignment)) SetAlignment(src->Alignment());
    if (sv.Contains(cvTitleColor)) SetColor(src->Color());
    if (sv.Contains(cvTitleCaption)) SetCaption(src->Caption());
    if (sv.Contains(cvTitleFont)) SetFont(src->Font());
    SetHint(src->Hint());
    SetOrientation(src->Orientation());
    SetPopupMenu(src->PopupMenu());
    SetImageIndex(src->ImageIndex());
    SetTitleButton(src->TitleButton());
    SetEndEllipsis(src->EndEllipsis());
    SetToolTips(src->ToolTips());
}

// The flag is read before the reset so that NotifyChanged receives true only when the title font
// had been assigned.
void TAxisBarTitleEh::RestoreDefaults() {
    const bool fontAssigned = AssignedValues().Contains(cvTitleFont);
    // Clears every flag from cvTitleColor through cvTitleOrientation by its numeric value. This
    // relies on the title members being contiguous in that order within the enumeration.
    for (int v = cvTitleColor; v <= cvTitleOrientation; ++v)
        FAxisBar->FAssignedValues.Exclude(TAxisBarEhValue(v));
    // The other stored fields keep their old values, but with their flags cleared the getters no
    // longer read them.
    FCaption.clear();
    // Must follow the flag reset: while cvTitleFont is still set, RefreshDefaultFont returns at
    // once and the old font would stay.
    RefreshDefaultFont();
    FAxisBar->NotifyChanged(fontAssigned);
}

// ---------------------------------------------------------------------------------------------
// TAxisBarEh

TAxisBarEh::TAxisBarEh(TCollection* Collection) : TCollectionItem(nullptr) {
    // Joining the collection comes last (AfterConstruction), so that the grid sees a whole
    // column when it is told about it.
    FPendingCollection = Collection;
    // The item is built with no collection, so Grid() would still be null here. The grid is
    // therefore found by casting the collection that was passed in.
    auto* bars = dynamic_cast<TGridAxisBarsEh*>(Collection);
    TCustomDBAxisGridEh* grid = bars ? bars->Grid() : nullptr;
    // The cell-params record comes from the grid's factory when a grid is known, else it is the
    // base TAxisColCellParamsEh.
    FCheckModifyColCellParamsEh.reset(grid ? grid->CreateCellParamsRecord() : new TAxisColCellParamsEh());
    FDynProps = std::make_unique<TDynVarsEh>(this);
    FFont = std::make_unique<TFont>();
    FDropDownBox = std::make_unique<TColumnDropDownBoxEh>(this);
    FImageChangeLink = std::make_unique<TChangeLink>();
    // Changes in the assigned image list arrive through this link and make the grid repaint.
    FImageChangeLink->OnChange = TNotifyEvent(this, &TAxisBarEh::ImageListChanged);
    FDropDownSpecRow = std::make_unique<TSpecRowEh>(this);
    // Changes to the drop-down special row go to SpecRowChanged, which also hands the row to the
    // data list.
    FDropDownSpecRow->OnChanged = TNotifyEvent(this, &TAxisBarEh::SpecRowChanged);
    FMRUList = std::make_unique<TMRUListEh>(this);
    FDropDownFormParams = std::make_unique<TDropDownFormCallParamsEh>();
    // Changes to the drop-down form parameters only make the grid repaint.
    FDropDownFormParams->OnChanged = TNotifyEvent(this, &TAxisBarEh::DropDownFormParamsChanged);
}

// A virtual factory that AfterConstruction calls, so descendants can supply a derived title.
TAxisBarTitleEh* TAxisBarEh::CreateTitle() {
    return new TAxisBarTitleEh(this);
}

namespace {
// A column's edit buttons: one that leaves is let go of by whatever shows it, while it is still
// listed (after a plain delete only its address is left to compare).
class TAxisBarEditButtonsEh : public TEditButtonsEh {
public:
    // Keeps a plain pointer to its column, which owns these buttons through FEditButtons.
    explicit TAxisBarEditButtonsEh(TAxisBarEh* Bar)
        : TEditButtonsEh(Bar, CollectionItemClassOf<TVisibleEditButtonEh>()), FBar(Bar) {}
    // The base notification runs first. Then, on extraction only, the leaving item is passed to
    // the column.
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
        TEditButtonsEh::Notify(Item, Action);
        // Every way out of the collection passes here as cnExtracting.
        if (Action == cnExtracting) FBar->EditButtonLeaving(Item);
    }

private:
    TAxisBarEh* FBar;
};
} // namespace

// A virtual factory that AfterConstruction calls. The returned collection reports leaving buttons
// to EditButtonLeaving.
TEditButtonsEh* TAxisBarEh::CreateEditButtons() {
    return new TAxisBarEditButtonsEh(this);
}

void TAxisBarEh::EditButtonsChanged(TObject*) {
    NotifyChanged(false);
}

// Does nothing without a grid or while the grid is being destroyed. Otherwise it forwards to the
// in-place editor, but only when that editor is the axis grid's own type.
void TAxisBarEh::EditButtonLeaving(TCollectionItem* Item) {
    TCustomDBAxisGridEh* g = Grid();
    if (!g || g->ComponentState().Contains(csDestroying)) return;
    if (auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(g->InplaceEditor()))
        ed->EditButtonLeaving(this, Item);
}

void TAxisBarEh::DropDownFormParamsChanged(TObject*) {
    if (TCustomDBAxisGridEh* g = Grid()) g->Invalidate();
}

// Notifies the grid first. The row is passed on only when the current data list implements
// IPopupDataListEh.
void TAxisBarEh::SpecRowChanged(TObject*) {
    NotifyChanged(false);
    if (auto* list = dynamic_cast<IPopupDataListEh*>(FDataList)) list->SetSpecRow(FDropDownSpecRow.get());
}

// The order matters. The title and buttons exist before the column joins its collection, and the
// font is taken after joining, because DefaultFont needs Grid(), which needs the collection.
void TAxisBarEh::AfterConstruction() {
    TCollectionItem::AfterConstruction();
    // The virtual factories run here, where the descendant's overrides are in place.
    FTitle.reset(CreateTitle());
    FEditButtons.reset(CreateEditButtons());
    FEditButtons->OnChanged = TNotifyEvent(this, &TAxisBarEh::EditButtonsChanged);
    TCollection* coll = FPendingCollection;
    FPendingCollection = nullptr;
    auto* bars = dynamic_cast<TGridAxisBarsEh*>(coll);
    TCustomDBAxisGridEh* grid = bars ? bars->Grid() : nullptr;
    // The join is wrapped in one BeginLayout/EndLayout pair only when there is a grid and its
    // collection is not already inside an update.
    const bool layout = grid && coll->UpdateCount() == 0;
    if (layout) grid->BeginLayout();
    try {
        SetCollection(coll);
        // The copy happens before OnChange is hooked, so the initial font does not mark cvFont as
        // assigned.
        FFont->Assign(DefaultFont());
        FFont->OnChange = TNotifyEvent(this, &TAxisBarEh::FontChanged);
        // Runs after the column font is set, because without a grid the title's default font is
        // this column's font.
        FTitle->RefreshDefaultFont();
    } catch (...) {
        // Keeps BeginLayout and EndLayout paired when joining the collection or copying the font
        // raises.
        if (layout) grid->EndLayout();
        throw;
    }
    if (layout) grid->EndLayout();
}

// When Free() has already run BeforeDestruction, FDataList is null here, so the list is not freed
// twice.
TAxisBarEh::~TAxisBarEh() {
    // A plain delete leaves the collection here, while the column is still whole: the
    // collection and its grid are told of a column, not of what is left of one.
    if (Collection()) DestructorCleanup(this, [this] { SetCollection(nullptr); });
    // Freed in BeforeDestruction when the column goes with Free(); after a plain delete a list
    // that raises while it goes is reported.
    if (TComponent* list = std::exchange(FDataList, nullptr))
        DestructorCleanup(this, [list] { list->Free(); });
}

// Unregisters from the image list so that later changes in the list no longer reach
// ImageListChanged on a column that is going away.
void TAxisBarEh::BeforeDestruction() {
    if (FImageList) FImageList->UnRegisterChanges(FImageChangeLink.get());
    // The list grid tells the column when it goes; clear first so that call finds nothing.
    if (TComponent* list = std::exchange(FDataList, nullptr)) list->Free();
    TCollectionItem::BeforeDestruction();
}

TCustomDBAxisGridEh* TAxisBarEh::Grid() const {
    // Asked several times per cell: the class chain walk is far cheaper than a dynamic_cast,
    // which compares type names all the way up the collection's hierarchy.
    TCollection* c = Collection();
    // Null when the column is in no collection, or in one that is not a TGridAxisBarsEh. The
    // static_cast is valid only because InheritsFrom passed.
    if (!c || !c->InheritsFrom<TGridAxisBarsEh>()) return nullptr;
    return static_cast<TGridAxisBarsEh*>(c)->Grid();
}

// Null without a grid; every fallback that reads it handles the null case.
TAxisBarDefValuesEh* TAxisBarEh::DefValues() {
    TCustomDBAxisGridEh* g = Grid();
    return g ? g->AxisBarDefValues() : nullptr;
}

// True only with a grid, an active data link and a field that resolves now.
bool TAxisBarEh::ActiveLinkWithField() {
    TCustomDBAxisGridEh* g = Grid();
    return g && g->DataLink()->Active() && Field() != nullptr;
}

// The grid, not the column, is registered to hear when AComponent is freed. Without a grid nothing
// is registered.
void TAxisBarEh::FreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    if (TCustomDBAxisGridEh* g = Grid()) AComponent->FreeNotification(g);
}

// The setter shared by the assigned-value properties. It skips only an equal value that is already
// assigned, otherwise it stores, marks V and notifies when asked. AutoDropDown, DblClickNextVal,
// ToolTips, DropDownSizing and DropDownShowTitles pass false for Notify.
template <class T> void TAxisBarEh::SetRuleA(T& Field, const T& Value, TAxisBarEhValue V, bool Notify) {
    if (FAssignedValues.Contains(V) && Value == Field) return;
    Field = Value;
    Add(V);
    if (Notify) NotifyChanged(false);
}

// Fallbacks

TAlignment TAxisBarEh::DefaultAlignment() {
    // Uses the field's alignment, so a right-aligned numeric field makes its column right-aligned
    // until an alignment is assigned.
    if (TField* f = Field()) return f->Alignment();
    return taLeftJustify;
}

TColor TAxisBarEh::DefaultColor() {
    // Uses the grid's color, else clWindow when the column has no grid.
    if (TCustomDBAxisGridEh* g = Grid()) return g->Color();
    return clWindow;
}

TFont* TAxisBarEh::DefaultFont() {
    // Uses the grid font. Without a grid it returns the column's own font, which
    // RefreshDefaultFont then treats as nothing to copy.
    if (TCustomDBAxisGridEh* g = Grid()) return g->Font();
    return FFont.get();
}

// Without a grid it returns the stored FImeMode, so ImeMode() yields the stored value whether or
// not it is assigned.
TImeMode TAxisBarEh::DefaultImeMode() {
    if (TCustomDBAxisGridEh* g = Grid()) return g->ImeMode();
    return FImeMode;
}

TImeName TAxisBarEh::DefaultImeName() {
    if (TCustomDBAxisGridEh* g = Grid()) return g->ImeName();
    return FImeName;
}

bool TAxisBarEh::DefaultReadOnly() {
    TCustomDBAxisGridEh* g = Grid();
    // Read-only when either the grid or the field is. It reads FField directly, so a name that is
    // not yet resolved is not looked up here.
    return (g && g->ReadOnly()) || (FField && FField->ReadOnly());
}

// False without a grid, even for a memo field. With a grid, a ftMemo field gives true and a
// ftInteger field gives false.
bool TAxisBarEh::DefaultWordWrap() {
    if (!Grid()) return false;
    TField* f = Field();
    return f && IsWordWrapFieldType(f->DataType());
}

// Uses the field's LookupResultField when there is a field, else an empty string.
String TAxisBarEh::DefaultLookupDisplayFields() {
    if (TField* f = Field()) return f->LookupResultField();
    return String();
}

// Checkboxes default on only for ftBoolean fields.
bool TAxisBarEh::DefaultCheckboxes() {
    TField* f = Field();
    return f && f->DataType() == ftBoolean;
}

// Text editing defaults off for key-image-list and checkbox column types and on for every other
// type.
bool TAxisBarEh::DefaultTextEditing() {
    const TAxisBarEhType t = GetColumnType();
    return t != ctKeyImageList && t != ctCheckboxes;
}

// Uses the grid's BiDiMode, else the stored FBiDiMode when the column has no grid.
TBiDiMode TAxisBarEh::DefaultBiDiMode() {
    if (TCustomDBAxisGridEh* g = Grid()) return g->BiDiMode();
    return FBiDiMode;
}

// Assigned properties

TColor TAxisBarEh::Color() {
    // The same assigned-or-fallback rule as the title: FColor counts only while cvColor is in the
    // assigned set.
    return FAssignedValues.Contains(cvColor) ? FColor : DefaultColor();
}
void TAxisBarEh::SetColor(TColor Value) {
    SetRuleA(FColor, Value, cvColor, true);
}

// Unlike the title's font getter, the resync here compares handles only, so a color change in the
// grid font alone does not trigger a refresh.
TFont* TAxisBarEh::Font() {
    if (!FAssignedValues.Contains(cvFont)) {
        TFont* def = DefaultFont();
        if (def != FFont.get() && !SameFont(FFont.get(), def)) RefreshDefaultFont();
    }
    return FFont.get();
}

// Only copies into the owned font. Marking cvFont is left to OnChange (FontChanged), raised by the
// copy.
void TAxisBarEh::SetFont(TFont* Value) {
    FFont->Assign(Value);
}

// The same silent-refresh rule as the title: it skips an assigned font or a default that is this
// same font, and detaches OnChange during the copy.
void TAxisBarEh::RefreshDefaultFont() {
    if (FAssignedValues.Contains(cvFont)) return;
    TFont* def = DefaultFont();
    if (def == FFont.get()) return;
    const TNotifyEvent save = FFont->OnChange;
    FFont->OnChange = nullptr;
    FFont->Assign(def);
    FFont->OnChange = save;
}

// Marks the column font as assigned. It then refreshes the title font, whose default is this font
// when there is no grid, and notifies with false.
void TAxisBarEh::FontChanged(TObject*) {
    Add(cvFont);
    FTitle->RefreshDefaultFont();
    NotifyChanged(false);
}

TAlignment TAxisBarEh::Alignment() {
    return FAssignedValues.Contains(cvAlignment) ? FAlignment : DefaultAlignment();
}

// For a generated column the alignment goes to the field. Without an active field link nothing is
// stored at all.
void TAxisBarEh::WriteAlignment(TAlignment Value) {
    if (IsDefaultBar()) {
        if (ActiveLinkWithField()) Field()->SetAlignment(Value);
        return;
    }
    SetRuleA(FAlignment, Value, cvAlignment, true);
}

bool TAxisBarEh::ReadOnly() {
    return FAssignedValues.Contains(cvReadOnly) ? FReadonly : DefaultReadOnly();
}

// Unlike WriteAlignment, a generated column without an active field link falls through and stores
// the value on the column.
void TAxisBarEh::WriteReadOnly(bool Value) {
    if (IsDefaultBar() && ActiveLinkWithField()) {
        Field()->SetReadOnly(Value);
        return;
    }
    SetRuleA(FReadonly, Value, cvReadOnly, true);
}

TImeMode TAxisBarEh::ImeMode() {
    return FAssignedValues.Contains(cvImeMode) ? FImeMode : DefaultImeMode();
}

// The value becomes assigned only when it is already assigned or differs from the fallback.
// Writing the grid's own mode to an unassigned column leaves it following the grid. The notify
// runs in every case.
void TAxisBarEh::WriteImeMode(TImeMode Value) {
    if (FAssignedValues.Contains(cvImeMode) || Value != DefaultImeMode()) {
        FImeMode = Value;
        Add(cvImeMode);
    }
    NotifyChanged(false);
}

TImeName TAxisBarEh::ImeName() {
    return FAssignedValues.Contains(cvImeName) ? FImeName : DefaultImeName();
}

// The same rule as WriteImeMode: writing the fallback to an unassigned column leaves it following
// the grid.
void TAxisBarEh::WriteImeName(const TImeName& Value) {
    if (FAssignedValues.Contains(cvImeName) || Value != DefaultImeName()) {
        FImeName = Value;
        Add(cvImeName);
    }
    NotifyChanged(false);
}

bool TAxisBarEh::WordWrap() {
    return FAssignedValues.Contains(cvWordWrap) ? FWordWrap : DefaultWordWrap();
}

// While the grid loads, every streamed value is kept as assigned, because the fallback it would be
// compared to may not be final until fields resolve. Outside loading, a value equal to the
// fallback on an unassigned column is not pinned.
void TAxisBarEh::WriteWordWrap(bool Value) {
    TCustomDBAxisGridEh* g = Grid();
    const bool loading = g && g->ComponentState().Contains(csLoading);
    if (FAssignedValues.Contains(cvWordWrap) || Value != DefaultWordWrap() || loading) {
        FWordWrap = Value;
        Add(cvWordWrap);
    }
    NotifyChanged(false);
}

String TAxisBarEh::LookupDisplayFields() {
    return FAssignedValues.Contains(cvLookupDisplayFields) ? FLookupDisplayFields
                                                           : DefaultLookupDisplayFields();
}

// Besides storing the value, it pushes the resolved list fields to the popup data list when that
// list implements IPopupDataListEh.
void TAxisBarEh::WriteLookupDisplayFields(const String& Value) {
    if (FAssignedValues.Contains(cvLookupDisplayFields) || Value != DefaultLookupDisplayFields()) {
        FLookupDisplayFields = Value;
        Add(cvLookupDisplayFields);
    }
    if (auto* list = dynamic_cast<IPopupDataListEh*>(FDataList)) list->SetListField(LookupDisplayFields());
    NotifyChanged(false);
}

bool TAxisBarEh::Checkboxes() {
    return FAssignedValues.Contains(cvCheckboxes) ? FCheckboxes : DefaultCheckboxes();
}
void TAxisBarEh::SetCheckboxes(bool Value) {
    SetRuleA(FCheckboxes, Value, cvCheckboxes, true);
}

// Falls back to the grid's default values, and to false without a grid; the boolean properties
// below follow the same pattern.
bool TAxisBarEh::AlwaysShowEditButton() {
    if (FAssignedValues.Contains(cvAlwaysShowEditButton)) return FAlwaysShowEditButton;
    auto* dv = DefValues();
    return dv && dv->AlwaysShowEditButton();
}
void TAxisBarEh::SetAlwaysShowEditButton(bool Value) {
    SetRuleA(FAlwaysShowEditButton, Value, cvAlwaysShowEditButton, true);
}

bool TAxisBarEh::EndEllipsis() {
    if (FAssignedValues.Contains(cvEndEllipsis)) return FEndEllipsis;
    auto* dv = DefValues();
    return dv && dv->EndEllipsis();
}
void TAxisBarEh::SetEndEllipsis(bool Value) {
    SetRuleA(FEndEllipsis, Value, cvEndEllipsis, true);
}

bool TAxisBarEh::AutoDropDown() {
    if (FAssignedValues.Contains(cvAutoDropDown)) return FAutoDropDown;
    auto* dv = DefValues();
    return dv && dv->AutoDropDown();
}
void TAxisBarEh::SetAutoDropDown(bool Value) {
    SetRuleA(FAutoDropDown, Value, cvAutoDropDown, false);
}

bool TAxisBarEh::DblClickNextVal() {
    if (FAssignedValues.Contains(cvDblClickNextVal)) return FDblClickNextVal;
    auto* dv = DefValues();
    return dv && dv->DblClickNextVal();
}
void TAxisBarEh::SetDblClickNextVal(bool Value) {
    SetRuleA(FDblClickNextVal, Value, cvDblClickNextVal, false);
}

bool TAxisBarEh::ToolTips() {
    if (FAssignedValues.Contains(cvToolTips)) return FToolTips;
    auto* dv = DefValues();
    return dv && dv->ToolTips();
}
void TAxisBarEh::SetToolTips(bool Value) {
    SetRuleA(FToolTips, Value, cvToolTips, false);
}

bool TAxisBarEh::DropDownSizing() {
    if (FAssignedValues.Contains(cvDropDownSizing)) return FDropDownSizing;
    auto* dv = DefValues();
    return dv && dv->DropDownSizing();
}
void TAxisBarEh::SetDropDownSizing(bool Value) {
    SetRuleA(FDropDownSizing, Value, cvDropDownSizing, false);
}

bool TAxisBarEh::DropDownShowTitles() {
    if (FAssignedValues.Contains(cvDropDownShowTitles)) return FDropDownShowTitles;
    auto* dv = DefValues();
    return dv && dv->DropDownShowTitles();
}
void TAxisBarEh::SetDropDownShowTitles(bool Value) {
    SetRuleA(FDropDownShowTitles, Value, cvDropDownShowTitles, false);
}

// Falls back to the grid's default layout, else tlTop when the column has no grid.
TTextLayout TAxisBarEh::Layout() {
    if (FAssignedValues.Contains(cvLayout)) return FLayout;
    auto* dv = DefValues();
    return dv ? dv->Layout() : tlTop;
}
void TAxisBarEh::SetLayout(TTextLayout Value) {
    SetRuleA(FLayout, Value, cvLayout, true);
}

bool TAxisBarEh::HighlightRequired() {
    if (FAssignedValues.Contains(cvHighlightRequired)) return FHighlightRequired;
    auto* dv = DefValues();
    return dv && dv->HighlightRequired();
}
// Marks cvHighlightRequired on the first write, then NotifyChanged(false) runs.
void TAxisBarEh::WriteHighlightRequired(bool Value) {
    SetRuleA(FHighlightRequired, Value, cvHighlightRequired, true);
}

TBiDiMode TAxisBarEh::BiDiMode() {
    return FAssignedValues.Contains(cvBiDiMode) ? FBiDiMode : DefaultBiDiMode();
}
void TAxisBarEh::SetBiDiMode(TBiDiMode Value) {
    SetRuleA(FBiDiMode, Value, cvBiDiMode, true);
}

bool TAxisBarEh::TextEditing() {
    return FAssignedValues.Contains(cvTextEditing) ? FTextEditing : DefaultTextEditing();
}

// The same loading rule as WriteWordWrap: while the grid loads, the streamed value is always kept
// as assigned.
void TAxisBarEh::SetTextEditing(bool Value) {
    TCustomDBAxisGridEh* g = Grid();
    const bool loading = g && g->ComponentState().Contains(csLoading);
    if (FAssignedValues.Contains(cvTextEditing) || Value != DefaultTextEditing() || loading) {
        FTextEditing = Value;
        Add(cvTextEditing);
    }
    NotifyChanged(false);
}

// Storage predicates: assigned and different from the fallback

bool TAxisBarEh::IsColorStored() {
    // A column value is streamed only when assigned and different from its current fallback, the
    // same rule as the title.
    return FAssignedValues.Contains(cvColor) && FColor != DefaultColor();
}
bool TAxisBarEh::IsFontStored() {
    // Font, Checkboxes and BiDiMode are streamed whenever assigned, with no comparison against the
    // fallback.
    return FAssignedValues.Contains(cvFont);
}
bool TAxisBarEh::IsAlignmentStored() {
    return FAssignedValues.Contains(cvAlignment) && FAlignment != DefaultAlignment();
}
bool TAxisBarEh::IsReadOnlyStored() {
    return FAssignedValues.Contains(cvReadOnly) && FReadonly != DefaultReadOnly();
}
bool TAxisBarEh::IsImeModeStored() {
    return FAssignedValues.Contains(cvImeMode) && FImeMode != DefaultImeMode();
}
bool TAxisBarEh::IsImeNameStored() {
    return FAssignedValues.Contains(cvImeName) && FImeName != DefaultImeName();
}
bool TAxisBarEh::IsWordWrapStored() {
    return FAssignedValues.Contains(cvWordWrap) && FWordWrap != DefaultWordWrap();
}
bool TAxisBarEh::IsLookupDisplayFieldsStored() {
    return FAssignedValues.Contains(cvLookupDisplayFields) &&
           FLookupDisplayFields != DefaultLookupDisplayFields();
}
bool TAxisBarEh::IsCheckboxesStored() {
    return FAssignedValues.Contains(cvCheckboxes);
}
bool TAxisBarEh::IsAlwaysShowEditButtonStored() {
    // These predicates rebuild the fallback inline from DefValues, because the public getter would
    // just return the assigned field.
    auto* dv = DefValues();
    return FAssignedValues.Contains(cvAlwaysShowEditButton) &&
           FAlwaysShowEditButton != (dv && dv->AlwaysShowEditButton());
}
bool TAxisBarEh::IsEndEllipsisStored() {
    auto* dv = DefValues();
    return FAssignedValues.Contains(cvEndEllipsis) && FEndEllipsis != (dv && dv->EndEllipsis());
}
bool TAxisBarEh::IsAutoDropDownStored() {
    auto* dv = DefValues();
    return FAssignedValues.Contains(cvAutoDropDown) && FAutoDropDown != (dv && dv->AutoDropDown());
}
bool TAxisBarEh::IsDblClickNextValStored() {
    auto* dv = DefValues();
    return FAssignedValues.Contains(cvDblClickNextVal) && FDblClickNextVal != (dv && dv->DblClickNextVal());
}
bool TAxisBarEh::IsToolTipsStored() {
    auto* dv = DefValues();
    return FAssignedValues.Contains(cvToolTips) && FToolTips != (dv && dv->ToolTips());
}
bool TAxisBarEh::IsDropDownSizingStored() {
    auto* dv = DefValues();
    return FAssignedValues.Contains(cvDropDownSizing) && FDropDownSizing != (dv && dv->DropDownSizing());
}
bool TAxisBarEh::IsDropDownShowTitlesStored() {
    auto* dv = DefValues();
    return FAssignedValues.Contains(cvDropDownShowTitles) &&
           FDropDownShowTitles != (dv && dv->DropDownShowTitles());
}
bool TAxisBarEh::IsLayoutStored() {
    auto* dv = DefValues();
    return FAssignedValues.Contains(cvLayout) && FLayout != (dv ? dv->Layout() : tlTop);
}
bool TAxisBarEh::IsHighlightRequiredStored() {
    auto* dv = DefValues();
    return FAssignedValues.Contains(cvHighlightRequired) &&
           FHighlightRequired != (dv && dv->HighlightRequired());
}
bool TAxisBarEh::IsBiDiModeStored() {
    return FAssignedValues.Contains(cvBiDiMode);
}
bool TAxisBarEh::IsTextEditingStored() {
    return FAssignedValues.Contains(cvTextEditing) && FTextEditing != DefaultTextEditing();
}

// Plain properties

void TAxisBarEh::SetVisible(bool Value) {
    // Only an actual change notifies, and it passes true to NotifyChanged.
    if (Value == FVisible) return;
    FVisible = Value;
    NotifyChanged(true);
}

void TAxisBarEh::SetPopupMenu(TPopupMenu* Value) {
    FPopupMenu = Value;
    if (Value) FreeNotification(Value);
}

// Repaints the grid when the image list reports a change; without a grid it does nothing.
void TAxisBarEh::ImageListChanged(TObject*) {
    if (TCustomDBAxisGridEh* g = Grid()) g->Invalidate();
}

// The old list is unregistered before the switch so that it stops calling ImageListChanged. The
// new one is registered and watched for being freed.
void TAxisBarEh::SetImageList(TCustomImageList* Value) {
    if (FImageList) FImageList->UnRegisterChanges(FImageChangeLink.get());
    FImageList = Value;
    if (Value) {
        Value->RegisterChanges(FImageChangeLink.get());
        FreeNotification(Value);
    }
    if (TCustomDBAxisGridEh* g = Grid()) g->Invalidate();
}

// Repaints only on an actual change of the index.
void TAxisBarEh::SetNotInKeyListIndex(int Value) {
    if (Value == FNotInKeyListIndex) return;
    FNotInKeyListIndex = Value;
    if (TCustomDBAxisGridEh* g = Grid()) g->Invalidate();
}

void TAxisBarEh::SetShowImageAndText(bool Value) {
    if (Value == FShowImageAndText) return;
    FShowImageAndText = Value;
    NotifyChanged(false);
}

// Created on first access, so this getter never returns null. HasPickList checks for items without
// creating the list.
TStrings* TAxisBarEh::PickList() {
    if (!FPickList) FPickList = std::make_unique<TStringList>();
    return FPickList.get();
}

// A null value frees the list, and HasPickList then reports false. Otherwise the items are copied
// into the column's own list.
void TAxisBarEh::SetPickList(TStrings* Value) {
    if (!Value)
        FPickList.reset();
    else
        PickList()->Assign(Value);
}

TStrings* TAxisBarEh::KeyList() {
    if (!FKeyList) FKeyList = std::make_unique<TStringList>();
    return FKeyList.get();
}

// The same ownership rule as SetPickList, followed by a grid repaint.
void TAxisBarEh::SetKeyList(TStrings* Value) {
    if (!Value)
        FKeyList.reset();
    else
        KeyList()->Assign(Value);
    if (TCustomDBAxisGridEh* g = Grid()) g->Invalidate();
}

// Checks without allocating, so Assign can copy a source's list without creating empty lists on
// the source.
bool TAxisBarEh::HasPickList() const {
    return FPickList && FPickList->Count() > 0;
}

bool TAxisBarEh::HasKeyList() const {
    return FKeyList && FKeyList->Count() > 0;
}

// Only an actual change of style notifies the grid.
void TAxisBarEh::SetButtonStyle(TCellButtonStyleEh Value) {
    if (Value == FButtonStyle) return;
    FButtonStyle = Value;
    NotifyChanged(false);
}

void TAxisBarEh::SetDropDownWidth(int Value) {
    if (Value == FDropDownWidth) return;
    FDropDownWidth = Value;
    NotifyChanged(false);
}

void TAxisBarEh::SetDisplayFormat(const String& Value) {
    if (Value == FDisplayFormat) return;
    FDisplayFormat = Value;
    NotifyChanged(false);
}

void TAxisBarEh::SetEditMask(const String& Value) {
    if (Value == FEditMask) return;
    FEditMask = Value;
    NotifyChanged(false);
}

// Built from the index and the field name: index 3 with field Price gives Column_3_Price, and an
// empty field name gives Column_3_.
String TAxisBarEh::Name() {
    return QStringLiteral("Column_%1_%2").arg(Index()).arg(FFieldName);
}

// Shows the field name, or the collection item's own display name when no field name is set.
String TAxisBarEh::GetDisplayName() {
    return FFieldName.isEmpty() ? TCollectionItem::GetDisplayName() : FFieldName;
}

// Field binding

TField* TAxisBarEh::ReadField() {
    // A resolved field is cached. After that, the name is no longer looked up until WriteField
    // changes the binding.
    if (FField) return FField;
    TCustomDBAxisGridEh* g = Grid();
    if (FFieldName.isEmpty() || !g) return nullptr;
    TDataSet* ds = g->DataLink()->DataSet();
    if (!ds) return nullptr;
    // A data set with default fields creates them only when it opens, so before that FindField has
    // nothing to find and the lookup is put off.
    if (!ds->Active() && ds->DefaultFields()) return nullptr;
    TField* f = ds->FindField(FFieldName);
    // On a match, the cached name takes the field's own FieldName.
    if (f && f != FField) {
        FField = f;
        FFieldName = f->FieldName();
    }
    // The design-time list binding has no run-time counterpart.
    return FField;
}

// Setting the same field again does nothing. A null value clears FField but keeps the name, except
// on a generated column.
void TAxisBarEh::WriteField(TField* Value) {
    if (Value == FField) return;
    FField = Value;
    if (Value) FFieldName = Value->FieldName();
    // A generated column is rebuilt from its field, so any change of field drops every assigned
    // value through RestoreDefaults.
    if (IsDefaultBar()) {
        if (!Value) FFieldName.clear();
        RestoreDefaults();
    }
    NotifyChanged(false);
}

void TAxisBarEh::SetFieldName(const String& Value) {
    TField* f = nullptr;
    TCustomDBAxisGridEh* g = Grid();
    // Text typed into this column's cell belongs to the field it was typed for: a new binding
    // changes neither that field nor the record, so the text is written there first. A form open
    // for the column was given that field's value: it closes unanswered, as when the column goes.
    if (g && Value != FFieldName && g->SelectedAxisBar() == this)
        if (auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(g->InplaceEditor())) ed->AxisBarLeaving(this);
    // The lookup is skipped while the grid loads, for an empty name, or without a data set.
    // WriteField(nullptr) then leaves ReadField to resolve the name later.
    if (g && g->DataLink()->DataSet() && !g->ComponentState().Contains(csLoading) && !Value.isEmpty())
        f = g->DataLink()->DataSet()->FindField(Value);
    // The name is stored before WriteField so that a null result keeps the new name for later lazy
    // resolution, except on a generated column.
    FFieldName = Value;
    WriteField(f);
    NotifyChanged(false);
}

void TAxisBarEh::WriteIndex(int Value) {
    auto* bars = dynamic_cast<TGridAxisBarsEh*>(Collection());
    TCustomDBAxisGridEh* g = Grid();
    // This part runs only when the collection's State() is csDefault and the data link is active.
    if (bars && g && bars->State() == csDefault && g->DataLink()->Active()) {
        // Generated columns follow the data set's field order, so moving one moves its field.
        TField* target = g->DataLink()->Fields(Value);
        TField* own = Field();
        if (target && own) own->SetIndex(target->Index());
    }
    // After the move the edited place may be another column's: the typed text goes first (after
    // the field's move, which makes the data set read its record anew).
    if (g && bars && Value != Index() && Value >= 0 && Value < bars->Count())
        if (auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(g->InplaceEditor())) ed->WritePendingText();
    // The notification goes out while Index() still gives the old position. No-op and out-of-range
    // moves are skipped: with 5 columns, a move from 1 to 5 sends nothing.
    const int cur = Index();
    if (bars && cur >= 0 && Value != cur && Value >= 0 && Value < bars->Count())
        bars->NotifyBarChange(this, 2);
    TCollectionItem::SetIndex(Value);
}

// Geometry and reading direction

int TAxisBarEh::GetInplaceEditorButtonWidth() {
    TCustomDBAxisGridEh* g = Grid();
    return g ? g->InplaceEditorButtonWidth() : 0;
}

int TAxisBarEh::GetInplaceEditorButtonHeight() {
    TCustomDBAxisGridEh* g = Grid();
    return g ? g->InplaceEditorButtonHeight() : 0;
}

// Example: flat, without themes, and if AxisFlatEditButtonWidth() gives 16. The main button counts
// 17. One visible button with width 0 adds 16 + 1, so the total is 34.
int TAxisBarEh::EditButtonsWidth() {
    TCustomDBAxisGridEh* g = Grid();
    const bool flat = g && g->Flat();
    const int buttonWidth = flat ? AxisFlatEditButtonWidth() : GetSystemMetrics(SM_CXVSCROLL);
    const int mainWidth = buttonWidth + (flat && !ThemesInUse() ? 1 : 0);
    int result = 0;
    // The main button counts only when the column's edit style is not esSimple.
    if (GetColumnEditStyle(this) != esSimple) result += mainWidth;
    for (int i = 0; i < FEditButtons->Count(); ++i) {
        TEditButtonEh* b = FEditButtons->Items(i);
        if (!b->Visible()) continue;
        // A button without a width of its own is as wide as the main button without its frame
        // pixel, which every button adds below.
        result += b->Width() > 0 ? b->Width() : buttonWidth;
        if (flat && !ThemesInUse()) ++result;
    }
    return result;
}

// There is no system-wide bidirectional locale to ask here: as with every control, the column's
// own reading direction (the grid's unless set) decides alone.
bool TAxisBarEh::UseRightToLeftReading() {
    return BiDiMode() != bdLeftToRight;
}

// Alignment is mirrored only for bdRightToLeft, while reading is right-to-left for any mode other
// than bdLeftToRight.
bool TAxisBarEh::UseRightToLeftAlignment() {
    return BiDiMode() == bdRightToLeft;
}

// The scroll bar goes left only for bdRightToLeft and bdRightToLeftNoAlign; any other mode gives
// false.
bool TAxisBarEh::UseRightToLeftScrollBar() {
    const TBiDiMode m = BiDiMode();
    return m == bdRightToLeft || m == bdRightToLeftNoAlign;
}

// Wrapping applies only when the row is taller than one measured line. Example: tmHeight 13,
// internal leading 3, external leading 0 and Interlinear 4 need RowHeight above 20, so 20 gives
// false and 21 gives true.
bool TAxisBarEh::CurLineWordWrap(int RowHeight) {
    if (!WordWrap()) return false;
    TCustomDBAxisGridEh* g = Grid();
    if (!g) return false;
    TCanvas* c = g->Canvas();
    TFontDataEh saved;
    StoreFontAttributes(c->Font(), saved);
    TFont* own = Font();
    // The canvas font is swapped only when it draws differently. Its saved attributes are put back
    // afterwards so the caller's canvas font is unchanged.
    const bool differs = !SameFont(c->Font(), own) || c->Font()->Color() != own->Color();
    if (differs) c->Font()->Assign(own);
    TEXTMETRIC tm{};
    GetTextMetrics(c->Handle(), &tm);
    if (differs) ApplyFontAttributes(saved, c->Font());
    return RowHeight > tm.tmHeight + tm.tmInternalLeading + tm.tmExternalLeading + g->Interlinear();
}

int TAxisBarEh::GetCellHeight(int Row) {
    TCustomDBAxisGridEh* g = Grid();
    return g ? g->RowHeights(Row) : 0;
}

// This base always raises: a descendant column must override it.
void TAxisBarEh::SetTextArea(TRect&) {
    throw Exception(QStringLiteral(" TAxisBarEh.SetTextArea must be realized in the inherited class."));
}

// This base always raises: a descendant column must override it.
void TAxisBarEh::GetColCellParams(bool, TAxisColCellParamsEh*) {
    throw Exception(QStringLiteral(" TAxisBarEh.GetColCellParams must be realized in the inherited class."));
}

// The drop-down list and the pressed button belong to the axis grid's own in-place editor; the
// base editor has neither.
// The editor of the grid serves this column only while it is the selected one.
static TDBAxisGridInplaceEdit* EditorOfBar(TAxisBarEh* Bar) {
    // Null unless this column is selected and the grid's editor is the axis grid's own in-place
    // editor, and that editor is visible.
    TCustomDBAxisGridEh* g = Bar->Grid();
    if (!g || g->SelectedAxisBar() != Bar) return nullptr;
    auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(g->InplaceEditor());
    return ed && ed->Visible() ? ed : nullptr;
}

void TAxisBarEh::DropDown() {
    // The editor is shown first when it is not yet this column's. The second lookup rechecks,
    // since ShowEditor may still leave no visible editor for this column.
    if (TCustomDBAxisGridEh* g = Grid(); g && !EditorOfBar(this)) g->ShowEditor();
    if (TDBAxisGridInplaceEdit* ed = EditorOfBar(this)) ed->ShowDropDownList();
}

// False when the grid's editor does not serve this column.
bool TAxisBarEh::EditButtonPressed() {
    TDBAxisGridInplaceEdit* ed = EditorOfBar(this);
    return ed && ed->IsMainButtonDown();
}

// Ignored when the grid's editor does not serve this column.
void TAxisBarEh::SetEditButtonPressed(bool Value) {
    if (TDBAxisGridInplaceEdit* ed = EditorOfBar(this)) ed->SetMainButtonDown(Value);
}

// Delegates to the grid, passing this column, and returns null without a grid.
TPicture* TAxisBarEh::GetPictureFromBlobField() {
    TCustomDBAxisGridEh* g = Grid();
    return g ? g->GetPictureFromBlobField(this) : nullptr;
}

// Copying and defaults

void TAxisBarEh::RestoreDefaults() {
    // The flag is read before the reset so that NotifyChanged receives true only when the column
    // font had been assigned.
    const bool fontAssigned = FAssignedValues.Contains(cvFont);
    // The title clears its own flags in the shared set first. The whole set is then emptied, and
    // the font refresh must follow that reset.
    FTitle->RestoreDefaults();
    FAssignedValues = TAxisBarEhValues();
    RefreshDefaultFont();
    FPickList.reset();
    FButtonStyle = cbsAuto;
    NotifyChanged(fontAssigned);
    FKeyList.reset();
}

void TAxisBarEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TAxisBarEh*>(Source);
    if (!src) {
        TCollectionItem::Assign(Source);
        return;
    }
    TCollection* coll = Collection();
    // Every property write below happens inside one collection update, which ends in the finally
    // part even when a setter raises.
    if (coll) coll->BeginUpdate();
    // Ending the update notifies the grid, which may raise: no destructor's work.
    TryFinally(
        [&] {
            // Values that are not assigned on the source must fall back here as well, so this copy
            // starts from defaults.
            RestoreDefaults();
            // SetFieldName can run RestoreDefaults through WriteField on a generated column, so
            // the name has to be set before any value is copied.
            SetFieldName(src->FieldName());
            const TAxisBarEhValues sv = src->AssignedValues();
            if (sv.Contains(cvColor)) SetColor(src->Color());
            if (sv.Contains(cvFont)) SetFont(src->Font());
            if (sv.Contains(cvImeMode)) SetImeMode(src->ImeMode());
            if (sv.Contains(cvImeName)) SetImeName(src->ImeName());
            if (sv.Contains(cvAlignment)) SetAlignment(src->Alignment());
            if (sv.Contains(cvReadOnly)) SetReadOnly(src->ReadOnly());
            // The title copy follows the same rule of assigned values only for alignment, color,
            // caption and font.
            FTitle->Assign(src->Title());
            SetDropDownRows(src->DropDownRows());
            SetButtonStyle(src->ButtonStyle());
            // Passing null frees this column's list when the source has no items, instead of
            // copying an empty list.
            SetPickList(src->HasPickList() ? src->PickList() : nullptr);
            SetPopupMenu(src->PopupMenu());
            if (sv.Contains(cvWordWrap)) SetWordWrap(src->WordWrap());
            SetEndEllipsis(src->EndEllipsis());
            SetDropDownWidth(src->DropDownWidth());
            if (sv.Contains(cvLookupDisplayFields)) SetLookupDisplayFields(src->LookupDisplayFields());
            SetAutoDropDown(src->AutoDropDown());
            SetAlwaysShowEditButton(src->AlwaysShowEditButton());
            SetWordWrap(src->WordWrap());
            SetKeyList(src->HasKeyList() ? src->KeyList() : nullptr);
            if (sv.Contains(cvCheckboxes)) SetCheckboxes(src->Checkboxes());
            SetIncrement(src->Increment());
            SetToolTips(src->ToolTips());
            SetTag(src->Tag());
            SetVisible(src->Visible());
            SetImageList(src->ImageList());
            SetNotInKeyListIndex(src->NotInKeyListIndex());
            SetDblClickNextVal(src->DblClickNextVal());
            SetDropDownSizing(src->DropDownSizing());
            SetDropDownShowTitles(src->DropDownShowTitles());
            // The event handlers are copied as plain members, so both columns then call the same
            // handlers.
            OnNotInList = src->OnNotInList;
            OnUpdateData = src->OnUpdateData;
            OnEditButtonClick = src->OnEditButtonClick;
            OnEditButtonDown = src->OnEditButtonDown;
            FEditButtons->Assign(src->EditButtons());
            FDropDownBox->Assign(src->DropDownBox());
            FMRUList->Assign(src->MRUList());
            SetDisplayFormat(src->DisplayFormat());
            SetEditMask(src->EditMask());
            SetShowImageAndText(src->ShowImageAndText());
            SetLayout(src->Layout());
        },
        [&] {
            if (coll) coll->EndUpdate();
        });
}

// The column font is streamed as a custom FontAttributes list whenever it is assigned. Reading it
// marks cvFont through FFont's OnChange.
void TAxisBarEh::DefineProperties(TFiler* Filer) {
    TCollectionItem::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("FontAttributes"), [this](TReader* r) { ReadFontList(r, FFont.get()); },
        [this](TWriter* w) { WriteFontList(w, FFont.get()); }, IsFontStored());
}

// ---------------------------------------------------------------------------------------------
// TBaseColumnEh: the data grid's column supplies the widths.

namespace {
// Always raises. Being noreturn lets the width accessors below end without a return statement.
[[noreturn]] void Abstract() {
    throw Exception(QStringLiteral("Abstract Error"));
}
} // namespace

// Every width accessor of this base raises: the data grid's column must override them all.
bool TBaseColumnEh::GetAutoFitColWidth() {
    Abstract();
}
int TBaseColumnEh::GetWidth() {
    Abstract();
}
int TBaseColumnEh::GetMinWidth() {
    Abstract();
}
int TBaseColumnEh::GetMaxWidth() {
    Abstract();
}
void TBaseColumnEh::SetAutoFitColWidth(bool) {
    Abstract();
}
void TBaseColumnEh::SetMaxWidth(int) {
    Abstract();
}
void TBaseColumnEh::SetMinWidth(int) {
    Abstract();
}
void TBaseColumnEh::SetWidth(int) {
    Abstract();
}
