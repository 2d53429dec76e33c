// The data grid's cell editor steps the values of exact columns (BCD, FMTBcd, Currency) with its
// up-down button, and opens its calculator on them, under real X input: every digit the column
// keeps stays.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/tools/CalculatorEh.h"
#include "platform/ui/WinApi.h"

using namespace xinput;

namespace {

// B: BCD with four decimals, F: FMTBcd with 24 digits and 8 decimals, C: Currency shown with its
// four decimals, L: a 64-bit integer; the first three columns step with an up-down button.
class X11DbGridExactStep : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    TFormatSettings Saved;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Saved = FormatSettings();
        SetFormatSettings(TFormatSettings::Invariant());
        ShowForm(920, 200);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("B"), ftBCD, 4)->SetPrecision(18);
        Table->FieldDefs()->Add(QStringLiteral("F"), ftFMTBcd, 8)->SetPrecision(24);
        Table->FieldDefs()->Add(QStringLiteral("C"), ftCurrency);
        Table->FieldDefs()->Add(QStringLiteral("L"), ftLargeint);
        Table->CreateDataSet();
        dynamic_cast<TNumericField*>(Table->FieldByName(QStringLiteral("C")))
            ->SetDisplayFormat(QStringLiteral("0.0000"));
        Table->AppendRecord({Variant(Currency::FromScaled(123456789012345678)),
                             Variant(QStringLiteral("123456789012.12345678")),
                             Variant(Currency::FromScaled(123456789012345678)), Variant(Int64(9007199254740993))});
        Grid = PlaceGridOver(Form, Table, 900, 160).Grid;
        for (int i = 0; i < 4; ++i) {
            Grid->Columns()->Columns(i)->SetButtonStyle(i < 3 ? cbsUpDown : cbsDropDown);
            Grid->Columns()->Columns(i)->SetWidth(200);
        }
        Grid->SetFocus();
        Settle();
    }
    void TearDown() override {
        SetFormatSettings(Saved);
        XInputTest::TearDown();
    }
    TDBAxisGridInplaceEdit* Editor() { return dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor()); }
    // Shows the cell's editor by clicks and returns its first button.
    TEditButtonControlEh* EditCell(int Column) {
        const QPoint cell = ShownCell(Grid, Column, 0);
        Click(Grid, cell);
        if (!Editor() || !IsWindowVisible(Editor()->Handle())) Click(Grid, cell);
        if (!WaitUntil([&] { return Editor() && IsWindowVisible(Editor()->Handle()); })) return nullptr;
        if (Editor()->EditButtonControls().empty()) return nullptr;
        return Editor()->EditButtonControls()[0].EditButtonControl;
    }
    String Stored(const char* Name) {
        Table->CheckBrowseMode();
        return Table->FieldByName(QString::fromLatin1(Name))->AsString();
    }
};

} // namespace

TEST_F(X11DbGridExactStep, TheUpDownButtonKeepsEveryDigit) {
    const struct {
        int Column;
        const char* Name;
        std::vector<const char*> Steps; // up, down, down
    } cases[] = {
        {0, "B", {"12345678901235.5678", "12345678901234.5678", "12345678901233.5678"}},
        {1, "F", {"123456789013.12345678", "123456789012.12345678", "123456789011.12345678"}},
        {2, "C", {"12345678901235.5678", "12345678901234.5678", "12345678901233.5678"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QPoint cell = ShownCell(Grid, c.Column, 0);
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            Click(Grid, cell);
            if (!Editor() || !IsWindowVisible(Editor()->Handle())) Click(Grid, cell);
            ASSERT_TRUE(WaitUntil([&] { return Editor() && IsWindowVisible(Editor()->Handle()); }));
            ASSERT_FALSE(Editor()->EditButtonControls().empty());
            TEditButtonControlEh* button = Editor()->EditButtonControls()[0].EditButtonControl;
            // The upper half steps up, the lower half down.
            Click(button,
                  QPoint(button->Width() / 2, i == 0 ? button->Height() / 4 : button->Height() * 3 / 4));
            const String expected = QString::fromLatin1(c.Steps[i]);
            EXPECT_TRUE(WaitUntil([&] { return Editor()->Text() == expected; }))
                << i << ": " << Editor()->Text().toStdString();
            EXPECT_EQ(Stored(c.Name), expected) << i;
        }
    }
}

// The calculator shows 15 digits. Opened by the cell's button and taken with Enter as it is, it
// leaves the cell's number and the record alone; opened on the field's value (the cell's text
// being no number) the cell takes that value whole; a number worked out on it is written as the
// display's digits, whole where the display has an exponent.
TEST_F(X11DbGridExactStep, TheCalculatorKeepsEveryDigitItDidNotChange) {
    xinput::ModalWatchdog watchdog; // an error box fails the test instead of waiting
    const struct {
        int Column;
        const char* Name;
        const char* Stored;
        const char* Shown;  // the calculator's display
        const char* Worked; // keys typed on the calculator before Enter
        const char* Result;
    } cases[] = {
        {0, "B", "12345678901234.5678", "12345678901234.6", "+1=", "12345678901235.6"},
        {1, "F", "123456789012.12345678", "123456789012.123", "+1=", "123456789013.123"},
        {2, "C", "12345678901234.5678", "12345678901234.6", "+1=", "12345678901235.6"},
        {3, "L", "9007199254740993", "9.00719925474099E15", "*10=", "90071992547409900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Grid->Columns()->Columns(c.Column)->SetButtonStyle(cbsDropDown);
        TEditButtonControlEh* button = EditCell(c.Column);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(Editor()->Text().toStdString(), c.Stored);
        const auto openCalculator = [&] {
            Click(button, QPoint(button->Width() / 2, button->Height() / 2));
            return WaitUntil([&] { return Editor()->ListVisible(); });
        };
        ASSERT_TRUE(openCalculator());
        auto* calc = dynamic_cast<TCalculatorEh*>(Editor()->ActiveList());
        ASSERT_NE(calc, nullptr);
        EXPECT_EQ(calc->DisplayText().toStdString(), c.Shown);
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return !Editor()->ListVisible(); }));
        EXPECT_EQ(Editor()->Text().toStdString(), c.Stored);
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_EQ(Stored(c.Name).toStdString(), c.Stored);

        // A lone sign is no number: the calculator opens on the field's value.
        ASSERT_EQ(EditCell(c.Column), button);
        Key("ctrl+a");
        Type(QStringLiteral("-"));
        ASSERT_TRUE(openCalculator());
        EXPECT_EQ(calc->DisplayText().toStdString(), c.Shown);
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return !Editor()->ListVisible(); }));
        EXPECT_EQ(Editor()->Text().toStdString(), c.Stored);
        EXPECT_EQ(Stored(c.Name).toStdString(), c.Stored);

        ASSERT_EQ(EditCell(c.Column), button);
        ASSERT_TRUE(openCalculator());
        Type(QString::fromLatin1(c.Worked));
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return !Editor()->ListVisible(); }));
        EXPECT_EQ(Stored(c.Name).toStdString(), c.Result);
    }
}
