/*
 * Declares the parameter objects a TCustomDBGridEh holds, one per area or feature. The title,
 * indicator, footer and tree view objects keep the grid pointer given at construction. Properties
 * with a meaningful default live in TStoredValueEh, so a getter gives the assigned value only
 * while its Stored flag is set and otherwise the default supplied by the caller. Line colours are
 * read through virtual Get methods, and fill styles have virtual GetActual methods, so a subclass
 * can change how a clDefault or cfstDefaultEh field is resolved. A text highlight owns its own
 * copy of the column list it is given.
 */
#pragma once
// Appearance objects of the data grid's areas: titles, indicator, footers, grid lines, tree
// view, background picture and registered text highlights. Each answers "actual" values: a
// property left at its default follows the grid's options, colours, flatness, visual themes
// or the grid's style, and counts as stored only once it is assigned. Painters read the actual
// values only.

#include "lib/dbgrid/DBGridEhStyle.h"
#include "lib/grids/DBAxisGridsEh.h"

#include <memory>

class TCustomDBGridEh;
class TColumnsEhList;
class TCustomImageList;
class TChangeLink;
class TPopupMenu;

// A property that reads as its default until it is assigned ("stored"), with the companion
// flag published under the property's name followed by Stored.
template <class T> struct TStoredValueEh {
    // Read ignores this value while Stored is false, so it may be stale or simply T{}.
    T Value{};
    bool Stored = false;

    // Example: with Stored false, Read(clYellow) returns clYellow whatever Value holds; after
    // Write(clRed), Read(clYellow) returns clRed.
    T Read(const T& Default) const { return Stored ? Value : Default; }
    // Answers whether anything changed (the caller repaints).
    bool Write(const T& NewValue) {
        // The first Write always reports a change, even when NewValue equals the default, because
        // it turns Stored on; writing the same value again then returns false.
        if (Stored && Value == NewValue) return false;
        Stored = true;
        Value = NewValue;
        return true;
    }
    // Either change copies the default into the value.
    bool WriteStored(bool NewStored, const T& Default) {
        // Setting Stored to true freezes the current default as the value, so later changes of the
        // default no longer reach the property. Setting it false hands control back to the
        // default, and Read stops using the copied Value.
        if (Stored == NewStored) return false;
        Stored = NewStored;
        Value = Default;
        return true;
    }
};

// Title row settings. Color, SecondColor, SortMarkerStyle, HorzLines and VertLines use
// TStoredValueEh, while the line colours and FillStyle keep clDefault or cfstDefaultEh in plain
// fields as the not-set marker.
class TDBGridTitleParamsEh : public TPersistent {
    KVT_CLASS(TDBGridTitleParamsEh, TPersistent)
    template <class> friend struct TPublisher;

public:
    explicit TDBGridTitleParamsEh(TCustomDBGridEh* AGrid);
    ~TDBGridTitleParamsEh() override;
    // Copies every setting, the stored flags with them.
    void Assign(TPersistent* Source) override;

    TCustomDBGridEh* Grid() const { return FGrid; }
    int VTitleMargin() const { return FVTitleMargin; }
    void SetVTitleMargin(int Value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    TColor Color() const;
    void SetColor(TColor Value);
    bool ColorStored() const { return FColor.Stored; }
    void SetColorStored(bool Value);
    TColor SecondColor() const;
    void SetSecondColor(TColor Value);
    bool SecondColorStored() const { return FSecondColor.Stored; }
    void SetSecondColorStored(bool Value);
    int RowLines() const { return FRowLines; }
    void SetRowLines(int Value);
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value);
    TFont* Font() const { return FFont.get(); }
    // Assigns into the owned font rather than keeping Value, so the caller keeps ownership of
    // Value and Font() stays the same object.
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    bool MultiTitle() const { return FMultiTitle; }
    void SetMultiTitle(bool Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);
    TSortMarkerStyleEh SortMarkerStyle() const;
    void SetSortMarkerStyle(TSortMarkerStyleEh Value);
    bool SortMarkerStyleStored() const { return FSortMarkerStyle.Stored; }
    void SetSortMarkerStyleStored(bool Value);
    // Not const because it goes through the virtual GetHorzLineColor, which a subclass may
    // override; the same holds for VertLineColor.
    TColor HorzLineColor() { return GetHorzLineColor(); }
    void SetHorzLineColor(TColor Value);
    TColor VertLineColor() { return GetVertLineColor(); }
    void SetVertLineColor(TColor Value);
    // Returns the field as set, possibly cfstDefaultEh; GetActualFillStyle gives the actual style.
    TGridCellFillStyleEh FillStyle() const { return FFillStyle; }
    void SetFillStyle(TGridCellFillStyleEh Value);
    bool BorderInFillStyle() const { return FBorderInFillStyle; }
    void SetBorderInFillStyle(bool Value);
    bool HorzLines() const;
    void SetHorzLines(bool Value);
    bool HorzLinesStored() const { return FHorzLines.Stored; }
    void SetHorzLinesStored(bool Value);
    bool VertLines() const;
    void SetVertLines(bool Value);
    bool VertLinesStored() const { return FVertLines.Stored; }
    void SetVertLinesStored(bool Value);

