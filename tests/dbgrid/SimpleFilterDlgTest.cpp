// The simple filter dialog: conditions read back from a column filter, texts written from the
// dialog's rows and values, a rejected text keeping the dialog open, and how the dialog looks.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhSimpleFilterDlg.h"
#include "lib/tools/DBCtrlsEh.h"

#include "memtable/MemTableFixture.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <functional>

namespace {

// A minimal filter column for the dialog. The field is looked up by name in DataSet on every call,
// so changing FieldName before a new filter is built switches between the number and text columns.
// The key and pick lists stay empty, and the change hooks do nothing, so a confirmed dialog
// changes only the filter's expression.
struct DlgColumn : ISTFilterColumnEh {
    TDataSet* DataSet = nullptr;
    String FieldName;
    TStringList KeyList, PickList;
    // Returns null when no data set is set or the table has no field of that name.
    TField* STFilterField() override { return DataSet ? DataSet->FindField(FieldName) : nullptr; }
    String STFilterFieldName() override { return FieldName; }
    TStrings* STFilterKeyList() override { return &KeyList; }
    TStrings* STFilterPickList() override { return &PickList; }
    TDataSet* STFilterGridDataSet() override { return DataSet; }
    // Returns fdoAuto for every filter and expression, so no default operator is forced on the
    // dialog.
    TSTFilterDefaultOperatorEh STFilterDefaultOperator(TSTColumnFilterEh*,
                                                       const TSTFilterExpressionEh&) override {
        return fdoAuto;
    }
    void STFilterChanged(TSTColumnFilterEh*, const String*) override {}
    void STFilterApplyIfInstant() override {}
    void STFilterVisibleChanged() override {}
    void STFilterDropFieldValueList() override {}
};

class SimpleFilterDlgTest : public ::testing::Test {
protected:
    // Every test reuses one table, one column and one dialog; only the filter is rebuilt by each
    // Open.
    void SetUp() override {
        // Invariant format settings make numbers such as 1,5 or 5 read and write the same whatever
        // the machine's locale.
        SetFormatSettings(TFormatSettings::Invariant());
        // Id serves as the number column and Name as the text column; the row sets checked below
        // depend on that.
        T = MakeTable({"Id:i", "Name:s"});
        Col.DataSet = T.get();
        Dlg = SimpleFilterDialog();
    }
    // Opens the dialog (without showing it) on a filter of the column with the text.
    void Open(const char* field, const char* text) {
        Col.FieldName = QString::fromLatin1(field);
        // A fresh filter for each call, so no expression carries over from an earlier case; the
        // old filter is destroyed here, before the dialog is pointed at the new one.
        Filter = std::make_unique<TSTColumnFilterEh>(&Col);
        Filter->SetExpressionStr(QString::fromUtf8(text));
        Dlg->ColumnFilter = Filter.get();
        // Init reads the conditions of ColumnFilter into the combo boxes and radio buttons, so
        // ColumnFilter must be set first.
        Dlg->Init();
    }
    static String Selected(TComboBox* box) {
        return box->ItemIndex() < 0 ? u"<none>"_qs : box->Items()->Strings(box->ItemIndex());
    }
    // A row that is missing gives IndexOf -1 and so clears the choice. The ASSERT then fails with
    // the row's text and returns only from this helper.
    static void Choose(TComboBox* box, const char* row) {
        box->SetItemIndex(box->Items()->IndexOf(QString::fromUtf8(row)));
        ASSERT_GE(box->ItemIndex(), 0) << row;
    }

