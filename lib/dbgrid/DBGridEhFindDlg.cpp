// The find dialog: its layout, the look-in list of the grid's visible columns and the mapping
// of its choices to the grid's text search.

#include "lib/dbgrid/DBGridEhFindDlg.h"

#include "lib/dbgrid/DBGridEhDialogLayout.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/tools/DBCtrlsEh.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <algorithm>

namespace {

// The one dialog every grid shares: ExecuteFindDialog makes it on first use, and the destructor
// clears it so DBGridEhFindDlg never hands out a freed form.
TDBGridEhFindDlg* TheFindDialog = nullptr;

using DialogLayoutEh::MakeLabel;
using DialogLayoutEh::Place;

// Places a combo box and fills its items. The key list is copied from the items, so each item's
// key equals its text. ItemIndex is applied only when there are items; the empty boxes (cbText,
// cbFindIn) are filled later.
TDBComboBoxEh* MakeCombo(TWinControl* Parent, const char* Name, int L, int T_, int W,
                         std::initializer_list<const char*> Items, int ItemIndex) {
    auto* box = Place(Create<TDBComboBoxEh>(Parent), Parent, Name, L, T_, W, 21);
    for (const char* i : Items)
        box->Items()->Add(QString::fromUtf8(i));
    if (Items.size()) {
        box->KeyItems()->Assign(box->Items());
        box->SetItemIndex(ItemIndex);
    }
    return box;
}

// The last item of the look-in list. Choosing it searches every listed column, and so does having
// no choice at all.
const char* const SAllColumns = "<All>";

} // namespace

TDBGridEhFindDlg::TDBGridEhFindDlg(TComponent* AOwner) : TCustomForm(AOwner, 0) {
    SetName(QStringLiteral("DBGridEhFindDlg"));
    SetCaption(QString::fromUtf8("Поиск"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetColor(clBtnFace);
    SetClientWidth(467);
    SetClientHeight(141);
    SetKeyPreview(true);
    // Designed in Tahoma 8; the face then becomes the platform's default one.
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetHeight(-11);
    Font()->SetName(QString::fromLatin1(DefFontName));

    Label1 = MakeLabel(this, "Label1", "&Образец:", 9, 11);
    cbText = MakeCombo(this, "cbText", 81, 8, 292, {}, -1);
    cbText->DropDownBox()->Rows = 17;
    cbText->DropDownBox()->Sizable = true;
    Label2 = MakeLabel(this, "Label2", "&Поиск в:", 9, 32);
    cbFindIn = MakeCombo(this, "cbFindIn", 81, 29, 178, {}, -1);
    cbFindIn->DropDownBox()->Rows = 17;
    cbFindIn->DropDownBox()->Sizable = true;
    cbMatchType = MakeLabel(this, "cbMatchType", "&Совпадение:", 9, 53);
    cbMatchinType = MakeCombo(this, "cbMatchinType", 81, 51, 134,
                              {"С любой части поля", "Поля целиком", "С начала поля"}, 0);
    Label3 = MakeLabel(this, "Label3", "Прос&мотр:", 9, 76);
    cbFindDirection = MakeCombo(this, "cbFindDirection", 81, 73, 134, {"Вверх", "Вниз", "Все"}, 2);
    cbCharCase = Place(Create<TDBCheckBoxEh>(this), this, "cbCharCase", 81, 97, 134, 17);
    cbCharCase->SetCaption(QString::fromUtf8("С учетом ре&гистра"));
    cbUseFormat = Place(Create<TDBCheckBoxEh>(this), this, "cbUseFormat", 240, 97, 133, 17);
    cbUseFormat->SetCaption(QString::fromUtf8("С у&четом формата"));
    cbUseFormat->SetCheckedState(true);
    Label4 = MakeLabel(this, "Label4", "Искать в дереве:", 8, 119);
    dbcTreeFindRange =
        MakeCombo(this, "dbcTreeFindRange", 112, 115, 140,
                  {"Во всех ветвях", "В раскрытых ветвях", "В текущем уровне", "В текущей ветке"}, 0);
    bFind = Place(new TButton(this), this, "bFind", 380, 8, 80, 25);
    bFind->SetCaption(QString::fromUtf8("На&йти далее"));
    bCancel = Place(new TButton(this), this, "bCancel", 380, 35, 80, 25);
    bCancel->SetCaption(QString::fromUtf8("Закрыть"));
    bCancel->SetCancel(true);
    bCancel->SetModalResult(mrCancel);

    // Tab order follows this list: the pattern box is 0 and the tree-range box is 8, after both
    // buttons.
    int order = 0;
    for (TWinControl* c :
         std::initializer_list<TWinControl*>{cbText, cbFindIn, cbMatchinType, cbFindDirection, cbCharCase,
                                             cbUseFormat, bFind, bCancel, dbcTreeFindRange})
        c->SetTabOrder(order++);

    bFind->OnClick = TNotifyEvent(this, &TDBGridEhFindDlg::bFindClick);
    bCancel->OnClick = TNotifyEvent(this, &TDBGridEhFindDlg::bCancelClick);
    // Picking another look-in item rebuilds the searched columns at once. A change to the pattern,
    // the direction or the tree range only makes the next press a first try again.
    cbFindIn->OnChange = TNotifyEvent(this, &TDBGridEhFindDlg::cbFindInChange);
    cbText->OnChange = TNotifyEvent(this, &TDBGridEhFindDlg::cbTextChange);
    cbFindDirection->OnChange = TNotifyEvent(this, &TDBGridEhFindDlg::cbTextChange);
    dbcTreeFindRange->OnChange = TNotifyEvent(this, &TDBGridEhFindDlg::cbTextChange);
    OnKeyDown = TKeyEvent(this, &TDBGridEhFindDlg::FormKeyDown);
    // The full height, with the tree row. Execute restores it for a tree and otherwise cuts the
    // client height at the tree box's top.
    FSourceHeight = Height();
}

TDBGridEhFindDlg::~TDBGridEhFindDlg() {
    if (TheFindDialog == this) TheFindDialog = nullptr;
}

void TDBGridEhFindDlg::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomForm::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FGrid) {
        // The look-in list's columns are the grid's: none is read again before the next Execute.
        FGrid = nullptr;
        if (FFindColumnsList) FFindColumnsList->Clear();
    }
}