    virtual TColor GetVertLineColor();
    virtual TColor GetHorzLineColor();
    virtual TColor DefaultHorzLineColor();
    virtual TColor DefaultVertLineColor();
    virtual TGridCellFillStyleEh GetActualFillStyle();
    virtual TColor DefaultSecondColor() const;

    // Copies the grid's font while ParentFont is set, without counting as a change of the font.
    void RefreshParentFont();
    // The grid forgets a menu that is being freed.
    void Notification(TComponent* AComponent, TOperation Operation);

private:
    void TitleFontChanged(TObject* Sender);
    void ImagesChanged(TObject* Sender);
    void Repaint();
    void LayoutUpdate();
    void LinesChanged();
    void TopPanelsOrLayoutUpdate();

    TCustomDBGridEh* FGrid;
    // A plain field rather than a stored value, starting at 10.
    int FVTitleMargin = 10;
    TCustomImageList* FImages = nullptr;
    std::unique_ptr<TChangeLink> FImageChangeLink;
    TStoredValueEh<TColor> FColor;
    TStoredValueEh<TColor> FSecondColor;
    int FRowLines = 0;
    // Owned by this object; because FParentFont starts true, the font follows the grid's font
    // until ParentFont is turned off.
    std::unique_ptr<TFont> FFont;
    int FRowHeight = 0;
    bool FMultiTitle = false;
    bool FParentFont = true;
    TPopupMenu* FPopupMenu = nullptr;
    TStoredValueEh<TSortMarkerStyleEh> FSortMarkerStyle;
    TColor FHorzLineColor = clDefault;
    TColor FVertLineColor = clDefault;
    TGridCellFillStyleEh FFillStyle = cfstDefaultEh;
    bool FBorderInFillStyle = false;
    TStoredValueEh<bool> FHorzLines;
    TStoredValueEh<bool> FVertLines;
    // Set while RefreshParentFont copies the grid's font, so that TitleFontChanged can tell this
    // copy from a user's change of the font.
    bool FRefreshingFont = false;
};

// Indicator column settings, following the same stored-value and clDefault rules as the title
// settings but with no font, images or menu.
class TDBGridIndicatorParamsEh : public TPersistent {
    KVT_CLASS(TDBGridIndicatorParamsEh, TPersistent)
    template <class> friend struct TPublisher;

public:
    explicit TDBGridIndicatorParamsEh(TCustomDBGridEh* AGrid) : FGrid(AGrid) {}
    void Assign(TPersistent* Source) override;

    TCustomDBGridEh* Grid() const { return FGrid; }
    TColor Color() const;
    void SetColor(TColor Value);
    bool ColorStored() const { return FColor.Stored; }
    void SetColorStored(bool Value);
    TColor HorzLineColor() { return GetHorzLineColor(); }
    void SetHorzLineColor(TColor Value);
    TColor VertLineColor() { return GetVertLineColor(); }
    void SetVertLineColor(TColor Value);
    TGridCellFillStyleEh FillStyle() const { return FFillStyle; }
    void SetFillStyle(TGridCellFillStyleEh Value);
    bool HorzLines() const;
    void SetHorzLines(bool Value);
    bool HorzLinesStored() const { return FHorzLines.Stored; }
    void SetHorzLinesStored(bool Value);
    bool VertLines() const;
    void SetVertLines(bool Value);
    bool VertLinesStored() const { return FVertLines.Stored; }
    void SetVertLinesStored(bool Value);
    // Every RecNoShowStep-th record number is shown in the indicator; the rows between get dots.
    int RecNoShowStep() const { return FRecNoShowStep; }
    void SetRecNoShowStep(int Value);

