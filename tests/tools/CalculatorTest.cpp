#include "ToolsTestUtil.h"

#include "lib/tools/CalculatorEh.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Clipbrd.h"

#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// Keys: characters as typed; "\r" Enter, "\b" backspace, "\x1b" Escape.
struct CalcCase {
    const char* Keys;
    const char* Display;
    const char* Equal; // caption of the equal key afterwards
};

void Type(TCalculatorEh& c, const char* keys) {
    for (const char* p = keys; *p; ++p)
        c.ProcessKey(QChar(uchar(*p)));
}

// A host editor that records how the drop-down asked to close.
class TComboHost : public TComponent, public IComboEditEh {
    KVT_CLASS(TComboHost, TComponent)
public:
    using TComponent::TComponent;
    std::vector<bool> Closes;
    void CloseUp(bool Accept) override { Closes.push_back(Accept); }
};

struct SeparatorScope {
    QChar Old = FormatSettings().DecimalSeparator;
    SeparatorScope() { FormatSettings().DecimalSeparator = '.'; }
    ~SeparatorScope() { FormatSettings().DecimalSeparator = Old; }
};
} // namespace

TEST(Calculator, KeySequences) {
    SeparatorScope sep;
    const CalcCase cases[] = {
        {"2+3=", "5", "Ok"},
        {"2+3", "3", "="},
        {"200+10%", "220", "Ok"},
        {"200*10%", "20", "Ok"},
        {"200+10%5*", "5", "Ok"}, // a digit after "%" starts afresh; the next operator applies nothing
        {"5/0=", "Error", "Ok"},
        {"5/0=123+", "Error", "Ok"}, // only "C" leaves the error state
        {"5/0=C", "0", "Ok"},
        {"1234567890123456", "123456789012345", "Ok"},
        {"1234567890123456I7", "-123456789012345", "Ok"},
        {"7I\b", "0", "Ok"},
        {"12\b", "1", "Ok"},
        {"2+3=.", "0.", "Ok"},
        {"1.5.2", "1.52", "Ok"},
        {"0-3", "3", "="}, // a left operand of 0 still waits for the right one
        {"0-3=", "-3", "Ok"},
        {"9S", "3", "Ok"},
        {"4R", "0.25", "Ok"},
        {"0R", "Error", "Ok"},
        {"9IS", "Error", "Ok"},
        {"6*7\r", "42", "Ok"},
        {"8\x1b", "0", "Ok"},
        {"3I", "-3", "Ok"},
        {"c", "0", "Ok"},
    };
    for (const CalcCase& c : cases) {
        TCalculatorEh calc(nullptr);
        Type(calc, c.Keys);
        EXPECT_EQ(calc.DisplayText(), QString::fromLatin1(c.Display)) << c.Keys;
        EXPECT_EQ(calc.spEqual->Caption(), QString::fromLatin1(c.Equal)) << c.Keys;
    }
}

TEST(Calculator, ExponentDisplayTakesNoMoreDigits) {
    SeparatorScope sep;
    TCalculatorEh calc(nullptr);
    calc.SetDisplayValue(1e20L);
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("1E20"));
    Type(calc, "1*"); // the display is an entry: 1, then times
    TCalculatorEh e(nullptr);
    Type(e, "9");
    e.SetDisplayValue(1e20L);
    Type(e, "5");
    EXPECT_EQ(e.DisplayText(), QStringLiteral("1E20"));
}

