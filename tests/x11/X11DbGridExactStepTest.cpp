// The data grid's cell editor steps the values of exact columns (BCD, FMTBcd, Currency) with its
// up-down button under real X input: every digit the column keeps stays.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/WinApi.h"

using namespace xinput;

namespace {

// B: BCD with four decimals, F: FMTBcd with 24 digits and 8 decimals, C: Currency shown with its
// four decimals; the columns step with an up-down button.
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
        ShowForm(720, 200);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("B"), ftBCD, 4)->SetPrecision(18);
        Table->FieldDefs()->Add(QStringLiteral("F"), ftFMTBcd, 8)->SetPrecision(24);
        Table->FieldDefs()->Add(QStringLiteral("C"), ftCurrency);
        Table->CreateDataSet();
        dynamic_cast<TNumericField*>(Table->FieldByName(QStringLiteral("C")))
            ->SetDisplayFormat(QStringLiteral("0.0000"));
        Table->AppendRecord({Variant(Currency::FromScaled(123456789012345678)),
                             Variant(QStringLiteral("123456789012.12345678")),
                             Variant(Currency::FromScaled(123456789012345678))});
        Grid = PlaceGridOver(Form, Table, 700, 160).Grid;
        for (int i = 0; i < 3; ++i) {
            Grid->Columns()->Columns(i)->SetButtonStyle(cbsUpDown);
            Grid->Columns()->Columns(i)->SetWidth(220);
        }
        Grid->SetFocus();
        Settle();
    }
    void TearDown() override {
        SetFormatSettings(Saved);
        XInputTest::TearDown();
    }
    TDBAxisGridInplaceEdit* Editor() { return dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor()); }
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