    CompPtr<TMemTableEh> T;
    DlgColumn Col;
    std::unique_ptr<TSTColumnFilterEh> Filter;
    // Points at the reusable dialog; its ColumnFilter points into Filter, so Filter must stay
    // alive while the dialog is used.
    TDBGridEhSimpleFilterDialog* Dlg = nullptr;
};

// Each case parses a text into the dialog's two rows, their values and the AND/OR choice. Leading
// and trailing % become the matching row, with the bare value. A % in the middle, as in "~a%b",
// stays in the value under the pattern row. "=Null" becomes the empty-values row with no value.
TEST_F(SimpleFilterDlgTest, OpensWithTheFiltersConditions) {
    struct Case {
        const char *field, *text, *row1, *value1, *row2, *value2;
        bool orChecked;
    };
    const Case cases[] = {
        {"Name", "~%abc%", "содержит", "abc", "", "", false},
        {"Name", "!~abc%", "не начинается с", "abc", "", "", false},
        {"Name", "~%abc", "заканчивается на", "abc", "", "", false},
        {"Name", "~a%b", "подобно", "a%b", "", "", false},
        {"Id", ">5", "больше", "5", "", "", false},
        {"Id", ">=1 OR =Null", "больше или равно", "1", "пустые", "", true},
        {"Id", "in(1,2)", "в списке", "1,2", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Open(c.field, c.text);
        EXPECT_EQ(Selected(Dlg->ComboBox1), QString::fromUtf8(c.row1));
        EXPECT_EQ(Dlg->DBComboBoxEh1->Text(), QString::fromUtf8(c.value1));
        EXPECT_EQ(Selected(Dlg->ComboBox2), QString::fromUtf8(c.row2));
        EXPECT_EQ(Dlg->DBComboBoxEh2->Text(), QString::fromUtf8(c.value2));
        EXPECT_EQ(Dlg->rbOr->Checked(), c.orChecked);
    }
    // A number column offers no text operators: rows 0 to 6 and 15 to 18.
    Open("Id", "");
    // 11 rows is rows 0 to 6 (seven) plus 15 to 18 (four); the text column's 19 adds the eight
    // text rows 7 to 14.
    EXPECT_EQ(Dlg->ComboBox1->Items()->Count(), 11);
    EXPECT_LT(Dlg->ComboBox1->Items()->IndexOf(QString::fromUtf8("содержит")), 0);
    Open("Name", "");
    EXPECT_EQ(Dlg->ComboBox1->Items()->Count(), 19);
}

// Each case chooses the rows and values, confirms with OK and compares the text written into the
// filter. Values are quoted when they hold a quote, comma or parenthesis, as in "O'Brien (x)"
// becoming "='O''Brien (x)'". A list value is split only at commas outside quotes.
TEST_F(SimpleFilterDlgTest, WritesTheTextOfItsRows) {
    struct Case {
        const char *field, *row1, *value1, *row2, *value2;
        bool orChecked;
        const char* written;
    };
    const Case cases[] = {
        {"Id", "в списке", "1,2", "", "", false, "in(1,2)"},
        {"Id", "пустые", "7", "", "", false, "=Null"},
        {"Id", "равно", "1", "равно", "2", true, "=1 OR =2"},
        {"Id", "больше", "1", "меньше", "9", false, ">1 AND <9"},
        {"Name", "не заканчивается на", "ov", "", "", false, "!~%ov"},
        {"Name", "содержит", "ab", "", "", false, "~%ab%"},
        {"Name", "равно", "O'Brien (x)", "", "", false, "='O''Brien (x)'"},
        {"Name", "равно", "Smith, John", "", "", false, "='Smith, John'"},
        {"Name", "равно", "'typed, quoted'", "", "", false, "='typed, quoted'"},
        {"Name", "начинается с", "a,b", "", "", false, "~'a,b%'"},
        {"Name", "в списке", "a(b, 'c)',d", "", "", false, "in('a(b', 'c)',d)"},
        // Only the second condition: it alone, not a text opening with AND or OR.
        {"Id", "", "", "равно", "5", true, "=5"},
        {"Id", "", "", "", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Open(c.field, "");
        Choose(Dlg->ComboBox1, c.row1);
        Dlg->DBComboBoxEh1->SetText(QString::fromUtf8(c.value1));
        Choose(Dlg->ComboBox2, c.row2);
        Dlg->DBComboBoxEh2->SetText(QString::fromUtf8(c.value2));
        (c.orChecked ? Dlg->rbOr : Dlg->rbAnd)->SetChecked(true);
        Dlg->SetModalResult(mrOk);
        bool canClose = false;
        // The filter is written only on a close whose modal result is mrOk. canClose starts false
        // to show that the handler sets it.
        Dlg->FormCloseQuery(Dlg, canClose);
        EXPECT_TRUE(canClose);
        EXPECT_EQ(Filter->ExpressionStr(), QString::fromUtf8(c.written));
        // An empty written text must also leave the expression with no first operator.
        if (*c.written == 0) {
            EXPECT_EQ(Filter->Expression().Operator1, foNon);
        }
    }
    // The quoted value reads back as typed.
    Open("Name", "='O''Brien (x)'");
    // Init removes the quotes and undoubles the inner quote.
    EXPECT_EQ(Dlg->DBComboBoxEh1->Text(), u"O'Brien (x)"_qs);
}

// A filter opened and confirmed unchanged keeps its values, whatever they hold.
TEST_F(SimpleFilterDlgTest, UnchangedFiltersConfirmedKeepTheirValues) {
    // The texts vary spacing, case ("!In") and quoting. Parsed expressions are compared rather
    // than texts, so a rewrite that only reformats still passes.
    const char* texts[] = {
        "= 'a,b'",          "in ('a(b','c')", "in ('x,y',z)",  "='O''Brien (x)'", "~'%a,b%'",
        "<> 'p (q' OR ~'%r)'", "='''quoted'''", "!In ('(',')')", ">='1,5'",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Open("Name", text);
        const String before = STFilterExpressionAsText(Filter->Expression());
        Dlg->SetModalResult(mrOk);
        bool canClose = false;
        EXPECT_NO_THROW(Dlg->FormCloseQuery(Dlg, canClose));
        EXPECT_TRUE(canClose);
        EXPECT_EQ(STFilterExpressionAsText(Filter->Expression()).toStdString(), before.toStdString());
    }
}

// Pattern rows with a value that must be quoted keep the wildcards inside the quotes, and the
// memory table keeps the records the row names.
TEST_F(SimpleFilterDlgTest, QuotedPatternValuesFilterTheTable) {
    // Eight records, each with Id 0. "a(b" is contained in four names, ends four of them' at two
    // and starts two; "b)" occurs only in the last name, so excluding it keeps 7.
    for (const char* name : {"a(b", "xa(b", "a(bx", "xa(bx", " abc", "abc", "O'Brien (x)", "b)"})
        AppendRow(T.get(), {0, QString::fromUtf8(name)});
    struct Case {
        const char *row, *value, *written;
        int kept;
        // What the dialog shows when opened again, when not the row and value chosen.
        const char* reopenRow = nullptr;
        const char* reopenValue = nullptr;
    };
    const Case cases[] = {
        {"содержит", "a(b", "~'%a(b%'", 4},
        {"заканчивается на", "a(b", "~'%a(b'", 2},
        {"начинается с", "a(b", "~'a(b%'", 2},
        {"не содержит", "b)", "!~'%b)%'", 7},
        {"начинается с", " abc", "~' abc%'", 1, "подобно", "' abc%'"}, // back as a plain pattern
        {"начинается с", "O'Brien (", "~'O''Brien (%'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Open("Name", "");
        Choose(Dlg->ComboBox1, c.row);
        Dlg->DBComboBoxEh1->SetText(QString::fromUtf8(c.value));
        // The second row is left empty, so building the table filter from the first condition
        // alone covers the whole expression.
        Choose(Dlg->ComboBox2, "");
        Dlg->SetModalResult(mrOk);
        bool canClose = false;
        Dlg->FormCloseQuery(Dlg, canClose);
        ASSERT_TRUE(canClose);
        EXPECT_EQ(Filter->ExpressionStr(), QString::fromUtf8(c.written));
        const TSTFilterExpressionEh e = Filter->Expression();
        // Turns the first condition into the memory table's own filter, to check that the quoted
        // pattern selects the records the row names.
        T->SetFilter(STFilterConditionString(u"Name"_qs, e.Operator1, e.Operand1, {}));
        T->SetFiltered(true);
        EXPECT_EQ(T->RecordCount(), c.kept) << T->Filter().toStdString();
        T->SetFiltered(false);
        // The dialog opens again with the row and the value as they were chosen.
        Dlg->Init();
        EXPECT_EQ(Selected(Dlg->ComboBox1), QString::fromUtf8(c.reopenRow ? c.reopenRow : c.row));
        EXPECT_EQ(Dlg->DBComboBoxEh1->Text(), QString::fromUtf8(c.reopenValue ? c.reopenValue : c.value));
    }
}

TEST_F(SimpleFilterDlgTest, RejectedTextKeepsTheDialogOpenAndTheFilter) {
    Open("Id", ">1");
    Choose(Dlg->ComboBox1, "больше");
    // "abc" is no number for the Id column, so confirming must fail.
    Dlg->DBComboBoxEh1->SetText(u"abc"_qs);
    Dlg->SetModalResult(mrOk);
    // Starts true to show that the refused text sets it false.
    bool canClose = true;
    EXPECT_THROW(Dlg->FormCloseQuery(Dlg, canClose), Exception);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(Filter->ExpressionStr(), u">1"_qs);
    // Cancel closes without touching the filter.
    Dlg->SetModalResult(mrCancel);
    canClose = true;
    Dlg->FormCloseQuery(Dlg, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(Filter->ExpressionStr(), u">1"_qs);
}

// Through the modal loop: OK with a refused text shows the parser's message and leaves the
// dialog open and modal with the filter untouched; the user then corrects the value, cancels or
// closes the window.
TEST_F(SimpleFilterDlgTest, RefusedTextInTheModalLoopIsShownAndCanBeCorrected) {
    std::vector<String> shown;
    // Collects each message box text and answers IDOK, so no box waits for input. The scope guard
    // removes the hook even when an ASSERT leaves the test early.
    SetMessageBoxHook([&](const String& text, const String&, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    const auto unhook = qScopeGuard([] { SetMessageBoxHook(nullptr); });
    struct Case {
        const char* what;
        std::function<void()> close;
        bool ok;
        const char* after;
    };
    const Case cases[] = {
        {"corrected",
         [this] {
             Dlg->DBComboBoxEh1->SetText(QStringLiteral("5"));
             Dlg->bOk->Click();
         },
         true, ">5"},
        {"cancelled", [this] { Dlg->bCancel->Click(); }, false, ">1"},
        {"closed by its window", [this] { Dlg->Perform(WM_CLOSE, 0, 0); }, false, ">1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        Open("Id", ">1");
        bool visible = false, modal = false;
        TModalResult result = mrOk;
        String filterAfterError;
        // ShowSimpleFilterDialog blocks in its modal loop, so the user's steps are queued to run
        // inside it. After 30 ms the text "abc" is refused; the nested timer, another 30 ms later,
        // records the state after the message and then closes in the case's way.
        QTimer::singleShot(30, [&] {
            Choose(Dlg->ComboBox1, "больше");
            Dlg->DBComboBoxEh1->SetText(u"abc"_qs);
            Dlg->bOk->Click();
            QTimer::singleShot(30, [&] {
                visible = Dlg->Visible();
                modal = Dlg->IsModal();
                result = Dlg->ModalResult();
                filterAfterError = Filter->ExpressionStr();
                c.close();
            });
        });
        // Returns true only for an OK whose text was accepted.
        EXPECT_EQ(ShowSimpleFilterDialog(Filter.get(), nullptr), c.ok);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].contains(u"abc"_qs)) << shown[0].toStdString();
        EXPECT_TRUE(visible);
        EXPECT_TRUE(modal);
        // mrNone shows that the refused OK reset the modal result, so the loop kept running.
        EXPECT_EQ(result, mrNone);
        EXPECT_EQ(filterAfterError, u">1"_qs);
        EXPECT_EQ(Filter->ExpressionStr(), QString::fromUtf8(c.after));
        EXPECT_FALSE(Dlg->Visible());
    }
}

TEST_F(SimpleFilterDlgTest, Screenshot) {
    Open("Name", "~%abc% OR !~x%");
    // The dialog is laid out at a fixed client size, with the value boxes in the places of Edit1
    // and Edit2.
    EXPECT_EQ(Dlg->ClientWidth(), 410);
    EXPECT_EQ(Dlg->ClientHeight(), 218);
    EXPECT_EQ(Dlg->DBComboBoxEh1->Left(), Dlg->Edit1->Left());
    EXPECT_EQ(Dlg->DBComboBoxEh2->Top(), Dlg->Edit2->Top());
    Dlg->Show();
    // Events, then the queued window messages, then the painting they cause are run before the
    // widget is grabbed.
    QCoreApplication::processEvents();
    DispatchQueuedMessages();
    QCoreApplication::processEvents();
    QWidget* w = Dlg->Widget();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->grab().save(ScreenshotPath(QStringLiteral("simple_filter_dialog")), "PNG"));
    Dlg->Hide();
}

} // namespace
