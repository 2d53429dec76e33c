/*
 * Runs a modal dialog that edits a column's simple filter as up to two conditions joined by AND or
 * OR. Each condition is an operator combo box, whose items carry a row number into the Rows table,
 * and a value combo box laid over a hidden edit. Init must follow setting ColumnFilter and
 * FieldValueList: it refills the operator lists, places and empties the value boxes, then loads
 * the filter's current expression. Pressing OK turns both conditions back into filter text in
 * FormCloseQuery and hands it to the filter, which can refuse it and keep the dialog open.
 */
#include "lib/dbgrid/DBGridEhSimpleFilterDlg.h"

#include "lib/dbgrid/DBGridEhDialogLayout.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QStringList>

namespace {

// The operator rows: the text shown, the filter text written before the value, and whether
// the row takes a value at all.
struct OperatorRow {
    const char* Text;
    const char* Sign;
};
// The row index is what the operator boxes store and what the rest of the file tests. Row 0 is the
// blank operator, 1 to 6 are plain comparisons, 7 to 14 are wildcard patterns in not-negated and
// negated pairs, 15 and 16 take a list, and 17 and 18 compare with Null.
const OperatorRow Rows[] = {
    {"", ""},
    {"равно", "="},
    {"не равно", "<>"},
    {"больше", ">"},
    {"больше или равно", ">="},
    {"меньше", "<"},
    {"меньше или равно", "<="},
    {"начинается с", "~"},
    {"не начинается с", "!~"},
    {"заканчивается на", "~"},
    {"не заканчивается на", "!~"},
    {"содержит", "~"},
    {"не содержит", "!~"},
    {"подобно", "~"},
    {"не подобно", "!~"},
    {"в списке", "in"},
    {"не в списке", "!in"},
    {"пустые", "=Null"},
    {"не пустые", "<>Null"},
};
constexpr int RowCount = int(sizeof(Rows) / sizeof(Rows[0]));

// Row numbers ride in the items' objects.
// A quote inside a quoted value is doubled, so the parser reads the value back as typed.
String QuotedFilterValue(const String& S) {
    // For example, O'Neil becomes 'O''Neil'.
    String doubled = S;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

String UnquotedFilterValue(const String& S) {
    // The caller passes text already known to be quoted. Only the first and last characters are
    // cut, and doubled quotes are undoubled, so 'O''Neil' gives O'Neil.
    String inner = S.mid(1, S.size() - 2);
    inner.replace(QStringLiteral("''"), QStringLiteral("'"));
    return inner;
}

// The items of a typed list: split at the commas that stand outside quotes.
QStringList SplitOutsideQuotes(const String& S) {
    // Quote characters stay in the items. A doubled quote toggles inQuotes twice, so it does not
    // end the quoted part. For example, 'a,b',c splits into 'a,b' and c, and an empty text yields
    // one empty item.
    QStringList items;
    String item;
    bool inQuotes = false;
    for (QChar c : S) {
        if (c == QLatin1Char('\'')) inQuotes = !inQuotes;
        if (c == QLatin1Char(',') && !inQuotes) {
            items << item;
            item.clear();
        } else {
            item += c;
        }
    }
    items << item;
    return items;
}

TObject* RowObject(int N) {
    // The number is stored in the pointer's bits and is never dereferenced. RowNumber reverses the
    // cast.
    return reinterpret_cast<TObject*>(static_cast<intptr_t>(N));
}
int RowNumber(TObject* O) {
    return int(reinterpret_cast<intptr_t>(O));
}

void SelectRow(TComboBox* Box, int N) {
    // The item is found by its row number, not by its position, because InitSignComboBox can skip
    // rows 7 to 14.
    Box->SetItemIndex(Box->Items()->IndexOfObject(RowObject(N)));
}

using DialogLayoutEh::MakeLabel;
using DialogLayoutEh::Place;

} // namespace

TDBGridEhSimpleFilterDialog::TDBGridEhSimpleFilterDialog(TComponent* AOwner) : TCustomForm(AOwner, 0) {
    SetName(QStringLiteral("DBGridEhSimpleFilterDialog"));
    SetCaption(QString::fromUtf8("Пользовательский фильтр"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetColor(clBtnFace);
    SetClientWidth(410);
    SetClientHeight(218);
    // The icon font of the screen is used when a Screen exists; otherwise the form keeps its own
    // font name.
    Font()->SetName(Screen ? Screen->IconFont()->Name() : Font()->Name());

    Label1 = MakeLabel(this, "Label1", "Показывать только те записи, значения которых:", 6, 7);
    Bevel1 = Place(new TBevel(this), this, "Bevel1", 4, 27, 399, 8);
    Bevel1->SetShape(bsTopLine);
    ComboBox1 = Place(new TComboBox(this), this, "ComboBox1", 8, 39, 191, 21);
    ComboBox1->SetStyle(csDropDownList);
    ComboBox1->SetTabOrder(0);
    // Edit1 and Edit2 stay hidden; they only give InitValuesComboBox the bounds and tab places for
    // the value boxes.
    Edit1 = Place(new TEdit(this), this, "Edit1", 207, 39, 191, 21);
    Edit1->SetVisible(false);
    rbAnd = Place(new TRadioButton(this), this, "rbAnd", 38, 69, 60, 17);
    rbAnd->SetCaption(QString::fromUtf8("&И"));
    rbAnd->SetChecked(true);
    rbOr = Place(new TRadioButton(this), this, "rbOr", 105, 69, 60, 17);
    rbOr->SetCaption(QString::fromUtf8("И&ли"));
    ComboBox2 = Place(new TComboBox(this), this, "ComboBox2", 8, 92, 191, 21);
    ComboBox2->SetStyle(csDropDownList);
    Edit2 = Place(new TEdit(this), this, "Edit2", 207, 92, 191, 21);
    Edit2->SetVisible(false);
    Label2 = MakeLabel(this, "Label2", "Знак '_' обозначает один любой знак", 6, 131);
    Label3 = MakeLabel(this, "Label3", "Знак '%' обозначает последовательность любых знаков", 6, 151);
    bOk = Place(new TButton(this), this, "bOk", 237, 188, 78, 22);
    bOk->SetCaption(QStringLiteral("OK"));
    bOk->SetDefault(true);
    bOk->SetModalResult(mrOk);
    bCancel = Place(new TButton(this), this, "bCancel", 323, 188, 78, 22);
    bCancel->SetCaption(QString::fromUtf8("Отмена"));
    bCancel->SetCancel(true);
    bCancel->SetModalResult(mrCancel);
    for (TDBComboBoxEh** box : {&DBComboBoxEh1, &DBComboBoxEh2}) {
        *box = new TDBComboBoxEh(this);
        (*box)->SetParent(this);
        (*box)->SetVisible(false);
        (*box)->DropDownBox()->Rows = 17;
        (*box)->DropDownBox()->Sizable = true;
    }
    DBComboBoxEh1->SetName(QStringLiteral("DBComboBoxEh1"));
    DBComboBoxEh2->SetName(QStringLiteral("DBComboBoxEh2"));
    // Each value box stands in for its hidden edit in the tab order too: Tab goes from an
    // operator to its value.
    DBComboBoxEh1->SetTabOrder(Edit1->TabOrder());
    DBComboBoxEh2->SetTabOrder(Edit2->TabOrder());
    auto hidden = [this](TWinControl* c, const char* name) {
        c->SetName(QString::fromLatin1(name));
        c->SetParent(this);
        c->SetVisible(false);
    };
    // The date and number editors are created hidden, parented to the form and named like the
    // other controls.
    hidden(DBDateTimeEditEh1 = new TDBDateTimeEditEh(this), "DBDateTimeEditEh1");
    hidden(DBDateTimeEditEh2 = new TDBDateTimeEditEh(this), "DBDateTimeEditEh2");
    hidden(DBNumberEditEh1 = new TDBNumberEditEh(this), "DBNumberEditEh1");
    hidden(DBNumberEditEh2 = new TDBNumberEditEh(this), "DBNumberEditEh2");
    OnCloseQuery = TCloseQueryEvent(this, &TDBGridEhSimpleFilterDialog::FormCloseQuery);
}

bool TDBGridEhSimpleFilterDialog::TextOperatorsOffered() const {
    // The field is looked up only when both the filter and its column exist.
    TField* field =
        ColumnFilter && ColumnFilter->Column() ? ColumnFilter->Column()->STFilterField() : nullptr;
    // Without a field the wildcard operators are offered; otherwise they are offered only when the
    // field's operand type is botNon or botString.
    if (!field) return true;
    const TSTOperandTypeEh type = FieldTypeToSTOperandType(field->DataType());
    return type == botNon || type == botString;
}

void TDBGridEhSimpleFilterDialog::Init() {
    InitSignComboBox(ComboBox1);
    InitSignComboBox(ComboBox2);
    InitValuesComboBox(DBComboBoxEh1, Edit1);
    InitValuesComboBox(DBComboBoxEh2, Edit2);
    if (ColumnFilter) FillDialogFromColumnFilter(ColumnFilter);
}

void TDBGridEhSimpleFilterDialog::InitSignComboBox(TComboBox* Box) {
    Box->Items()->Clear();
    const bool text = TextOperatorsOffered();
    for (int n = 0; n < RowCount; ++n) {
        // Rows 7 to 14 are the wildcard patterns; they are left out for non-text fields.
        if (!text && n >= 7 && n <= 14) continue;
        Box->Items()->AddObject(QString::fromUtf8(Rows[n].Text), RowObject(n));
    }
    // The list opens without scrolling: 19 items, or 11 when the wildcard rows are left out.
    Box->SetDropDownCount(Box->Items()->Count());
}

void TDBGridEhSimpleFilterDialog::InitValuesComboBox(TDBComboBoxEh* Box, TEdit* Place) {
    Box->SetBounds(Place->Left(), Place->Top(), Place->Width(), Place->Height());
    Box->SetVisible(true);
    Box->Items()->Clear();
    if (FieldValueList)
        if (TStrings* values = FieldValueList->GetValues()) Box->Items()->Assign(values);
    // The value is blanked here; FillDialogFromColumnFilter then writes the filter's current
    // operands over it.
    Box->SetText(String());
}

void TDBGridEhSimpleFilterDialog::FillDialogFromColumnFilter(TSTColumnFilterEh* Filter) {
    TSTFilterExpressionEh e = Filter->Expression();
    if (!Filter->ListSource()) Filter->CheckRecodeKeyList(e, false);
    FillDialogFromColumnFilter1(e.Operator1, e.Operand1, DBComboBoxEh1, ComboBox1);
    if (e.Relation == foOR)
        rbOr->SetChecked(true);
    else
        rbAnd->SetChecked(true);
    FillDialogFromColumnFilter1(e.Operator2, e.Operand2, DBComboBoxEh2, ComboBox2);
}

void TDBGridEhSimpleFilterDialog::FillDialogFromColumnFilter1(TSTFilterOperatorEh Operator,
                                                              const Variant& Operand, TDBComboBoxEh* ValueBox,
                                                              TComboBox* OperatorBox) {
    // The filter formats the operand for its column; without a filter the variant's plain string
    // is used.
    String text = ColumnFilter ? ColumnFilter->GetOperandAsString(Operator, Operand) : VarToStr(Operand);
    switch (Operator) {
    case foNon:
        SelectRow(OperatorBox, 0);
        break;
    case foEqual:
        SelectRow(OperatorBox, 1);
        break;
    case foNotEqual:
        SelectRow(OperatorBox, 2);
        break;
    case foGreaterThan:
        SelectRow(OperatorBox, 3);
        break;
    case foGreaterOrEqual:
        SelectRow(OperatorBox, 4);
        break;
    case foLessThan:
        SelectRow(OperatorBox, 5);
        break;
    case foLessOrEqual:
        SelectRow(OperatorBox, 6);
        break;
    case foIn:
        SelectRow(OperatorBox, 15);
        break;
    case foNotIn:
        SelectRow(OperatorBox, 16);
        break;
    case foNull:
        SelectRow(OperatorBox, 17);
        break;
    case foNotNull:
        SelectRow(OperatorBox, 18);
        break;
    case foLike:
    case foNotLike: {
        const int n = text.length();
        auto at = [&](int i) { return i >= 0 && i < n ? text[i] : QChar(); };
        // A wildcard counts only when it is single. For %abc% both flags are set, row 11 (12 when
        // negated) is chosen and abc is shown. For %%abc, at(1) is also a wildcard, so it gets no
        // leading flag.
        const bool leading = at(0) == u'%' && at(1) != u'%';
        const bool trailing = at(n - 1) == u'%' && at(n - 2) != u'%';
        // Each wildcard pattern row has its negated form directly below it.
        const int offset = Operator == foNotLike ? 1 : 0;
        if (leading && trailing) {
            SelectRow(OperatorBox, 11 + offset);
            text = text.mid(1, n - 2);
        } else if (leading) {
            SelectRow(OperatorBox, 9 + offset);
            text = text.mid(1);
        } else if (trailing) {
            SelectRow(OperatorBox, 7 + offset);
            text.chop(1);
        } else {
            SelectRow(OperatorBox, 13 + offset);
        }
        break;
    }
    default:
        break; // the Null comparisons keep the selection
    }
    ValueBox->SetText(text);
}

String TDBGridEhSimpleFilterDialog::SetFilterFromDialog1(TComboBox* OperatorBox, TDBComboBoxEh* ValueBox) {
    // With no operator chosen, the blank row 0 is taken, so its sign is empty.
    if (OperatorBox->ItemIndex() < 0) OperatorBox->SetItemIndex(0);
    const int n = OperatorBox->ItemIndex() >= 0
                      ? RowNumber(OperatorBox->Items()->Objects(OperatorBox->ItemIndex()))
                      : 0;
    // The condition starts with its row's sign and the value is appended after it.
    String text = QString::fromLatin1(n >= 0 && n < RowCount ? Rows[n].Sign : "");
    String v = ValueBox->Text();
    const bool stringColumn = ColumnFilter && ColumnFilter->Expression().ExpressionType == botString;
    // For list rows, items that are empty, already quoted or readable as values are kept as typed;
    // only the others are quoted. The whole list is wrapped in parentheses.
    if (n == 15 || n == 16) {
        // Each item of a list is quoted on its own when it would not read back as one item.
        QStringList items;
        for (const String& item : SplitOutsideQuotes(v)) {
            const String bare = Trim(item);
            items << (bare.isEmpty() || STFilterTextIsQuotedValue(bare) ||
                              STFilterTextReadsAsValue(bare, true)
                          ? item
                          : QuotedFilterValue(bare));
        }
        v = QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
    } else if (!v.isEmpty()) {
        // A value typed in quotes is taken as it stands; the wildcards go inside the quotes.
        const bool typedQuoted = STFilterTextIsQuotedValue(v);
        if (typedQuoted) v = UnquotedFilterValue(v);
        // Rows 7, 8, 11 and 12 get a trailing wildcard, and rows 9 to 12 get a leading one. For
        // example, row 7 with 'x y' typed is unquoted to x y, becomes x y%, and is requoted, so
        // the condition reads ~'x y%'.
        if (n == 7 || n == 8 || n == 11 || n == 12) v += QLatin1Char('%');
        if (n >= 9 && n <= 12) v = QLatin1Char('%') + v;
        // In a string column, a value beginning with a space is quoted so that the space stays
        // part of the value.
        const bool quoted = typedQuoted || (stringColumn && v.startsWith(QLatin1Char(' '))) ||
                            !STFilterTextReadsAsValue(v, false, true);
        if (quoted) v = QuotedFilterValue(v);
    }
    // The Null rows already carry their whole condition in the sign, so any typed value is
    // dropped. On row 0 the value alone is returned.
    if (n != 17 && n != 18 && !v.isEmpty()) text += v;
    return text;
}

void TDBGridEhSimpleFilterDialog::SetFilterFromDialog() {
    // Both conditions are built before the relation is chosen; an empty result means that
    // condition is left out.
    const String t1 = SetFilterFromDialog1(ComboBox1, DBComboBoxEh1);
    const String t2 = SetFilterFromDialog1(ComboBox2, DBComboBoxEh2);
    String text = t1;
    // The second condition alone when the first is empty: a leading AND / OR is no condition.
    if (!t2.isEmpty())
        text = t1.isEmpty() ? t2
                            : t1 + (rbOr->Checked() ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + t2;
    if (ColumnFilter) ColumnFilter->SetExpressionStr(text);
}

void TDBGridEhSimpleFilterDialog::FormCloseQuery(TObject*, bool& CanClose) {
    if (ModalResult() != mrOk) return;
    // CanClose is set false before the call, so if SetFilterFromDialog raises, the false is left
    // in place.
    CanClose = false;
    SetFilterFromDialog(); // a rejected text raises: the dialog stays open
    CanClose = true;
}

TDBGridEhSimpleFilterDialog* SimpleFilterDialog() {
    // A single dialog, owned by Application, is created on first use and reused by later calls
    // until the application frees it.
    static TDBGridEhSimpleFilterDialog* dialog = nullptr;
    if (!dialog) {
        dialog = new TDBGridEhSimpleFilterDialog(Application);
        // Forgotten when the application frees it.
        dialog->OnDestroy = TNotifyEvent::Callable([](TObject*) { dialog = nullptr; });
    }
    return dialog;
}

bool ShowSimpleFilterDialog(TSTColumnFilterEh* ColumnFilter,
                            std::shared_ptr<IMemTableDataFieldValueListEh> FieldValueList) {
    TDBGridEhSimpleFilterDialog* dialog = SimpleFilterDialog();
    dialog->ColumnFilter = ColumnFilter;
    dialog->FieldValueList = std::move(FieldValueList);
    // Init reads ColumnFilter and FieldValueList, so it must run after both are set. A true result
    // means FormCloseQuery has already written the new expression into the filter.
    dialog->Init();
    return dialog->ShowModal() == mrOk;
}
