// Ctrl+C and Ctrl+V in the data grid under real X input carry a Currency, a BCD and an FMTBcd
// cell's value from one record to another with every digit.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhImpExp.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/WinApi.h"

using namespace xinput;

namespace {

// ID, C (Currency), B (BCD, four decimals), F (FMTBcd, 24 digits, 20 decimals): the first record
// holds values a double cannot, the second none.
class X11DbGridExactCopy : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    TFormatSettings Saved;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The expected strings use a point as the decimal separator, so the invariant settings are
        // put in place for the test; the settings saved here are put back in TearDown.
        Saved = FormatSettings();
        SetFormatSettings(TFormatSettings::Invariant());
        ShowForm(720, 200);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("C"), ftCurrency);
        // Currency::FromScaled counts ten-thousandths: 123456789012345678 is 12345678901234.5678
        // and -987654321098765431 is -98765432109876.5431, the two strings the test expects back.
        Table->FieldDefs()->Add(QStringLiteral("B"), ftBCD, 4)->SetPrecision(19);
        Table->FieldDefs()->Add(QStringLiteral("F"), ftFMTBcd, 20)->SetPrecision(24);
        Table->CreateDataSet();
        Decimal f;
        // The value has 20 decimals; the test expects its string form to drop the trailing zero,
        // as 0.1234567890123456789.
        EXPECT_TRUE(Decimal::TryParse(u"0.12345678901234567890", f));
        Table->AppendRecord({Variant(1), Variant(Currency::FromScaled(123456789012345678)),
                             Variant(Currency::FromScaled(-987654321098765431)), Variant(f)});
        // The second record sets only ID, so its C, B and F start null; the wait after each paste
        // ends when the field is no longer null.
        Table->AppendRecord({Variant(2)});
        Grid = PlaceGridOver(Form, Table, 700, 160).Grid;
        // Ctrl+C and Ctrl+V act on cells only with these edit actions enabled.
        Grid->SetEditActions({geaCopyEh, geaPasteEh});
        for (int i = 1; i < 4; ++i)
            Grid->Columns()->Columns(i)->SetWidth(220);
        Grid->SetFocus();
        Settle();
    }
    void TearDown() override {
        SetFormatSettings(Saved);
        XInputTest::TearDown();
    }
    String Stored(int RecNo, const char* Name) {
        // Any pending edit is posted first; the record is then chosen by number and its field is
        // read as text.
        Table->CheckBrowseMode();
        Table->SetRecNo(RecNo);
        return Table->FieldByName(QString::fromLatin1(Name))->AsString();
    }
};

} // namespace

TEST_F(X11DbGridExactCopy, CopyAndPasteOfACellKeepEveryDigit) {
    const struct {
        int Column;
        const char* Name;
        const char* Value;
    } cases[] = {
        {1, "C", "12345678901234.5678"},
        {2, "B", "-98765432109876.5431"},
        {3, "F", "0.1234567890123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Clipboard()->Clear();
        Click(Grid, ShownCell(Grid, c.Column, 0));
        // The click must land on record 1 and on this column before copying; with the cell editor
        // closed, Ctrl+C copies the cell and not the editor's text.
        ASSERT_TRUE(WaitUntil([&] { return Table->RecNo() == 1 && Grid->SelectedIndex() == c.Column; }));
        ASSERT_FALSE(Grid->EditorMode());
        Key("ctrl+c");
        // The copy is done once the clipboard holds the grid's own format, not merely plain text.
        ASSERT_TRUE(WaitUntil([&] { return Clipboard()->HasFormat(VCLDBIFClipboardFormat()); }));
        Click(Grid, ShownCell(Grid, c.Column, 1));
        ASSERT_TRUE(WaitUntil([&] { return Table->RecNo() == 2 && Grid->SelectedIndex() == c.Column; }));
        ASSERT_FALSE(Grid->EditorMode());
        Key("ctrl+v");
        EXPECT_TRUE(WaitUntil([&] { return !Table->FieldByName(QString::fromLatin1(c.Name))->IsNull(); }));
        // Record 2 must hold the value with every digit, and record 1 must still hold it after the
        // paste.
        EXPECT_EQ(Stored(2, c.Name).toStdString(), c.Value);
        EXPECT_EQ(Stored(1, c.Name).toStdString(), c.Value);
    }
}