    virtual TColor GetVertLineColor();
    virtual TColor GetHorzLineColor();
    virtual TColor DefaultHorzLineColor();
    virtual TColor DefaultVertLineColor();
    virtual TGridCellFillStyleEh GetActualFillStyle();

private:
    void Repaint();

    TCustomDBGridEh* FGrid;
    TStoredValueEh<TColor> FColor;
    TColor FHorzLineColor = clDefault;
    TColor FVertLineColor = clDefault;
    TGridCellFillStyleEh FFillStyle = cfstDefaultEh;
    TStoredValueEh<bool> FHorzLines;
    TStoredValueEh<bool> FVertLines;
    // Starts at 1, so every record number is shown until a larger step is set.
    int FRecNoShowStep = 1;
};

// Footer row settings. Unlike the title, Color here is a plain field with clDefault as the not-set
// marker, and only the two line flags use TStoredValueEh.
class TDBGridFooterParamsEh : public TPersistent {
    KVT_CLASS(TDBGridFooterParamsEh, TPersistent)
    template <class> friend struct TPublisher;

public:
    explicit TDBGridFooterParamsEh(TCustomDBGridEh* AGrid);
    ~TDBGridFooterParamsEh() override;
    void Assign(TPersistent* Source) override;

    TCustomDBGridEh* Grid() const { return FGrid; }
    // Left at clDefault the footers take the grid's Color (see GetColor); only a colour that
    // was set is stored.
    TColor Color() const { return GetColor(); }
    void SetColor(TColor Value);
    TGridCellFillStyleEh FillStyle() const { return FFillStyle; }
    void SetFillStyle(TGridCellFillStyleEh Value);
    TFont* Font() const { return FFont.get(); }
    // Copies into the owned font, as in the title settings, so the caller keeps ownership of
    // Value.
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    TColor HorzLineColor() { return GetHorzLineColor(); }
    void SetHorzLineColor(TColor Value);
    TColor VertLineColor() { return GetVertLineColor(); }
    void SetVertLineColor(TColor Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value);
    int RowLines() const { return FRowLines; }
    void SetRowLines(int Value);
    bool HorzLines() const;
    void SetHorzLines(bool Value);
    bool HorzLinesStored() const { return FHorzLines.Stored; }
    void SetHorzLinesStored(bool Value);
    bool VertLines() const;
    void SetVertLines(bool Value);
    bool VertLinesStored() const { return FVertLines.Stored; }
    void SetVertLinesStored(bool Value);
    // Heights of the footer rows as the grid computed them.
    std::vector<int>& CalculatedRowHeights() { return FCalculatedRowHeights; }

    virtual TColor GetVertLineColor();
    virtual TColor GetHorzLineColor();
    virtual TColor DefaultHorzLineColor();
    virtual TColor DefaultVertLineColor();
    virtual TColor GetColor() const;
    virtual TGridCellFillStyleEh GetActualFillStyle();

    void RefreshParentFont();

private:
    void FooterFontChanged(TObject* Sender);
    void Repaint();

    // clDefault here means no colour was set, and GetColor then gives the grid's colour.
    TColor FColor = clDefault;
    TGridCellFillStyleEh FFillStyle = cfstDefaultEh;
    // Owned font; like the title's, it follows the grid's font while FParentFont is true.
    std::unique_ptr<TFont> FFont;
    TCustomDBGridEh* FGrid;
    TColor FHorzLineColor = clDefault;
    bool FParentFont = true;
    int FRowHeight = 0;
    int FRowLines = 0;
    TColor FVertLineColor = clDefault;
    TStoredValueEh<bool> FHorzLines;
    TStoredValueEh<bool> FVertLines;
    std::vector<int> FCalculatedRowHeights;
    // Same guard as in the title settings: marks the copy made by RefreshParentFont so
    // FooterFontChanged does not count it as a change of the font.
    bool FRefreshingFont = false;
};