void TDBGridEhFindDlg::Execute(TCustomDBGridEh* AGrid, const String& Text, bool Modal) {
    TDataSet* ds = AGrid && AGrid->DataSource() ? AGrid->DataSource()->DataSet() : nullptr;
    // The tree row shows only when the grid's data set is active and its memory table is viewed as
    // a tree list.
    IMemTableEh* mt = ds && ds->Active() ? AGrid->IntMemTable() : nullptr;
    const bool tree = mt && mt->GetViewAsTreeList();
    if (tree) {
        SetHeight(FSourceHeight);
    } else {
        SetClientHeight(dbcTreeFindRange->Top());
    }
    Label4->SetVisible(tree);
    dbcTreeFindRange->SetVisible(tree);

    cbText->SetText(Text);
    // Free notification moves to the new grid, so Notification can drop FGrid and the searched
    // columns when that grid goes.
    if (FGrid != AGrid) {
        if (FGrid) FGrid->RemoveFreeNotification(this);
        FGrid = AGrid;
        if (FGrid) FGrid->FreeNotification(this);
    }
    FillColumnsList();
    TColumnEh* sel = AGrid ? AGrid->SelectedColumn() : nullptr;
    // The selected column itself: another column may carry the same title.
    cbFindIn->SetItemIndex(sel ? cbFindIn->Items()->IndexOfObject(sel) : -1);
    IsFirstTry = true;
    // A visible dialog is closed first, so it can be shown again in the mode asked for.
    if (Visible()) Close();
    // With no selected column the index is -1 here, which FillFindColumnsList turns into the last
    // item.
    FillFindColumnsList();
    if (Modal) {
        SetFormStyle(fsNormal);
        ShowModal();
    } else {
        SetFormStyle(fsStayOnTop);
        Show();
        if (cbText->CanFocus()) SetActiveControl(cbText);
        if (CanFocus()) SetFocus();
    }
}

void TDBGridEhFindDlg::DoShow() {
    TCustomForm::DoShow();
    if (cbText->CanFocus()) SetActiveControl(cbText);
}