// Pasted into an entry, an exponent display is edited by the keys; whatever they leave is a
// number the next operator can read, and a result beyond the range shows "Error".
TEST(Calculator, ExponentAndOverflowDisplaysStayNumbers) {
    SeparatorScope sep;
    struct Case {
        const char* Before;
        const char* Pasted;
        const char* After;
        const char* Display;
    } cases[] = {
        {"5", "1e20", ".", "1E20"},
        {"5", "1e-20", "\b\b", "1"},
        {"5", "1e20", "\b\b+2=", "3"},
        {"1", "1e4000", "*", "1E4000"},
    };
    for (const Case& c : cases) {
        TCalculatorEh calc(nullptr);
        Type(calc, c.Before);
        Clipboard()->SetAsText(QString::fromLatin1(c.Pasted));
        calc.Paste();
        Type(calc, c.After);
        EXPECT_EQ(calc.DisplayText(), QString::fromLatin1(c.Display)) << c.Pasted << c.After;
        EXPECT_NO_THROW(Type(calc, "+")) << c.Pasted << c.After;
    }
    // 1E4000 squared leaves even the extended range.
    TCalculatorEh calc(nullptr);
    Clipboard()->SetAsText(QStringLiteral("1e4000"));
    Type(calc, "1");
    calc.Paste();
    Type(calc, "*1");
    calc.Paste();
    Type(calc, "=");
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("Error"));
    EXPECT_EQ(calc.Status(), csErrorEh);
    Type(calc, "C7");
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("7"));
}

TEST(Calculator, KeysSendTheirCharacters) {
    SeparatorScope sep;
    TCalculatorEh calc(nullptr);
    calc.KeyByTag(14)->Click(); // 2
    calc.KeyByTag(22)->Click(); // +
    calc.KeyByTag(15)->Click(); // 3
    EXPECT_EQ(calc.spEqual->Caption(), QStringLiteral("="));
    calc.spEqual->Click();
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("5"));
    EXPECT_EQ(calc.KeyByTag(23), calc.spEqual);
    EXPECT_EQ(calc.KeyByTag(6)->Caption(), QStringLiteral("C"));
    EXPECT_EQ(calc.KeyByTag(6)->Height(), 2 * calc.KeyByTag(1)->Height() + calc.KeyByTag(7)->Top() -
                                              calc.KeyByTag(1)->Top() - calc.KeyByTag(1)->Height());
}

TEST(Calculator, CopyAndPasteThroughTheClipboard) {
    SeparatorScope sep;
    TCalculatorEh calc(nullptr);
    Type(calc, "42");
    calc.DoCopy();
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("42"));
    Clipboard()->SetAsText(QStringLiteral("  3.25 "));
    calc.Paste();
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("3.25"));
    Clipboard()->SetAsText(QStringLiteral("abc"));
    EXPECT_THROW(calc.Paste(), EConvertError);
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("3.25"));
}