// Grid lines of the data area. The overrides supply the data-line defaults, the colour scheme and
// the empty-space style for the DB grid in place of the axis grid's own.
class TDBGridLineParamsEh : public TDBAxisGridLineParamsEh {
    KVT_CLASS(TDBGridLineParamsEh, TDBAxisGridLineParamsEh)
public:
    explicit TDBGridLineParamsEh(TCustomDBGridEh* AGrid);

    bool DefaultDataHorzLines() override;
    bool DefaultDataVertLines() override;
    TDBGridLinesColorSchemeEh GetActualColorScheme() override;
    TColor GetVertAreaContraVertColor() override;
    void WriteVertEmptySpaceStyle(TDrawEmptySpaceStyle Value) override;
    // Whether DarkColor was assigned (painters keep the theme's own line colour otherwise).
    bool DarkColorAssigned() const { return FDarkColor != clDefault; }

private:
    template <class> friend struct TPublisher;
    TCustomDBGridEh* DBGrid() const;
};

// Tree view settings with plain fields; GlyphStyle may hold tvgsDefaultEh, which
// GetActualGlyphStyle turns into the style to draw.
class TGridTreeViewParamsEh : public TPersistent {
    KVT_CLASS(TGridTreeViewParamsEh, TPersistent)
public:
    explicit TGridTreeViewParamsEh(TCustomDBGridEh* AGrid) : FGrid(AGrid) {}
    void Assign(TPersistent* Source) override;
    TCustomDBGridEh* Grid() const { return FGrid; }
    TTreeViewGlyphStyleEh GlyphStyle() const { return FGlyphStyle; }
    void SetGlyphStyle(TTreeViewGlyphStyleEh Value);
    bool ShowTreeLines() const { return FShowTreeLines; }
    void SetShowTreeLines(bool Value);
    // Non-const, unlike GlyphStyle, and gives the actual style rather than the raw field.
    TTreeViewGlyphStyleEh GetActualGlyphStyle();

private:
    TCustomDBGridEh* FGrid;
    TTreeViewGlyphStyleEh FGlyphStyle = tvgsDefaultEh;
    // Tree lines are shown unless turned off.
    bool FShowTreeLines = true;
};

// Background picture settings for the DB grid; it reuses the base constructors and adds three
// flags for areas the picture can leave out.
class TDBGridBackgroundDataEh : public TGridBackgroundDataEh {
    KVT_CLASS(TDBGridBackgroundDataEh, TGridBackgroundDataEh)
public:
    using TGridBackgroundDataEh::TGridBackgroundDataEh;
    void Assign(TPersistent* Source) override;
    bool ExcludeIndicator() const { return FExcludeIndicator; }
    void SetExcludeIndicator(bool Value);
    bool ExcludeTitle() const { return FExcludeTitle; }
    void SetExcludeTitle(bool Value);
    bool ExcludeFooter() const { return FExcludeFooter; }
    void SetExcludeFooter(bool Value);
    // Overrides the base bounding rectangle of the picture; the Exclude flags, all false at first,
    // name the areas this can leave out.
    void BoundRect(const TGridDrawInfoEh& DrawInfo, TRect& Rect) override;

private:
    bool FExcludeIndicator = false;
    bool FExcludeTitle = false;
    bool FExcludeFooter = false;
};

// A text to mark in the cells of some columns (in its colour), registered with a grid.
class TGridHighlightTextParamsEh : public TPersistent {
    KVT_CLASS(TGridHighlightTextParamsEh, TPersistent)
public:
    TGridHighlightTextParamsEh();
    ~TGridHighlightTextParamsEh() override;
    const String& Text() const { return FText; }
    // These setters only store the value and request no repaint, unlike the setters of the other
    // parameter objects.
    void SetText(const String& Value) { FText = Value; }
    bool CaseInsensitivity() const { return FCaseInsensitivity; }
    void SetCaseInsensitivity(bool Value) { FCaseInsensitivity = Value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    TColumnsEhList* ColumnsList() const { return FColumnsList.get(); }
    // Copies the given list's columns.
    void SetColumnsList(TColumnsEhList* Value);

private:
    String FText;
    bool FCaseInsensitivity = false;
    // Yellow until another colour is set.
    TColor FColor = clYellow;
    // Owned list. SetColumnsList copies into it, so this object never keeps a pointer to the
    // caller's list.
    std::unique_ptr<TColumnsEhList> FColumnsList;
};