void TDBGridEhFindDlg::FillColumnsList() {
    // OnChange is detached while the items are rebuilt, so clearing them does not run
    // cbFindInChange. The guard's destructor restores it on every exit, an exception included.
    const TNotifyEvent saved = cbFindIn->OnChange;
    cbFindIn->OnChange = nullptr;
    struct Restore {
        TDBComboBoxEh* box;
        TNotifyEvent ev;
        ~Restore() { box->OnChange = ev; }
    } restore{cbFindIn, saved};
    TStrings* items = cbFindIn->Items();
    items->Clear();
    FListedSerials.clear();
    FListedFields.clear();
    if (FGrid)
        for (int i = 0; i < FGrid->VisibleColumnCount(); ++i) {
            TColumnEh* c = FGrid->VisibleColumn(i);
            items->AddObject(c->Title()->Caption(), c);
            // Serials and field names run item by item for the columns only. The last item has no
            // entry, so a list in step has one item more than it has serials.
            FListedSerials.push_back(c->Serial());
            FListedFields.push_back(c->FieldName());
        }
    items->Add(QString::fromLatin1(SAllColumns));
    // Each item's key is its place in the list: two columns may share a title, and the box
    // finds its item by the key.
    TStrings* keys = cbFindIn->KeyItems();
    keys->Clear();
    // For example, two columns both titled "Sum" give the keys "0", "1" and "2" (the last one for
    // the last item). Each key stays unique although two texts repeat.
    for (int i = 0; i < items->Count(); ++i)
        keys->Add(QString::number(i));
}

void TDBGridEhFindDlg::FillFindColumnsList() {
    if (!FFindColumnsList) FFindColumnsList = std::make_unique<TColumnsEhList>();
    FFindColumnsList->Clear();
    TStrings* items = cbFindIn->Items();
    // No choice selects the last item. Example: three columns plus the last item (index 3) add the
    // objects of items 0, 1 and 2.
    if (cbFindIn->ItemIndex() < 0) cbFindIn->SetItemIndex(items->Count() - 1);
    const int i = cbFindIn->ItemIndex();
    if (i == items->Count() - 1) {
        for (int k = 0; k < items->Count() - 1; ++k)
            FFindColumnsList->Add(items->Objects(k));
    } else if (i >= 0) {
        FFindColumnsList->Add(items->Objects(i));
    }
    // Resets IsFirstTry, so a new set of columns starts a fresh search.
    cbTextChange(cbFindIn);
}

void TDBGridEhFindDlg::cbTextChange(TObject*) {
    IsFirstTry = true;
}

void TDBGridEhFindDlg::cbFindInChange(TObject*) {
    FillFindColumnsList();
}

void TDBGridEhFindDlg::bCancelClick(TObject*) {
    Close();
}

void TDBGridEhFindDlg::bFindClick(TObject*) {
    // GetKeyState is negative while Ctrl is down; that reverses the direction.
    FindNextMatch(GetKeyState(VK_CONTROL) < 0);
}

void TDBGridEhFindDlg::RefreshColumnsList() {
    if (!FGrid) return;
    TStrings* items = cbFindIn->Items();
    TDBGridColumnsEh* cols = FGrid->Columns();
    // Found among the grid's columns by address first (a freed column is never touched), then
    // told from a new column at the same address by its serial.
    auto columnOf = [&](TObject* Object) -> TColumnEh* {
        for (int i = 0; i < cols->Count(); ++i)
            if (cols->Columns(i) == Object) return cols->Columns(i);
        return nullptr;
    };
    // The list is current only if three things hold: it has one item per serial plus the last
    // item, every listed column is still among the grid's columns with its listed serial, and the
    // item count matches the visible columns. Only the count is compared with the visible columns,
    // not their order.
    bool current = int(FListedSerials.size()) + 1 == items->Count();
    for (int k = 0; k + 1 < items->Count() && current; ++k) {
        TColumnEh* c = columnOf(items->Objects(k));
        current = c && c->Serial() == FListedSerials[size_t(k)];
    }
    if (current) {
        // Columns shown or hidden meanwhile change the list too.
        current = items->Count() == FGrid->VisibleColumnCount() + 1;
    }
    if (current) return;
    const int look = cbFindIn->ItemIndex();
    // An index past the serials is treated as the last item too.
    const bool all = look < 0 || look == items->Count() - 1 || size_t(look) >= FListedSerials.size();
    // The chosen column by what it is, never by its title (two columns may share one).
    TColumnEh* chosen = nullptr;
    String chosenField;
    if (!all) {
        if (TColumnEh* c = columnOf(items->Objects(look)); c && c->Serial() == FListedSerials[size_t(look)])
            chosen = c;
        chosenField = FListedFields[size_t(look)];
    }
    // Kept because FillFindColumnsList below resets IsFirstTry through cbTextChange.
    const bool firstTry = IsFirstTry;
    FillColumnsList();
    // The column is found again by identity first, then as the first listed column whose field
    // matches ignoring case. Example: a column over "Price" that was remade when the data set
    // reopened is chosen again through its field.
    int again = chosen ? items->IndexOfObject(chosen) : -1;
    for (int k = 0; again < 0 && !chosenField.isEmpty() && k < int(FListedFields.size()); ++k)
        if (SameText(FListedFields[size_t(k)], chosenField)) again = k;
    // -1 when neither is found; FillFindColumnsList then picks the last item, and the next press
    // counts as a first try.
    cbFindIn->SetItemIndex(again);
    FillFindColumnsList();
    // The same choice as before is no new search.
    if (all || again >= 0) IsFirstTry = firstTry;
}