TEST(PopupCalculator, EnterAcceptsWhileOkAndComputesWhileEquals) {
    SeparatorScope sep;
    TComboHost host(nullptr);
    auto* pc = new TPopupCalculatorEh(&host);
    EXPECT_FALSE(pc->CanFocus());
    Type(*pc, "2+");
    EXPECT_TRUE(pc->GetEqualKeyShowsOk()); // "2 +" shows Ok and accepts 2
    pc->ProcessKey(QChar(13));
    EXPECT_EQ(host.Closes, std::vector<bool>{true});
    Variant v;
    pc->GetValue(v);
    EXPECT_EQ(v.AsDouble(), 2.0);

    Type(*pc, "3");
    EXPECT_FALSE(pc->GetEqualKeyShowsOk());
    pc->ProcessKey(QChar(13)); // computes
    EXPECT_EQ(host.Closes.size(), 1u);
    EXPECT_EQ(pc->DisplayText(), QStringLiteral("5"));

    Word esc = VK_ESCAPE;
    pc->Perform(WM_KEYDOWN, esc, 0);
    EXPECT_EQ(host.Closes, (std::vector<bool>{true, false}));
    pc->Perform(WM_USER_CLOSEUP, 0, 0);
    EXPECT_EQ(host.Closes.size(), 3u);

    pc->SetValue(Variant(12.5));
    EXPECT_EQ(pc->DisplayText(), QStringLiteral("12.5"));
    EXPECT_EQ(pc->Status(), csFirstEh);
    Type(*pc, "/0=");
    pc->GetValue(v);
    EXPECT_EQ(VarType(v), varError);
    // A result the editor's double cannot hold is no value either.
    pc->SetValue(Variant(1e308));
    Type(*pc, "*2=");
    EXPECT_EQ(pc->DisplayText(), QStringLiteral("2E308"));
    pc->GetValue(v);
    EXPECT_EQ(VarType(v), varError);
    pc->SetFlat(false);
    EXPECT_FALSE(pc->KeyByTag(1)->Flat());
    EXPECT_EQ(pc->Perform(WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
}

// Owned by something that is no combo editor: what would close the drop-down is ignored, and the
// calculator keeps computing.
TEST(PopupCalculator, WithoutAnEditorNothingCloses) {
    SeparatorScope sep;
    TComponent plain(nullptr);
    auto* pc = new TPopupCalculatorEh(&plain);
    Type(*pc, "2+");
    ASSERT_TRUE(pc->GetEqualKeyShowsOk());
    pc->ProcessKey(QChar(13));
    EXPECT_EQ(pc->DisplayText(), QStringLiteral("2"));
    EXPECT_TRUE(pc->GetEqualKeyShowsOk());
    pc->Perform(WM_USER_CLOSEUP, 0, 0);
    Word esc = VK_ESCAPE;
    pc->Perform(WM_KEYDOWN, esc, 0);
    Type(*pc, "3");
    pc->ProcessKey(QChar(13));
    EXPECT_EQ(pc->DisplayText(), QStringLiteral("5"));
    Variant v;
    pc->GetValue(v);
    EXPECT_EQ(v.AsDouble(), 5.0);
}

TEST(PopupCalculator, Screenshot) {
    SeparatorScope sep;
    TForm form(nullptr);
    form.SetBounds(0, 0, 260, 180);
    auto* calc = new TCalculatorEh(&form);
    calc->SetParent(&form);
    calc->SetLeft(8);
    calc->SetTop(8);
    Type(*calc, "1234.5*2");
    form.Show();
    calc->Repaint();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.Widget()->grab().save(ScreenshotPath(QStringLiteral("calculator"))));

    TComboHost host(nullptr);
    auto* pc = new TPopupCalculatorEh(&host);
    pc->SetLeft(100);
    pc->SetTop(100);
    pc->SetValue(Variant(-7.25));
    pc->Show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pc->Panel1->Showing());
    EXPECT_TRUE(pc->Widget()->grab().save(ScreenshotPath(QStringLiteral("calculator-popup"))));
    pc->Hide();
}

// The drop-down's 2-pixel frame lies outside its client area: the keys sit inside it and the
// frame is painted round them.
TEST(PopupCalculator, KeysAreInsetByTheFrame) {
    TComboHost host(nullptr);
    auto* pc = new TPopupCalculatorEh(&host);
    pc->SetLeft(100);
    pc->SetTop(100);
    pc->Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(pc->ClientWidth(), pc->Width() - 4);
    EXPECT_EQ(pc->ClientHeight(), pc->Height() - 4);
    const TPoint origin = pc->ClientToScreen(TPoint(0, 0));
    const QPoint window = pc->Widget()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(QPoint(origin.X, origin.Y) - window, QPoint(2, 2));
    const QImage img = pc->Widget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), ColorToQColor(cl3DDkShadow));
    EXPECT_EQ(img.pixelColor(1, 1), ColorToQColor(clBtnHighlight));
    EXPECT_EQ(img.pixelColor(pc->Width() - 1, pc->Height() - 1), ColorToQColor(cl3DDkShadow));
    // The display panel starts at its place in the client area, past the frame.
    const int px = pc->Panel1->Left() + 2, py = pc->Panel1->Top() + 2;
    EXPECT_EQ(img.pixelColor(px, py), ColorToQColor(clWindow));
    EXPECT_NE(img.pixelColor(px - 1, py), ColorToQColor(clWindow));
    pc->Hide();
}