bool TDBGridEhFindDlg::FindNextMatch(bool Reverse) {
    const String pattern = cbText->Text();
    // The pattern joins the history even when no search can run.
    if (cbText->Items()->IndexOf(pattern) < 0) cbText->Items()->Add(pattern);
    if (!FGrid || !FGrid->DataSource() || !FGrid->DataSource()->DataSet() ||
        !FGrid->DataSource()->DataSet()->Active())
        return false;
    RefreshColumnsList();
    TLocateTextDirectionEh dir = ltdAllEh;
    switch (cbFindDirection->ItemIndex()) {
    case 0:
        dir = ltdUpEh;
        break;
    case 1:
        dir = ltdDownEh;
        break;
    default:
        break;
    }
    // Reverse swaps up and down. Any other direction, "all" included, becomes up.
    if (Reverse) dir = dir == ltdUpEh ? ltdDownEh : ltdUpEh;
    // The first press searches everything; later presses go on downwards.
    if (!IsFirstTry && dir == ltdAllEh) dir = ltdDownEh;
    TLocateTextMatchingEh matching = ltmAnyPartEh;
    if (cbMatchinType->ItemIndex() == 1) matching = ltmWholeEh;
    if (cbMatchinType->ItemIndex() == 2) matching = ltmFromBegingEh;
    const int look = cbFindIn->ItemIndex();
    // Only the chosen column's field is passed. With all columns the field name stays empty and
    // ltoAllFieldsEh is set instead.
    const bool all = look < 0 || look == cbFindIn->Items()->Count() - 1;
    String fieldName;
    if (!all) {
        auto* c = static_cast<TColumnEh*>(cbFindIn->Items()->Objects(look));
        if (c) fieldName = c->FieldName();
    }
    const TLocateTextTreeFindRangeEh range =
        TLocateTextTreeFindRangeEh(std::max(0, dbcTreeFindRange->ItemIndex()));
    TLocateTextOptionsEh opts;
    if (!cbCharCase->Checked()) opts.Include(ltoCaseInsensitiveEh);
    if (cbUseFormat->Checked()) opts.Include(ltoMatchFormatEh);
    if (all) opts.Include(ltoAllFieldsEh);
    const bool found = FGrid->LocateText(FGrid, fieldName, pattern, opts, dir, matching, range);
    // Only a match makes later presses go on downwards; a miss leaves the next press a first try.
    if (found) IsFirstTry = false;
    return found;
}

// Enter runs "find next" and Escape closes a dialog shown without ShowModal.
void TDBGridEhFindDlg::FormKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key != VK_RETURN && Key != VK_ESCAPE) return;
    // An active control that wants the key (an open drop-down list) keeps it.
    if (TWinControl* ac = ActiveControl()) {
        if (ac->Perform(CM_WANTSPECIALKEY, Key, 0) != 0) return;
        if (auto* combo = dynamic_cast<TCustomDBComboBoxEh*>(ac); combo && combo->ListVisible()) return;
    }
    if (Key == VK_ESCAPE) {
        // A modal dialog returns before Key is cleared, leaving Escape to the Cancel button and
        // its modal result.
        if (FormState().Contains(fsModal)) return;
        Close();
    } else {
        FindNextMatch(false);
    }
    cbText->SetModified(false);
    // Cleared so the key handled here goes no further to the active control.
    Key = 0;
}

TDBGridEhFindDlg* DBGridEhFindDlg() {
    return TheFindDialog;
}

void ExecuteFindDialog(TCustomDBGridEh* AGrid, const String& Text, bool Modal) {
    // Owned by the application, so it is freed along with it and clears TheFindDialog in its
    // destructor.
    if (!TheFindDialog) TheFindDialog = new TDBGridEhFindDlg(Application);
    TheFindDialog->Execute(AGrid, Text, Modal);
}

KVT_REGISTER_CLASS(TDBGridEhFindDlg)
