// The data-aware editors and their drop-downs under real X input.

#include "X11EditorFixture.h"
#include "XInputServer.h"
#include "platform/ui/InputTime.h"

#include "platform/ui/Guarded.h"
#include "lib/dbgrid/DBGridEh.h"

#include "lib/memtable/MemTableEh.h"
#include "lib/tools/CalculatorEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "lib/tools/DropDownFormEh.h"
#include "lib/toolscore/DynVarsEh.h"
#include "platform/ui/WinApi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Themes.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <utility>

using namespace xinput;

namespace {

class X11Tools : public X11EditorTest {
protected:
    QPoint Middle(TControl* c) { return {c->Width() / 2, c->Height() / 2}; }
    // A combo of 30 items at the first, focused, its list opened by the keyboard.
    TDBComboBoxEh* ComboWithItsListOpen() {
        auto* c = Editor<TDBComboBoxEh>();
        for (int i = 0; i < 30; ++i)
            c->Items()->Add(QStringLiteral("Item %1").arg(i));
        c->SetText(QStringLiteral("Item 0"));
        Focus(c);
        Key("alt+Down");
        EXPECT_TRUE(WaitUntil([&] { return c->ListVisible(); }));
        return c;
    }
    // A date edit at 3 February 2001, placed at Top, focused, its calendar opened by the
    // keyboard; CloseUps, if given, counts its close reports.
    TDBDateTimeEditEh* DateEditWithItsCalendar(int* CloseUps = nullptr, int Top = 10) {
        auto* e = Editor<TDBDateTimeEditEh>(Top);
        e->SetValue(VarFromDateTime(EncodeDate(2001, 2, 3)));
        if (CloseUps) e->OnCloseUp = TCloseUpEventEh::Callable([CloseUps](TObject*, bool) { ++*CloseUps; });
        Focus(e);
        Key("alt+Down");
        EXPECT_TRUE(WaitUntil([&] { return e->CalendarVisible(); }));
        return e;
    }
    // A data source over a table of one row whose only field, Name, holds Value.
    TDataSource* OneValue(const QString& Name, TFieldType Type, const Variant& Value) {
        auto* t = Create<TMemTableEh>(Form);
        t->FieldDefs()->Add(Name, Type, Type == ftWideString ? 20 : 0);
        t->CreateDataSet();
        t->Append();
        t->FieldByName(Name)->SetValue(Value);
        t->Post();
        auto* ds = Create<TDataSource>(Form);
        ds->SetDataSet(t);
        return ds;
    }
    // A data-aware date edit and a data grid over Source's field Day, and an edit below them to
    // take the focus away.
    struct DateEditors {
        TDBDateTimeEditEh* Edit;
        TDBGridEh* Grid;
        TEdit* Away;
    };
    DateEditors DateEditorsOver(TDataSource* Source) {
        auto* e = Editor<TDBDateTimeEditEh>();
        e->SetDataSource(Source);
        e->SetDataField(QStringLiteral("Day"));
        auto* grid = Create<TDBGridEh>(Form);
        grid->SetParent(Form);
        grid->SetBounds(10, 50, 300, 100);
        grid->SetDataSource(Source);
        return {e, grid, Editor<TEdit>(250)};
    }
    // Focuses the date edit, or (InGrid) the grid with its cell's editor shown; Shown, if given,
    // is the one whose text shows the date.
    void FocusDateEditor(const DateEditors& D, bool InGrid, TCustomMaskEdit** Shown = nullptr) {
        if (Shown) *Shown = D.Edit;
        if (!InGrid) {
            Focus(D.Edit);
            return;
        }
        D.Grid->SetEditorMode(false);
        Focus(D.Grid);
        Key("F2");
        ASSERT_TRUE(WaitUntil([&] { return D.Grid->InplaceEditor() && D.Grid->InplaceEditor()->Visible(); }));
        if (Shown) *Shown = D.Grid->InplaceEditor();
    }
    // The calendar of the focused date edit or grid cell, opened by its key.
    struct OpenCalendar {
        TWinControl* Calendar = nullptr;
        std::function<bool()> IsOpen;
    };
    void OpenDateCalendar(const DateEditors& D, bool InGrid, OpenCalendar* Out) {
        Key("alt+Down");
        auto* cell = dynamic_cast<TDBAxisGridInplaceEdit*>(D.Grid->InplaceEditor());
        TDBDateTimeEditEh* e = D.Edit;
        Out->IsOpen = [=] { return InGrid ? cell && cell->ListVisible() : e->CalendarVisible(); };
        ASSERT_TRUE(WaitUntil(Out->IsOpen));
        Out->Calendar =
            InGrid ? static_cast<TWinControl*>(cell->PopupMonthCalendar()) : e->DropDownCalendar();
    }
    // The open calendar's year button and the year field it opens.
    struct CalendarYear {
        QCalendarWidget* Calendar = nullptr;
        QToolButton* Button = nullptr;
        QSpinBox* Field = nullptr;
    };
    static CalendarYear YearOf(TWinControl* Calendar) {
        CalendarYear y;
        y.Calendar = qobject_cast<QCalendarWidget*>(Calendar->Widget());
        if (!y.Calendar) return y;
        y.Button = y.Calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
        y.Field = y.Calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
        return y;
    }
    // A click on the calendar's year button; whether the year field opened.
    static bool OpenYearField(TWinControl* Calendar, const CalendarYear& Year) {
        Click(Calendar, Year.Button->mapTo(Calendar->Widget(), Year.Button->rect().center()));
        return WaitUntil([&] { return Year.Field->isVisible(); });
    }
    // With the left button held, the pointer goes down the open list onto the middle of item Row.
    void DragDownToItem(TPopupListboxEh* List, int Row) {
        const TRect row = List->ItemRect(Row);
        const QPoint target((row.Left + row.Right) / 2, (row.Top + row.Bottom) / 2);
        for (int i = 1; i <= 4; ++i)
            MoveTo(List, QPoint(target.x(), target.y() * i / 4));
    }
};

} // namespace

// Only a click on a day of the shown month takes it, once; the month arrows and a greyed day of
// the next month only turn the page.
TEST_F(X11Tools, CalendarTakesTheClickedDayOfTheShownMonth) {
    int closeUps = 0;
    TDBDateTimeEditEh* e = DateEditWithItsCalendar(&closeUps);
    ASSERT_TRUE(e->CalendarVisible());
    TWinControl* cal = e->DropDownCalendar();
    Click(cal, CalendarDayPoint(cal, 15, 1));
    ASSERT_TRUE(WaitUntil([&] { return !e->CalendarVisible(); }));
    EXPECT_EQ(VarToDateTime(e->Value()), EncodeDate(2001, 2, 15));
    EXPECT_EQ(closeUps, 1);

    Key("alt+Down");
    ASSERT_TRUE(WaitUntil([&] { return e->CalendarVisible(); }));
    auto* next = cal->Widget()->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
    ASSERT_TRUE(next);
    Click(cal, next->mapTo(cal->Widget(), next->rect().center()));
    EXPECT_TRUE(e->CalendarVisible());
    EXPECT_EQ(qobject_cast<QCalendarWidget*>(cal->Widget())->monthShown(), 3);
    // March 2001 ends on a Saturday: the last rows show April's first days, greyed.
    Click(cal, CalendarDayPoint(cal, 2, 4));
    EXPECT_TRUE(e->CalendarVisible());
    EXPECT_EQ(VarToDateTime(e->Value()), EncodeDate(2001, 2, 15));
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !e->CalendarVisible(); }));
    EXPECT_EQ(closeUps, 2);
}

// A press on the date edit's own text while its calendar is open leaves the calendar open (the
// edit handles its own clicks); a press elsewhere closes it without taking a date.
TEST_F(X11Tools, DateEditTextPressKeepsTheCalendarOpen) {
    int closeUps = 0;
    TDBDateTimeEditEh* e = DateEditWithItsCalendar(&closeUps);
    ASSERT_TRUE(e->CalendarVisible());
    Click(e, QPoint(12, e->Height() / 2));
    Settle();
    EXPECT_TRUE(e->CalendarVisible()) << "closed by a press on its own text";
    EXPECT_EQ(closeUps, 0);
    Click(e->Parent(), QPoint(e->Left() + e->Width() + 30, e->Top() + 4));
    EXPECT_TRUE(WaitUntil([&] { return !e->CalendarVisible(); })) << "a press beside the edit";
    EXPECT_EQ(closeUps, 1);
    EXPECT_EQ(VarToDateTime(e->Value()), EncodeDate(2001, 2, 3));
}

// Enter with the calendar open takes what the user did last: the date typed after the calendar's
// last choice, not the calendar's old date, and the field gets it; a calendar moved after the
// typing (a key, the wheel) gives its own date. The button's key (Alt+Down) and Tab close the
// calendar and keep the typed date too. In the date edit and in the data grid's date cell.
TEST_F(X11Tools, EnterTakesTheDateTypedAfterTheCalendar) {
    const DayFirstFormats formats;
    TDataSource* ds = OneValue(QStringLiteral("Day"), ftDate, VarFromDateTime(EncodeDate(2001, 2, 3)));
    TField* day = ds->DataSet()->FieldByName(QStringLiteral("Day"));
    const DateEditors d = DateEditorsOver(ds);
    TWinControl* calendar = nullptr;
    const struct {
        const char* Name;
        std::function<void()> AfterTyping;
        TDateTime Taken;
        const char* Close = "Return";
    } cases[] = {
        {"typed last", [] {}, EncodeDate(2001, 2, 5)},
        {"a key moved the calendar", [] { Key("Right"); }, EncodeDate(2001, 2, 4)},
        {"the wheel moved the calendar",
         [&calendar] {
             MoveTo(calendar, {calendar->Width() / 2, calendar->Height() / 2});
             Wheel(-1);
         },
         EncodeDate(2001, 2, 4)},
        {"closed by the button's key", [] {}, EncodeDate(2001, 2, 5), "alt+Down"},
        {"left by Tab", [] {}, EncodeDate(2001, 2, 5), "Tab"},
    };
    for (bool inGrid : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (inGrid ? " in the grid" : " in the date edit"));
            ds->DataSet()->Edit();
            day->SetAsDateTime(EncodeDate(2001, 2, 3));
            ds->DataSet()->Post();
            TCustomMaskEdit* shown = nullptr;
            ASSERT_NO_FATAL_FAILURE(FocusDateEditor(d, inGrid, &shown));
            OpenCalendar cal;
            ASSERT_NO_FATAL_FAILURE(OpenDateCalendar(d, inGrid, &cal));
            calendar = cal.Calendar;
            // The date edit's mask takes the day's digits; the cell's plain text a new date.
            Key(inGrid ? "ctrl+a" : "Home");
            Type(QString::fromLatin1(inGrid ? "05.02.2001" : "05"));
            ASSERT_EQ(shown->EditText().toStdString(), "05.02.2001");
            c.AfterTyping();
            Key(c.Close);
            ASSERT_TRUE(WaitUntil([&] { return !cal.IsOpen() && !calendar->Visible(); }));
            Focus(d.Away);
            EXPECT_EQ(day->AsDateTime(), c.Taken);
        }
    }
}

// A click on the year in the open calendar's header opens its year field, which takes the keys
// the user types (the editor keeps the keyboard): Enter there picks the year and leaves the
// calendar open on it, Escape leaves the year field without a change; the edit's text sees none of
// it. In the date edit and in the data grid's date cell.
TEST_F(X11Tools, CalendarYearFieldTakesTheTypedYear) {
    const DayFirstFormats formats;
    TDataSource* ds = OneValue(QStringLiteral("Day"), ftDate, VarFromDateTime(EncodeDate(2001, 2, 3)));
    TField* day = ds->DataSet()->FieldByName(QStringLiteral("Day"));
    const DateEditors d = DateEditorsOver(ds);
    for (bool inGrid : {false, true}) {
        SCOPED_TRACE(inGrid ? "in the grid" : "in the date edit");
        TCustomMaskEdit* shown = nullptr;
        ASSERT_NO_FATAL_FAILURE(FocusDateEditor(d, inGrid, &shown));
        const String before = shown->EditText();
        OpenCalendar cal;
        ASSERT_NO_FATAL_FAILURE(OpenDateCalendar(d, inGrid, &cal));
        const auto& open = cal.IsOpen;
        TWinControl* calendar = cal.Calendar;
        const CalendarYear year = YearOf(calendar);
        ASSERT_TRUE(year.Calendar && year.Button && year.Field);
        QCalendarWidget* qcal = year.Calendar;
        QSpinBox* yearField = year.Field;
        const auto openYear = [&] { return OpenYearField(calendar, year); };
        ASSERT_TRUE(openYear());
        Type(QStringLiteral("1999"));
        Key("Escape");
        ASSERT_TRUE(WaitUntil([&] { return !yearField->isVisible(); }));
        EXPECT_TRUE(open()) << "Escape leaves the year field only";
        EXPECT_EQ(qcal->yearShown(), 2001);

        ASSERT_TRUE(openYear());
        Type(QStringLiteral("2010"));
        EXPECT_EQ(yearField->text(), QStringLiteral("2010"));
        EXPECT_EQ(shown->EditText(), before) << "the typed digits went into the edit";
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return !yearField->isVisible(); }));
        EXPECT_TRUE(open()) << "Enter in the year field picks the year";
        EXPECT_EQ(qcal->yearShown(), 2010);
        EXPECT_EQ(shown->EditText(), before);
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return !open(); }));
        EXPECT_EQ(shown->EditText(), QStringLiteral("03.02.2010"));
        Focus(d.Away);
        EXPECT_EQ(day->AsDateTime(), EncodeDate(2010, 2, 3));
        ds->DataSet()->Edit();
        day->SetAsDateTime(EncodeDate(2001, 2, 3));
        ds->DataSet()->Post();
    }
}

// The user types a year into the open calendar's year field of record 1's date; the program then
// writes another field, writes the date itself, or moves to record 2 (controls on, off, or off
// until after the user's keys). The user's Enter picks the year and the next Enter takes the
// calendar's date: it goes into record 1 unless the program wrote that date or moved away, and
// never into record 2 (with controls off until after the keys it may be taken nowhere). In the
// date edit and in the data grid's date cell alike.
TEST_F(X11Tools, CalendarYearAnswerStaysWithItsRecord) {
    const DayFirstFormats formats;
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    t->FieldDefs()->Add(QStringLiteral("Note"), ftString, 10);
    t->CreateDataSet();
    auto* ds = Create<TDataSource>(Form);
    ds->SetDataSet(t);
    TField* day = t->FieldByName(QStringLiteral("Day"));
    TField* note = t->FieldByName(QStringLiteral("Note"));
    const DateEditors d = DateEditorsOver(ds);
    const TDateTime first = EncodeDate(2001, 2, 3), second = EncodeDate(2002, 6, 5);
    const TDateTime picked = EncodeDate(2010, 2, 3), programs = EncodeDate(2005, 1, 1);
    const auto writeNote = [&] {
        t->Edit();
        note->SetAsString(QStringLiteral("p"));
        t->Post();
    };
    const auto writeDay = [&] {
        t->Edit();
        day->SetAsDateTime(programs);
        t->Post();
    };
    const auto next = [&] { t->Next(); };
    const auto off = [t](const std::function<void()>& F) -> std::function<void()> {
        return [t, F] {
            t->DisableControls();
            F();
            t->EnableControls();
        };
    };
    const auto offUntilAfterKeys = [t](const std::function<void()>& F) -> std::function<void()> {
        return [t, F] {
            t->DisableControls();
            F();
        };
    };
    const auto enable = [&] { t->EnableControls(); };
    const struct {
        const char* What;
        std::function<void()> Program;
        std::function<void()> AfterKeys;
        TDateTime Day1, Day2;
        bool MayDropPick = false; // with controls off the editor cannot put the record into edit
    } cases[] = {
        {"no program", [] {}, [] {}, picked, second},
        {"the program writes another field", writeNote, [] {}, picked, second},
        {"the program writes another field with controls off", off(writeNote), [] {}, picked, second},
        {"the program writes another field, controls off until after the keys", offUntilAfterKeys(writeNote),
         enable, picked, second, true},
        {"the program writes the date", writeDay, [] {}, programs, second},
        {"the program writes the date with controls off", off(writeDay), [] {}, programs, second},
        {"the program moves on", next, [] {}, first, second},
        {"the program moves on with controls off", off(next), [] {}, first, second},
        {"the program moves on, controls off until after the keys", offUntilAfterKeys(next), enable, first,
         second},
    };
    for (bool inGrid : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (inGrid ? " in the grid" : " in the date edit"));
            Focus(d.Away);
            t->EmptyTable();
            t->AppendRecord({VarFromDateTime(first), Variant(QStringLiteral("a"))});
            t->AppendRecord({VarFromDateTime(second), Variant(QStringLiteral("b"))});
            t->First();
            ASSERT_NO_FATAL_FAILURE(FocusDateEditor(d, inGrid));
            OpenCalendar cal;
            ASSERT_NO_FATAL_FAILURE(OpenDateCalendar(d, inGrid, &cal));
            const CalendarYear year = YearOf(cal.Calendar);
            ASSERT_TRUE(year.Calendar && year.Button && year.Field);
            ASSERT_TRUE(OpenYearField(cal.Calendar, year));
            Type(QStringLiteral("2010"));
            c.Program();
            Settle();
            Key("Return");
            Settle();
            if (cal.IsOpen()) Key("Return");
            Settle();
            c.AfterKeys();
            Focus(d.Away);
            t->CheckBrowseMode();
            std::vector<TDateTime> days;
            t->DisableControls();
            for (t->First(); !t->Eof(); t->Next())
                days.push_back(day->AsDateTime());
            t->EnableControls();
            if (!(c.MayDropPick && days == std::vector<TDateTime>{first, c.Day2})) {
                EXPECT_EQ(days, (std::vector<TDateTime>{c.Day1, c.Day2}));
            }
        }
}

// The user drops down a bound combo's list on record 2 (Banana) of three, or on a record 4 being
// appended, and highlights Cherry; the program then acts, and the user picks Cherry by Enter or by
// a click. The pick goes into the record the list opened on while the combo still stands on it and
// its value is the one the list opened on; otherwise the list closes unanswered or the pick is
// refused, and no record takes it. A text combo and a key combo; the program's code with controls
// on, off, or off until after the pick; a second table over the same store acting meanwhile.
TEST_F(X11Tools, ComboListPickStaysWithItsRecord) {
    std::vector<std::string> errors;
    const TExceptionEvent saved = Application->OnException;
    Application->OnException = TExceptionEvent::Callable(
        [&](TObject*, Exception* E) { errors.push_back(E ? E->Message().toStdString() : std::string()); });
    const auto restore = qScopeGuard([&] { Application->OnException = saved; });
    TMemTableEh* t = nullptr;
    TMemTableEh* s = nullptr; // the second table
    bool keys = false;
    const auto fruitValue = [&](const char* Item) {
        const QString item = QString::fromLatin1(Item);
        return keys ? item.left(1).toLower() : item;
    };
    const auto to = [](TDataSet* DS, int Id) { ASSERT_TRUE(DS->Locate(QStringLiteral("ID"), Id, {})); };
    const auto write = [&](TDataSet* DS, const char* Field, const QString& Value) {
        DS->Edit();
        DS->FieldByName(QString::fromLatin1(Field))->SetAsString(Value);
        DS->Post();
    };
    const auto appendFourth = [&] {
        t->Append();
        t->FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
        t->FieldByName(QStringLiteral("Fruit"))->SetAsString(fruitValue("Banana"));
    };
    struct Case {
        const char* What;
        std::function<void()> Program, AfterPick;
        std::vector<const char*> Fruits; // of records 1 to 4; "" for a record gone or never posted
        bool InInsert = false;           // the list opens on record 4, appended but not posted
    };
    const Case cases[] = {
        {"no program", [] {}, {}, {"Apple", "Cherry", "Apple", ""}},
        {"Next", [&] { t->Next(); }, {}, {"Apple", "Banana", "Apple", ""}},
        {"a Locate of record 1", [&] { to(t, 1); }, {}, {"Apple", "Banana", "Apple", ""}},
        {"Next with controls off",
         [&] {
             t->DisableControls();
             t->Next();
             t->EnableControls();
         },
         {}, {"Apple", "Banana", "Apple", ""}},
        {"Next, controls off until after the pick",
         [&] {
             t->DisableControls();
             t->Next();
         },
         [&] { t->EnableControls(); }, {"Apple", "Banana", "Apple", ""}},
        {"the program posts record 3",
         [&] {
             t->Next();
             write(t, "Note", QStringLiteral("p"));
         },
         {}, {"Apple", "Banana", "Apple", ""}},
        {"the program posts another field of record 2", [&] { write(t, "Note", QStringLiteral("p")); }, {},
         {"Apple", "Cherry", "Apple", ""}},
        {"the program writes the fruit of record 2", [&] { write(t, "Fruit", fruitValue("Damson")); }, {},
         {"Apple", "Damson", "Apple", ""}},
        {"the program writes the fruit of record 2, controls off until after the pick",
         [&] {
             t->DisableControls();
             write(t, "Fruit", fruitValue("Damson"));
         },
         [&] { t->EnableControls(); }, {"Apple", "Damson", "Apple", ""}},
        {"the second table posts record 3",
         [&] {
             to(s, 3);
             write(s, "Note", QStringLiteral("s"));
         },
         {}, {"Apple", "Cherry", "Apple", ""}},
        {"the second table deletes record 1 in front",
         [&] {
             to(s, 1);
             s->Delete();
         },
         {}, {"", "Cherry", "Apple", ""}},
        {"the second table deletes record 1 in front, controls off until after the pick",
         [&] {
             t->DisableControls();
             to(s, 1);
             s->Delete();
         },
         // Cut off from its field while controls are off, the combo takes no pick.
         [&] { t->EnableControls(); }, {"", "Banana", "Apple", ""}},
        {"the second table deletes record 2",
         [&] {
             to(s, 2);
             s->Delete();
         },
         {}, {"Apple", "", "Apple", ""}},
        {"the second table deletes record 2, controls off until after the pick",
         [&] {
             t->DisableControls();
             to(s, 2);
             s->Delete();
         },
         [&] { t->EnableControls(); }, {"Apple", "", "Apple", ""}},
        {"in an insert, no program", [] {}, {}, {"Apple", "Banana", "Apple", "Cherry"}, true},
        {"in an insert, the program cancels it and appends another",
         [&] {
             t->Cancel();
             appendFourth();
         },
         {}, {"Apple", "Banana", "Apple", "Banana"}, true},
        {"in an insert, the program cancels it and appends another with controls off",
         [&] {
             t->DisableControls();
             t->Cancel();
             appendFourth();
             t->EnableControls();
         },
         {}, {"Apple", "Banana", "Apple", "Banana"}, true},
        {"in an insert, the second table deletes record 1",
         [&] {
             to(s, 1);
             s->Delete();
         },
         {}, {"", "Banana", "Apple", "Cherry"}, true},
    };
    auto* away = Editor<TEdit>(250);
    for (const bool keyCombo : {false, true})
        for (const bool byClick : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.What) + (keyCombo ? ", key combo" : ", text combo") +
                             (byClick ? ", a click" : ", Enter"));
                keys = keyCombo;
                errors.clear();
                t = Create<TMemTableEh>(Form);
                t->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
                t->FieldDefs()->Add(QStringLiteral("Fruit"), ftString, 10);
                t->FieldDefs()->Add(QStringLiteral("Note"), ftString, 10);
                t->CreateDataSet();
                for (int i = 1; i <= 3; ++i)
                    t->AppendRecord({Variant(i), Variant(fruitValue(i == 2 ? "Banana" : "Apple")), Variant()});
                s = Create<TMemTableEh>(Form);
                s->SetExternalMemData(t);
                s->Open();
                auto* ds = Create<TDataSource>(Form);
                ds->SetDataSet(t);
                auto* e = Editor<TDBComboBoxEh>();
                e->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry\nDamson"));
                if (keyCombo) e->KeyItems()->SetText(QStringLiteral("a\nb\nc\nd"));
                e->SetDataSource(ds);
                e->SetDataField(QStringLiteral("Fruit"));
                to(t, 2);
                if (c.InInsert) appendFourth();
                Focus(e);
                ASSERT_EQ(e->Text(), QStringLiteral("Banana"));
                Key("alt+Down");
                ASSERT_TRUE(WaitUntil([&] { return e->ListVisible(); }));
                Key("Down");
                ASSERT_EQ(e->PopupListbox()->ItemIndex(), 2);
                c.Program();
                Settle();
                if (e->ListVisible()) {
                    if (byClick) {
                        const TRect r = e->PopupListbox()->ItemRect(2);
                        Click(e->PopupListbox(), {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
                    } else {
                        Key("Return");
                    }
                    EXPECT_TRUE(WaitUntil([&] { return !e->ListVisible(); }));
                }
                Settle();
                if (c.AfterPick) c.AfterPick();
                Focus(away);
                t->CheckBrowseMode();
                std::vector<QString> fruits, expected;
                for (int id = 1; id <= 4; ++id) {
                    fruits.push_back(s->Locate(QStringLiteral("ID"), id, {})
                                         ? s->FieldByName(QStringLiteral("Fruit"))->AsString()
                                         : QString());
                    expected.push_back(*c.Fruits[size_t(id - 1)] ? fruitValue(c.Fruits[size_t(id - 1)]) : QString());
                }
                EXPECT_EQ(fruits, expected);
                EXPECT_TRUE(errors.empty()) << errors.front();
                e->Free();
                ds->Free();
                s->Free();
                t->Free();
            }
}

// The wheel over an editor whose list or calendar is open goes to the drop-down first.
TEST_F(X11Tools, WheelGoesToTheOpenDropDown) {
    auto* c = ComboWithItsListOpen();
    ASSERT_TRUE(c->ListVisible());
    MoveTo(c, Middle(c));
    Wheel(-1);
    EXPECT_TRUE(WaitUntil([&] { return c->PopupListbox()->TopIndex() > 0; })) << "the list scrolls";
    EXPECT_EQ(c->Text(), QStringLiteral("Item 0"));
    Key("Escape");

    auto* d = DateEditWithItsCalendar(nullptr, 60);
    ASSERT_TRUE(d->CalendarVisible());
    MoveTo(d, Middle(d));
    Wheel(-1);
    auto* cal = static_cast<TMonthCalendar*>(d->DropDownCalendar());
    EXPECT_TRUE(WaitUntil([&] { return cal->Date() == EncodeDate(2001, 2, 4); })) << "the calendar moves on";
    EXPECT_EQ(VarToDateTime(d->Value()), EncodeDate(2001, 2, 3));
    Key("Escape");
}

// Typed keys reach OnKeyPress before the editor's own checks, and the open list shows the item
// that typing completed to, so Enter takes it.
TEST_F(X11Tools, TypedKeysAndTheCompletedItem) {
    auto* n = Editor<TDBNumberEditEh>();
    n->OnKeyPress = TKeyPressEvent::Callable([](TObject*, Char& Key) {
        if (Key == QLatin1Char('k')) Key = QLatin1Char('7');
    });
    Focus(n);
    Type(QStringLiteral("4k"));
    EXPECT_EQ(n->Text(), QStringLiteral("47"));

    auto* c = Editor<TDBComboBoxEh>(60);
    c->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    c->DropDownBox()->AutoDrop = true;
    Focus(c);
    Type(QStringLiteral("b"));
    ASSERT_TRUE(WaitUntil([&] { return c->ListVisible(); }));
    Key("Return");
    EXPECT_TRUE(WaitUntil([&] { return !c->ListVisible(); }));
    EXPECT_EQ(c->Text(), QStringLiteral("Banana"));
}

// A key combo: a press on its text opens the list; dragged onto an item and released there, the
// item is taken. A click in its read-only text does not move the caret.
TEST_F(X11Tools, KeyComboPressDragPicksAndKeepsTheCaret) {
    auto* c = Editor<TDBComboBoxEh>();
    c->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    c->KeyItems()->SetText(QStringLiteral("A\nB\nC"));
    c->SetValue(Variant(QStringLiteral("A")));
    MoveTo(c, QPoint(20, 12));
    Press();
    ASSERT_TRUE(WaitUntil([&] { return c->ListVisible(); }));
    DragDownToItem(c->PopupListbox(), 2);
    Release();
    EXPECT_TRUE(WaitUntil([&] { return !c->ListVisible(); }));
    EXPECT_EQ(c->Text(), QStringLiteral("Cherry"));
    EXPECT_EQ(VarToStr(c->Value()), QStringLiteral("C"));

    // The caret stays where it was when the text is clicked (the list opens and is closed again).
    c->SetSelStart(0);
    c->SetSelLength(0);
    Click(c, QPoint(40, 12));
    ASSERT_TRUE(WaitUntil([&] { return c->ListVisible(); }));
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !c->ListVisible(); }));
    EXPECT_EQ(c->SelStart(), 0);
    EXPECT_EQ(c->Widget()->cursor().shape(), Qt::ArrowCursor);
}

// Leaving a masked edit with Tab while its caret sits at the end (nothing selected) leaves the
// caret two positions back.
TEST_F(X11Tools, MaskedEditCaretOnTabOut) {
    auto* e = Editor<TCustomDBEditEh>();
    e->SetEditMask(QStringLiteral("00-00;1;_"));
    auto* other = Editor<TCustomDBEditEh>(60);
    Focus(e);
    Type(QStringLiteral("1234"));
    Key("End");
    EXPECT_EQ(e->SelStart(), 5);
    EXPECT_EQ(e->SelLength(), 0);
    Key("Tab");
    ASSERT_TRUE(WaitUntil([&] { return other->Focused(); }));
    EXPECT_EQ(e->SelStart(), 3);
    EXPECT_EQ(e->Text(), QStringLiteral("12-34"));
}

// A click on the edit's image does not move the caret; a click on the text does.
TEST_F(X11Tools, ClickOnTheImageKeepsTheCaret) {
    TCustomImageList images(16, 16);
    TBitmap bmp;
    bmp.SetSize(16, 16);
    images.Add(&bmp, nullptr);
    auto* e = Editor<TCustomDBEditEh>();
    e->EditImage()->SetImages(&images);
    e->EditImage()->SetVisible(true);
    e->SetText(QStringLiteral("abcdef"));
    Focus(e);
    e->SetSelStart(6);
    e->SetSelLength(0);
    const TRect image = e->ImageRect();
    ASSERT_FALSE(image.IsEmpty());
    Click(e, QPoint((image.Left + image.Right) / 2, e->Height() / 2));
    Settle();
    EXPECT_EQ(e->SelStart(), 6);
    Click(e, QPoint(image.Right + 1, e->Height() / 2));
    EXPECT_TRUE(WaitUntil([&] { return e->SelStart() <= 1; })) << e->SelStart();

    // The arrow over the image, the text cursor over the text.
    QLineEdit* line = qobject_cast<QLineEdit*>(e->Widget());
    if (!line) line = e->Widget()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    MoveTo(e, QPoint((image.Left + image.Right) / 2, e->Height() / 2));
    EXPECT_TRUE(WaitUntil([&] { return line->cursor().shape() == Qt::ArrowCursor; }));
    MoveTo(e, QPoint(image.Right + 10, e->Height() / 2));
    EXPECT_TRUE(WaitUntil([&] { return line->cursor().shape() == Qt::IBeamCursor; }));
}

// A key combo: a second click on its text while the list is open closes the list again; the
// first click's press is the one that opened it.
TEST_F(X11Tools, KeyComboSecondClickOnTheTextClosesTheList) {
    auto* c = Editor<TDBComboBoxEh>();
    c->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    c->KeyItems()->SetText(QStringLiteral("A\nB\nC"));
    c->SetValue(Variant(QStringLiteral("B")));
    int drops = 0, closes = 0;
    c->OnDropDown = TNotifyEvent::Callable([&](TObject*) { ++drops; });
    c->OnCloseUp = TCloseUpEventEh::Callable([&](TObject*, bool) { ++closes; });
    Click(c, QPoint(30, 12));
    ASSERT_TRUE(WaitUntil([&] { return c->ListVisible(); }));
    EXPECT_EQ(drops, 1);
    // Far enough from the first click not to make a double click.
    Click(c, QPoint(90, 12));
    EXPECT_TRUE(WaitUntil([&] { return !c->ListVisible(); }));
    Settle();
    EXPECT_FALSE(c->ListVisible());
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(VarToStr(c->Value()), QStringLiteral("B"));
}

// A spin button pressed on one half and released over the other half is not clicked, however
// many moves the drag takes; pressed and released on one half it is.
TEST_F(X11Tools, SpinPressDraggedOntoTheOtherHalfDoesNotClick) {
    auto* n = Editor<TDBNumberEditEh>();
    n->EditButton()->SetStyle(ebsUpDownEh);
    n->EditButton()->SetVisible(true);
    int clicks = 0;
    n->OnButtonClick = TButtonClickEventEh::Callable([&](TObject*, bool&) { ++clicks; });
    Settle();
    ASSERT_GE(n->EditButtonControlCount(), 1);
    TEditButtonControlEh* b = n->EditButtonControl(0);
    ASSERT_TRUE(b->Visible());
    const int x = b->Width() / 2, h = b->Height();
    for (const bool fromTop : {true, false}) {
        SCOPED_TRACE(fromTop ? "upper half" : "lower half");
        const int from = fromTop ? 2 : h - 3, to = fromTop ? h - 3 : 2;
        MoveTo(b, QPoint(x, from));
        Press();
        EXPECT_EQ(b->State(), bsDown);
        for (int i = 1; i <= 4; ++i)
            MoveTo(b, QPoint(x, from + (to - from) * i / 4));
        EXPECT_EQ(b->State(), bsUp);
        Release();
        Settle();
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(b->State(), bsUp);
    }
    Click(b, QPoint(x, 2));
    EXPECT_TRUE(WaitUntil([&] { return clicks == 1; }));
}

// The main button of a plain edit, which has nothing of its own to drop down, comes up after
// every press: clicked, by its key, and pressed and let go off the button; a click runs
// OnButtonClick once and the button looks as it did before.
TEST_F(X11Tools, PlainEditButtonComesUpAfterEachPress) {
    auto* other = Editor<TCustomDBEditEh>(250);
    for (const TEditButtonStyleEh style : {ebsEllipsisEh, ebsDropDownEh, ebsGlyphEh}) {
        auto* e = Editor<TCustomDBEditEh>(10 + 30 * int(style));
        e->EditButton()->SetStyle(style);
        e->EditButton()->SetVisible(true);
        e->EditButton()->SetShortCut(ShortCut(VK_F4, TShiftState{}));
        int clicks = 0;
        e->OnButtonClick = TButtonClickEventEh::Callable([&](TObject*, bool&) { ++clicks; });
        Settle();
        TEditButtonControlEh* b = e->EditButtonControl(0);
        const TPoint at = b->ClientToScreen({0, 0});
        const QRect onScreen(at.X, at.Y, b->Width(), b->Height());
        const QPoint middle(b->Width() / 2, b->Height() / 2);
        Focus(other);
        MoveToScreen({5, 5});
        const QImage before = SteadyScreenImage(onScreen);
        struct Route {
            const char* Name;
            int Clicks;
            std::function<void()> Do;
        };
        const std::vector<Route> routes = {
            {"a click", 1, [&] { Click(b, middle); }},
            {"a second click", 1, [&] { Click(b, middle); }},
            {"its key", 1,
             [&] {
                 Focus(e);
                 Key("F4");
             }},
            {"a press let go off the button", 0,
             [&] {
                 MoveTo(b, middle);
                 Press();
                 MoveTo(b, {middle.x(), b->Height() + 20});
                 Release();
             }},
        };
        for (const Route& r : routes) {
            SCOPED_TRACE(std::to_string(int(style)) + ", " + r.Name);
            const int before = clicks;
            r.Do();
            MoveToScreen({5, 5});
            EXPECT_EQ(clicks, before + r.Clicks);
            EXPECT_FALSE(b->AlwaysDown());
            EXPECT_FALSE(b->Down());
            EXPECT_EQ(b->State(), bsUp);
        }
        // The focused edit shows its button active: with the focus elsewhere it is as it was.
        Focus(other);
        EXPECT_TRUE(WaitUntil([&] { return ScreenImage(onScreen) == before; }));
    }
}

// Classic drawing: a flat edit's button looks active while the pointer is anywhere over the edit,
// also after it came back from the button onto the text, and at rest again once it has left.
TEST_F(X11Tools, FlatEditButtonIsActiveWhileThePointerIsOverTheEdit) {
    const bool themesWere = ThemesInUse();
    SetThemesInUse(false);
    auto* other = Editor<TCustomDBEditEh>(200);
    auto* e = Editor<TCustomDBEditEh>();
    e->SetFlat(true);
    e->EditButton()->SetVisible(true);
    e->EditButton()->SetStyle(ebsEllipsisEh);
    Focus(other);
    TEditButtonControlEh* b = e->EditButtonControl(0);
    const TPoint at = b->ClientToScreen({0, 0});
    const QRect onScreen(at.X, at.Y, b->Width(), b->Height());
    // The screen shows a repaint a moment after the program took the move: wait for the look.
    const auto shows = [&](const QImage& look) {
        return WaitUntil([&] { return ScreenImage(onScreen) == look; });
    };
    MoveToScreen({5, 5});
    ASSERT_TRUE(WaitUntil([&] { return !b->Active(); }));
    Settle();
    const QImage rest = SteadyScreenImage(onScreen);
    MoveTo(e, {20, e->Height() / 2});
    EXPECT_TRUE(WaitUntil([&] { return b->Active(); }));
    QImage active;
    EXPECT_TRUE(WaitUntil([&] {
        active = ScreenImage(onScreen);
        return active != rest;
    }));
    MoveTo(b, {b->Width() / 2, b->Height() / 2});
    EXPECT_TRUE(b->Active());
    MoveTo(e, {20, e->Height() / 2});
    EXPECT_TRUE(b->Active());
    EXPECT_TRUE(shows(active));
    MoveToScreen({5, 5});
    EXPECT_TRUE(WaitUntil([&] { return !b->Active(); }));
    EXPECT_TRUE(shows(rest));
    SetThemesInUse(themesWere);
}

// A glyph button's state images, read from the screen, themed and classic: the normal image at
// rest, the hot one under the pointer, the pressed one while held, the normal one again once the
// pointer has left; a disabled button draws its disabled image greyed.
TEST_F(X11Tools, GlyphButtonShowsItsStateImages) {
    const bool themesWere = ThemesInUse();
    for (const bool themes : {true, false}) {
        SCOPED_TRACE(themes ? "themed" : "classic");
        SetThemesInUse(themes);
        auto* e = Editor<TCustomDBEditEh>(themes ? 10 : 60);
        e->EditButton()->SetVisible(true);
        e->EditButton()->SetStyle(ebsGlyphEh);
        e->EditButton()->SetWidth(20);
        const auto solid = [&](QColor c) {
            auto* l = Create<TImageList>(Form);
            l->SetWidth(8);
            l->SetHeight(8);
            QImage img(8, 8, QImage::Format_ARGB32);
            img.fill(c);
            l->AddQImage(img);
            return l;
        };
        TEditButtonImagesEh* images = e->EditButton()->Images();
        images->SetNormalImages(solid(Qt::red));
        images->SetHotImages(solid(Qt::green));
        images->SetPressedImages(solid(Qt::blue));
        images->SetDisabledImages(solid(Qt::magenta));
        Settle();
        TEditButtonControlEh* b = e->EditButtonControl(0);
        const QPoint middle(b->Width() / 2, b->Height() / 2);
        const auto centre = [&] {
            const TPoint p = b->ClientToScreen({middle.x(), middle.y()});
            return QColor(ScreenImage(QRect(p.X, p.Y, 1, 1)).pixel(0, 0));
        };
        const auto shows = [&](QColor c) { return WaitUntil([&] { return centre() == c; }); };
        MoveToScreen({5, 5});
        EXPECT_TRUE(shows(Qt::red)) << "at rest: " << centre().name().toStdString();
        MoveTo(b, middle);
        EXPECT_TRUE(shows(Qt::green)) << "hot: " << centre().name().toStdString();
        Press();
        EXPECT_TRUE(shows(Qt::blue)) << "pressed: " << centre().name().toStdString();
        Release();
        MoveToScreen({5, 5});
        EXPECT_TRUE(shows(Qt::red)) << "after: " << centre().name().toStdString();
        e->EditButton()->SetEnabled(false);
        Settle();
        EXPECT_EQ(b->GetState(), ebstDisabledEh);
        const QColor disabled =
            ScreenOnceShown(centre, [](const QColor& c) { return c.saturation() == 0 && c != QColor(Qt::white); });
        EXPECT_EQ(disabled.saturation(), 0) << disabled.name().toStdString();
        EXPECT_NE(disabled, QColor(Qt::white));
    }
    SetThemesInUse(themesWere);
}

// Buttons linked to an action, the main one and an extra one: a click or the action's short cut
// runs it once and leaves the button up; the buttons follow the action's Enabled (a click on a
// disabled one runs nothing), Visible and Hint.
TEST_F(X11Tools, EditButtonsFollowTheirActionAndRunItOnce) {
    auto* e = Editor<TCustomDBEditEh>();
    auto* action = Create<TAction>(Form);
    int runs = 0;
    action->OnExecute = TNotifyEvent::Callable([&](TObject*) { ++runs; });
    action->SetHint(QStringLiteral("Run it"));
    TEditButtonEh* extra = e->EditButtons()->Add();
    extra->SetStyle(ebsEllipsisEh);
    extra->SetAction(action);
    e->EditButton()->SetAction(action);
    Settle();
    ASSERT_EQ(e->EditButtonControlCount(), 2);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i ? "extra button" : "main button");
        TEditButtonControlEh* b = e->EditButtonControl(i);
        EXPECT_TRUE(b->Visible());
        EXPECT_EQ(b->Hint(), QStringLiteral("Run it"));
        const int before = runs;
        Click(b, {b->Width() / 2, b->Height() / 2});
        EXPECT_EQ(runs, before + 1);
        EXPECT_FALSE(b->Down());
        EXPECT_EQ(b->State(), bsUp);
        action->SetEnabled(false);
        Settle();
        EXPECT_FALSE(b->Enabled());
        Click(b, {b->Width() / 2, b->Height() / 2});
        EXPECT_EQ(runs, before + 1);
        action->SetEnabled(true);
        Settle();
        EXPECT_TRUE(b->Enabled());
    }
    action->SetHint(QStringLiteral("Other"));
    action->SetShortCut(ShortCut(VK_F4, TShiftState{}));
    Settle();
    EXPECT_EQ(e->EditButtonControl(1)->Hint(), QStringLiteral("Other"));
    const int before = runs;
    Focus(e);
    Key("F4");
    EXPECT_EQ(runs, before + 1);
    action->SetVisible(false);
    Settle();
    for (int i : {0, 1}) {
        EXPECT_FALSE(e->EditButtonControl(i)->Visible()) << i;
        EXPECT_EQ(e->EditButtonControl(i)->Width(), 0) << i;
    }
}

// A number edit's spin button: a click on the upper half steps up and on the lower half down,
// Up and Down step, the wheel over the button steps, and none of them changes a read-only edit.
// On the screen the halves of the odd-high button are height div 2 rows each with the middle row
// in the window colour, and a press shows on its own half only.
TEST_F(X11Tools, SpinButtonStepsByHalvesKeysAndWheel) {
    auto* n = Editor<TDBNumberEditEh>();
    n->SetHeight(25);
    n->EditButton()->SetStyle(ebsUpDownEh);
    n->EditButton()->SetVisible(true);
    n->SetValue(Variant(5.0));
    Settle();
    TEditButtonControlEh* b = n->EditButtonControl(0);
    ASSERT_EQ(b->Height() % 2, 1);
    const int h = b->Height(), half = h / 2, x = b->Width() / 2;
    const auto value = [&] { return n->Value().AsDouble(); };
    const TPoint at = b->ClientToScreen({0, 0});
    const QRect onScreen(at.X, at.Y, b->Width(), h);
    const auto rowsDiffer = [](const QImage& a, const QImage& b, int from, int to) {
        for (int y = from; y < to; ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) return true;
        return false;
    };
    MoveToScreen({5, 5});
    const int32_t rgb = ColorToRGB(clWindow);
    const QColor window(rgb & 0xff, (rgb >> 8) & 0xff, (rgb >> 16) & 0xff);
    const QImage rest = ScreenOnceShown([&] { return ScreenImage(onScreen); },
                                        [&](const QImage& img) {
                                            for (int x0 = 0; x0 < img.width(); ++x0)
                                                if (QColor(img.pixel(x0, half)) != window) return false;
                                            return !img.isNull();
                                        });
    for (int x0 = 0; x0 < rest.width(); ++x0)
        EXPECT_EQ(QColor(rest.pixel(x0, half)), window) << "middle row, x " << x0;
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper half" : "lower half");
        MoveTo(b, {x, upper ? 2 : h - 3});
        const double start = value();
        Press();
        // The press steps once at once; held on a loaded machine, the repeat may add more
        // before the release, which is the button's business, not this check's.
        EXPECT_EQ(value(), start + (upper ? 1 : -1));
        // The pressed half shows once the repaint has reached the screen.
        QImage pressed;
        EXPECT_TRUE(WaitUntil([&] {
            pressed = ScreenImage(onScreen);
            return rowsDiffer(rest, pressed, upper ? 0 : half + 1, upper ? half : h) &&
                   !rowsDiffer(rest, pressed, upper ? half : 0, upper ? h : half + 1);
        }));
        Release();
        EXPECT_FALSE(rowsDiffer(rest, pressed, upper ? half : 0, upper ? h : half + 1));
    }
    n->SetValue(Variant(5.0));
    struct Step {
        const char* Route;
        double Change;
        std::function<void()> Do;
    };
    const std::vector<Step> steps = {
        {"Up", 1, [] { Key("Up"); }},
        {"Down", -1, [] { Key("Down"); }},
        {"the wheel up over the button", 1,
         [&] {
             MoveTo(b, {x, h / 2});
             Wheel(1);
         }},
        {"the wheel down over the button", -1,
         [&] {
             MoveTo(b, {x, h / 2});
             Wheel(-1);
         }},
        {"a click on the upper half", 1,
         [&] {
             Click(b, {x, 2});
         }},
        {"a click on the lower half", -1,
         [&] {
             Click(b, {x, h - 3});
         }},
    };
    for (const bool readOnly : {false, true}) {
        n->SetReadOnly(readOnly);
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.Route) + (readOnly ? ", read-only" : ""));
            Focus(n);
            const double before = value();
            s.Do();
            EXPECT_EQ(value(), before + (readOnly ? 0 : s.Change));
        }
    }
}

// A spin button held while an error box opens: the release goes to the box, and the button
// comes up and stops repeating instead of staying down and going on by itself.
TEST_F(X11Tools, SpinHoldEndsWhenAnErrorBoxTakesTheRelease) {
    auto* n = Editor<TDBNumberEditEh>();
    n->EditButton()->SetStyle(ebsUpDownEh);
    n->EditButton()->SetVisible(true);
    int downs = 0;
    n->OnButtonDown = TButtonDownEventEh::Callable([&](TObject*, bool, bool&, bool&) {
        if (++downs == 2) throw Exception(QStringLiteral("step failed"));
    });
    Settle();
    TEditButtonControlEh* b = n->EditButtonControl(0);
    const TExceptionEvent saved = Application->OnException;
    Application->OnException = TExceptionEvent();
    int boxes = 0;
    bool repeatingUnderTheBox = false;
    auto watch = WatchMessageBoxes([&](QMessageBox* box) {
        ++boxes;
        // The failed step has ended the repeating, with the button still held.
        repeatingUnderTheBox = b->RepeatTimer() && b->RepeatTimer()->Enabled();
        Release();
        QAbstractButton* ok = box->buttons().value(0);
        if (!ok) return;
        MoveToScreen(ok->mapToGlobal(ok->rect().center()));
        Press();
        Release();
    });
    MoveTo(b, QPoint(b->Width() / 2, 2));
    Press();
    const bool answeredBox = WaitUntil([&] { return boxes == 1 && !QApplication::activeModalWidget(); },
                                       std::chrono::milliseconds(5000));
    watch.reset();
    Application->OnException = saved;
    ASSERT_TRUE(answeredBox);
    // The pointer comes back over the button with no button held.
    MoveTo(b, QPoint(b->Width() / 2, 3));
    Settle();
    EXPECT_EQ(b->State(), bsUp);
    EXPECT_EQ(b->ButtonNum(), 0);
    EXPECT_TRUE(b->RepeatTimer() && !b->RepeatTimer()->Enabled());
    EXPECT_FALSE(repeatingUnderTheBox);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(boxes, 1);
}

// A bound number edit refuses a character with a beep, as a bound edit does; an accepted one
// does not beep.
TEST_F(X11Tools, BoundNumberEditBeepsOnARefusedCharacter) {
    auto* n = Editor<TDBNumberEditEh>();
    n->SetDataSource(OneValue(QStringLiteral("Price"), ftFloat, Variant(12.0)));
    n->SetDataField(QStringLiteral("Price"));
    Focus(n);
    Key("End");
    const int before = MessageBeepCount();
    Type(QStringLiteral("x"));
    EXPECT_EQ(MessageBeepCount(), before + 1);
    EXPECT_EQ(n->Text(), QStringLiteral("12"));
    Type(QStringLiteral("3"));
    EXPECT_EQ(MessageBeepCount(), before + 1);
    EXPECT_EQ(n->Text(), QStringLiteral("123"));
}

// A number edit bound to a 64-bit integer, BCD, FMTBcd or Currency field shows the field's every
// digit; entered and left by the user it changes nothing, and digits typed are written as typed.
TEST_F(X11Tools, BoundNumberEditKeepsEveryDigitOfAnExactField) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(QStringLiteral("B"), ftBCD, 4)->SetPrecision(18);
    t->FieldDefs()->Add(QStringLiteral("L"), ftLargeint);
    t->FieldDefs()->Add(QStringLiteral("F"), ftFMTBcd, 8)->SetPrecision(24);
    t->FieldDefs()->Add(QStringLiteral("C"), ftCurrency);
    t->CreateDataSet();
    // Shown as plain digits, as the others are.
    dynamic_cast<TFloatField*>(t->FieldByName(QStringLiteral("C")))->SetCurrency(false);
    t->AppendRecord({Variant(Currency::FromScaled(123456789012345678)), Variant(Int64(9007199254740993)),
                     Variant(QStringLiteral("123456789012.12345678")),
                     Variant(Currency::FromScaled(123456789012345678))});
    auto* ds = Create<TDataSource>(Form);
    ds->SetDataSet(t);
    Editor<TDBNumberEditEh>(130); // takes the focus from the others by Tab
    const struct {
        const char* Field;
        unsigned Places;
        const char* Shown;
        const char* Typed;
    } cases[] = {
        {"B", 4, "12345678901234.5678", "98765432109876.5432"},
        {"L", 0, "9007199254740993", "9007199254740995"},
        {"F", 8, "123456789012.12345678", "987654321098.76543211"},
        {"C", 4, "12345678901234.5678", "98765432109876.5432"},
    };
    int top = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        auto* e = Editor<TDBNumberEditEh>(top);
        top += 40;
        e->SetDecimalPlaces(c.Places);
        e->SetDataSource(ds);
        e->SetDataField(QString::fromLatin1(c.Field));
        TField* f = t->FieldByName(QString::fromLatin1(c.Field));
        const String shown = QString::fromLatin1(c.Shown), typed = QString::fromLatin1(c.Typed);
        Settle();
        EXPECT_EQ(e->Text(), shown);
        Click(e, Middle(e));
        ASSERT_TRUE(WaitUntil([&] { return e->Focused(); }));
        EXPECT_EQ(e->Text(), shown);
        Key("Tab");
        ASSERT_TRUE(WaitUntil([&] { return !e->Focused(); }));
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(f->AsString(), shown);
        EXPECT_EQ(e->Text(), shown);
        Click(e, Middle(e));
        ASSERT_TRUE(WaitUntil([&] { return e->Focused(); }));
        Key("ctrl+a");
        Type(typed);
        EXPECT_EQ(e->Text(), typed);
        Key("Tab");
        ASSERT_TRUE(WaitUntil([&] { return !e->Focused(); }));
        t->CheckBrowseMode();
        EXPECT_EQ(f->AsString(), typed);
    }
}

// The calculator of a number edit bound to an exact field shows 15 digits. Opened by its button
// and taken with Enter as it is, it leaves the field's value and the record alone; a number
// worked out on it goes to the field as the display's digits, whole where the display has an
// exponent, with no double on the way.
TEST_F(X11Tools, NumberEditCalculatorKeepsAnExactValueItDidNotChange) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(QStringLiteral("L"), ftLargeint);
    t->FieldDefs()->Add(QStringLiteral("C"), ftCurrency);
    t->FieldDefs()->Add(QStringLiteral("F"), ftFMTBcd, 17)->SetPrecision(20);
    t->CreateDataSet();
    t->AppendRecord({Variant(Int64(9007199254740993)), Variant(Currency::FromScaled(123456789012345678)),
                     Variant(QStringLiteral("0.12345678901234567"))});
    auto* ds = Create<TDataSource>(Form);
    ds->SetDataSet(t);
    const struct {
        const char* Field;
        const char* Stored;
        const char* Shown;  // the calculator's display
        const char* Worked; // keys typed on the calculator before Enter
        const char* Result; // what the field holds then
    } cases[] = {
        {"L", "9007199254740993", "9.00719925474099E15", "*10=", "90071992547409900"},
        {"C", "12345678901234.5678", "12345678901234.6", "+1=", "12345678901235.6"},
        {"F", "0.12345678901234567", "0.123456789012346", "+1=", "1.12345678901235"},
    };
    int top = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        auto* e = Editor<TDBNumberEditEh>(top);
        top += 40;
        e->EditButton()->SetVisible(true);
        e->SetDataSource(ds);
        e->SetDataField(QString::fromLatin1(c.Field));
        TField* f = t->FieldByName(QString::fromLatin1(c.Field));
        ASSERT_EQ(f->AsString().toStdString(), c.Stored);
        Settle();
        ASSERT_GE(e->EditButtonControlCount(), 1);
        TEditButtonControlEh* b = e->EditButtonControl(0);
        auto* calc = dynamic_cast<TCalculatorEh*>(e->PopupCalculator());
        ASSERT_NE(calc, nullptr);
        const auto openCalculator = [&] {
            Click(b, Middle(b));
            return WaitUntil([&] { return e->CalculatorVisible(); });
        };
        ASSERT_TRUE(openCalculator());
        EXPECT_EQ(calc->DisplayText().toStdString(), c.Shown);
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return !e->CalculatorVisible(); }));
        EXPECT_EQ(t->State(), dsBrowse);
        t->CheckBrowseMode();
        EXPECT_EQ(f->AsString().toStdString(), c.Stored);

        ASSERT_TRUE(openCalculator());
        Type(QString::fromLatin1(c.Worked));
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return !e->CalculatorVisible(); }));
        t->CheckBrowseMode();
        EXPECT_EQ(f->AsString().toStdString(), c.Result);
    }
}

// A key with nothing to change in a bound edit (a character past the field's size, Backspace at
// the start, Delete or a cut at the end with nothing selected) leaves the record in browse state
// and unmarked; a key that does change the text still starts the edit.
TEST_F(X11Tools, BoundEditKeyWithNothingToChangeLeavesTheRecord) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(QStringLiteral("Name"), ftString, 6);
    t->CreateDataSet();
    t->AppendRecord({Variant(QStringLiteral("Abcdef"))});
    auto* ds = Create<TDataSource>(Form);
    ds->SetDataSet(t);
    auto* e = Editor<TDBComboBoxEh>(); // a text edit while it has no items
    e->SetDataSource(ds);
    e->SetDataField(QStringLiteral("Name"));
    const struct {
        const char* Name;
        const char* Keys[2];
    } cases[] = {
        {"full, a character", {"End", "g"}},
        {"Backspace at the start", {"Home", "BackSpace"}},
        {"Delete at the end", {"End", "Delete"}},
        {"Ctrl+X at the end", {"End", "ctrl+x"}},
        {"Shift+Delete at the end", {"End", "shift+Delete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Focus(e);
        ASSERT_EQ(t->State(), dsBrowse);
        for (const char* k : c.Keys)
            Key(k);
        Settle();
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(e->Text(), QStringLiteral("Abcdef"));
        if (t->State() != dsBrowse) t->Cancel();
    }
    Key("BackSpace");
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_EQ(e->Text(), QStringLiteral("Abcde"));
    t->Cancel();
}

// A date or a time typed as it is written, separators and all, is what the edit shows and
// keeps: a separator typed after a full element is the one the caret has just passed, and one
// typed after a short element ends it. No separator is refused with a beep.
TEST_F(X11Tools, DateAndTimeTypedAsWritten) {
    const DayFirstFormats formats;
    const struct {
        TDateTimeKindEh Kind;
        const char* Typed;
        const char* Shown; // after leaving the edit
        TDateTime Value;   // the date part for a date, the time of day for a time
    } cases[] = {
        {dtkDateEh, "31.12.2025", "31.12.2025", EncodeDate(2025, 12, 31)},
        {dtkDateEh, "05.06.1999", "05.06.1999", EncodeDate(1999, 6, 5)},
        {dtkDateEh, "1.2.2025", "01.02.2025", EncodeDate(2025, 2, 1)},
        {dtkDateEh, "5.6.1999", "05.06.1999", EncodeDate(1999, 6, 5)},
        {dtkDateEh, "31.1.2025", "31.01.2025", EncodeDate(2025, 1, 31)},
        {dtkDateEh, "1.12.2025", "01.12.2025", EncodeDate(2025, 12, 1)},
        {dtkTimeEh, "23:45:10", "23:45:10", EncodeTime(23, 45, 10, 0)},
        {dtkTimeEh, "7:5:9", "07:05:09", EncodeTime(7, 5, 9, 0)},
        {dtkTimeEh, "07:5:09", "07:05:09", EncodeTime(7, 5, 9, 0)},
        {dtkDateTimeEh, "31.12.2025 23:45:10", "31.12.2025 23:45:10",
         EncodeDate(2025, 12, 31) + EncodeTime(23, 45, 10, 0)},
        {dtkDateTimeEh, "1.2.2025 7:5:9", "01.02.2025 07:05:09",
         EncodeDate(2025, 2, 1) + EncodeTime(7, 5, 9, 0)},
    };
    auto* e = Editor<TDBDateTimeEditEh>();
    auto* other = Editor<TEdit>(60);
    e->SetKind(dtkDateTimeEh);
    ASSERT_EQ(e->EditFormat().toStdString(), "DD/MM/YYYY HH:NN:SS");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        e->SetKind(c.Kind);
        e->SetValue(Variant::FromNull());
        Focus(e);
        const int beeps = MessageBeepCount();
        Type(QString::fromLatin1(c.Typed));
        EXPECT_EQ(MessageBeepCount(), beeps);
        Key("Tab");
        ASSERT_TRUE(WaitUntil([&] { return other->Focused(); }));
        EXPECT_EQ(e->Text().toStdString(), c.Shown);
        const TDateTime v = VarToDateTime(e->Value());
        if (c.Kind == dtkTimeEh)
            EXPECT_NEAR(v - std::floor(v), c.Value, 1e-9);
        else
            EXPECT_EQ(v, c.Value);
    }
}

// Typed over a date or a time the edit shows, from the start of an element: a separator that ends
// a short element ends it there, the digits of the old value after the caret do not stay in it.
TEST_F(X11Tools, ShortElementTypedOverAValueEndsAtItsSeparator) {
    const DayFirstFormats formats;
    auto* e = Editor<TDBDateTimeEditEh>();
    auto* other = Editor<TEdit>(60);
    const struct {
        TDateTimeKindEh Kind;
        TDateTime Value;
        const char* Typed; // after Home
        const char* Shown;
    } cases[] = {
        {dtkDateEh, EncodeDate(2001, 2, 3), "5.7.1999", "05.07.1999"},
        {dtkTimeEh, EncodeTime(23, 45, 10, 0), "7:5:9", "07:05:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        e->SetKind(c.Kind);
        e->SetValue(VarFromDateTime(c.Value));
        Focus(e);
        Key("Home");
        Type(QString::fromLatin1(c.Typed));
        Key("Tab");
        ASSERT_TRUE(WaitUntil([&] { return other->Focused(); }));
        EXPECT_EQ(e->Text().toStdString(), c.Shown);
    }
}

// An editable combo box entered by Tab or Shift+Tab selects its whole text, as an edit does, so
// what is typed replaces it; a click in the text places the caret and selects nothing.
TEST_F(X11Tools, EditableCombosEnteredByTabSelectTheirText) {
    const QString speeds = QStringLiteral("2400\n9600\n11200\n38400\n57600\n115200");
    auto* first = Editor<TEdit>(10);
    auto* plain = Editor<TComboBox>(50);
    plain->SetStyle(csDropDown);
    plain->Items()->SetText(speeds);
    plain->SetMaxLength(6);
    auto* data = Editor<TDBComboBoxEh>(90);
    data->Items()->SetText(speeds);
    data->SetMaxLength(6);
    auto* last = Editor<TEdit>(130);
    const struct {
        const char* Name;
        TWinControl* Combo;
        TWinControl* Before;
        TWinControl* After;
    } combos[] = {{"TComboBox", plain, first, data}, {"TDBComboBoxEh", data, plain, last}};
    for (const auto& c : combos) {
        for (bool back : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (back ? " shift+Tab" : " Tab"));
            c.Combo->SetText(QStringLiteral("9600"));
            Focus(back ? c.After : c.Before);
            Key(back ? "shift+Tab" : "Tab");
            ASSERT_TRUE(WaitUntil([&] { return c.Combo->Focused(); }));
            Type(QStringLiteral("19200"));
            EXPECT_EQ(c.Combo->Text().toStdString(), "19200");
        }
        SCOPED_TRACE(std::string(c.Name) + " click");
        c.Combo->SetText(QStringLiteral("9600"));
        Focus(c.Before);
        Click(c.Combo, {12, c.Combo->Height() / 2});
        ASSERT_TRUE(WaitUntil([&] { return c.Combo->Focused(); }));
        Type(QStringLiteral("5"));
        EXPECT_EQ(c.Combo->Text().size(), 5) << c.Combo->Text().toStdString();
    }
}

namespace {

class X11Editors : public X11Tools {
protected:
    // A key combo over Apple, Banana and Cherry (keys A, B, C) at A, or a text combo over the
    // same items.
    TDBComboBoxEh* Combo(int Top, bool KeyBased) {
        auto* c = Editor<TDBComboBoxEh>(Top);
        c->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
        if (KeyBased) {
            c->KeyItems()->SetText(QStringLiteral("A\nB\nC"));
            c->SetValue(Variant(QStringLiteral("A")));
        } else {
            c->SetText(QStringLiteral("Apple"));
        }
        return c;
    }
};

// Right-clicks the control and answers how many menus showed; each is closed as it shows.
int MenusOnRightClick(TControl* Control) {
    int shown = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ++shown;
            menu->close();
        }
    }));
    poll.start();
    // The menus run their loops inside the release: all of them are over when the click is.
    Click(Control, {Control->Width() / 2, Control->Height() / 2}, 3);
    Settle();
    return shown;
}

} // namespace

// A right click brings one context menu, and its OnPopup runs once: on a key combo as on a text
// combo and a plain edit, with a popup menu of their own or with the edit's menu.
TEST_F(X11Editors, RightClickShowsOneContextMenu) {
    auto* menu = Create<TPopupMenu>(Form);
    auto* item = new TMenuItem(menu);
    item->SetCaption(QStringLiteral("Item"));
    menu->Items()->Add(item);
    int popups = 0;
    menu->OnPopup = TNotifyEvent::Callable([&](TObject*) { ++popups; });
    TCustomDBEditEh* const editors[] = {Combo(10, true), Combo(50, false), Editor<TCustomDBEditEh>(90)};
    const char* const names[] = {"key combo", "text combo", "plain edit"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        TCustomDBEditEh* e = editors[i];
        e->SetPopupMenu(menu);
        popups = 0;
        EXPECT_EQ(MenusOnRightClick(e), 1) << "with a popup menu";
        EXPECT_EQ(popups, 1);
        e->SetPopupMenu(nullptr);
        popups = 0;
        EXPECT_EQ(MenusOnRightClick(e), 1) << "with the edit's menu";
        EXPECT_EQ(popups, 0);
    }
}

// A press on the drop-down button opens the list; dragged onto an item and released there, it
// picks that item and closes the list. The button's next click then closes a list again.
TEST_F(X11Editors, ButtonPressDraggedOntoAnItemPicksIt) {
    for (const bool keyBased : {true, false}) {
        SCOPED_TRACE(keyBased ? "key combo" : "text combo");
        TDBComboBoxEh* c = Combo(keyBased ? 10 : 60, keyBased);
        Settle();
        ASSERT_GE(c->EditButtonControlCount(), 1);
        TEditButtonControlEh* button = c->EditButtonControl(0);
        const QPoint onButton(button->Width() / 2, button->Height() / 2);
        MoveTo(button, onButton);
        Press();
        ASSERT_TRUE(WaitUntil([&] { return c->ListVisible(); }));
        DragDownToItem(c->PopupListbox(), 2);
        EXPECT_EQ(c->PopupListbox()->ItemIndex(), 2) << "the list follows the pointer";
        Release();
        EXPECT_TRUE(WaitUntil([&] { return !c->ListVisible(); })) << "the release picks";
        EXPECT_EQ(c->Text(), QStringLiteral("Cherry"));
        if (keyBased) {
            EXPECT_EQ(VarToStr(c->Value()), QStringLiteral("C"));
        }

        // Opened from the keyboard, the list closes on a click of the button.
        Key("alt+Down");
        ASSERT_TRUE(WaitUntil([&] { return c->ListVisible(); }));
        Click(button, onButton);
        EXPECT_TRUE(WaitUntil([&] { return !c->ListVisible(); }));
    }
}

// A list shorter than its items opens on the value's item, in view and chosen, whether the
// keyboard or the button opens it: on a bound key combo and on a text combo.
TEST_F(X11Editors, ShortListOpensOnTheValuesItem) {
    for (const bool keyBased : {true, false}) {
        SCOPED_TRACE(keyBased ? "key combo" : "text combo");
        auto* c = Editor<TDBComboBoxEh>(keyBased ? 10 : 60);
        for (int i = 1; i <= 10; ++i) {
            c->Items()->Add(QStringLiteral("Item %1").arg(i));
            if (keyBased) c->KeyItems()->Add(QString::number(i));
        }
        c->DropDownBox()->Rows = 3;
        if (keyBased) {
            c->SetDataSource(OneValue(QStringLiteral("Key"), ftWideString, Variant(QStringLiteral("7"))));
            c->SetDataField(QStringLiteral("Key"));
        } else {
            c->SetText(QStringLiteral("Item 7"));
        }
        Settle();
        TEditButtonControlEh* button = c->EditButtonControl(0);
        const auto onTheValue = [&] {
            TPopupListboxEh* list = c->PopupListbox();
            return list->ItemIndex() == 6 && list->TopIndex() <= 6 && 6 < list->TopIndex() + 3;
        };
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(byKey ? "Alt+Down" : "button");
            Focus(c);
            if (byKey)
                Key("alt+Down");
            else
                Click(button, Middle(button));
            ASSERT_TRUE(WaitUntil([&] { return c->ListVisible(); }));
            Settle();
            EXPECT_TRUE(onTheValue()) << "item " << c->PopupListbox()->ItemIndex() << ", first shown "
                                      << c->PopupListbox()->TopIndex();
            Key("Escape");
            ASSERT_TRUE(WaitUntil([&] { return !c->ListVisible(); }));
        }
        EXPECT_EQ(c->Text(), QStringLiteral("Item 7"));
    }
}

// Undo called by the program while the user edits a bound edit leaves the data alone until the
// edit is left, as the typing does; the text the undo left is what then reaches the field.
TEST_F(X11Editors, UndoWhileFocusedWritesWhenTheEditIsLeft) {
    TDataSource* ds = OneValue(QStringLiteral("Name"), ftWideString, Variant(QStringLiteral("old")));
    TField* name = ds->DataSet()->FieldByName(QStringLiteral("Name"));
    auto* e = Editor<TCustomDBEditEh>();
    e->SetDataSource(ds);
    e->SetDataField(QStringLiteral("Name"));
    int updates = 0;
    e->OnUpdateData = TUpdateDataEventEh::Callable([&](TObject*, bool&) { ++updates; });
    auto* other = Editor<TCustomDBEditEh>(60);
    Focus(e);
    Key("ctrl+a");
    Type(QStringLiteral("ab"));
    // Moving the caret closes the undo step: the undo takes back only what follows.
    Key("Left");
    Key("End");
    Type(QStringLiteral("c"));
    ASSERT_EQ(e->Text(), QStringLiteral("abc"));
    e->Undo();
    EXPECT_EQ(e->Text(), QStringLiteral("ab"));
    EXPECT_EQ(updates, 0) << "nothing is written while the user edits";
    EXPECT_EQ(name->AsString(), QStringLiteral("old"));
    Key("Tab");
    ASSERT_TRUE(WaitUntil([&] { return other->Focused(); }));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(name->AsString(), QStringLiteral("ab"));
}

// The program's code runs between DisableControls and EnableControls while the user has typed
// in a bound editor. A write of the edited field wins over the typed text; otherwise the typed
// text is the user's: a post inside stores it, and without one it stays in the editor, pending,
// with the next key going on from it.
TEST_F(X11Editors, ProgramCodeWithControlsDisabledAndTheTypedText) {
    struct Editor {
        const char* Name;
        bool Number;
        const char* Items;
        const char* Keys; // key items
    };
    const Editor editors[] = {{"plain edit", false, nullptr, nullptr},
                              {"text combo", false, "A\nB\nC", nullptr},
                              {"key combo", false, "Apple\nBanana\nCherry", "A\nB\nC"},
                              {"number edit", true, nullptr, nullptr}};
    struct Code {
        const char* Name;
        bool EditedField;
        bool Posts;
    };
    const Code codes[] = {{"the edited field, posting", true, true},
                          {"the edited field", true, false},
                          {"another field, posting", false, true},
                          {"another field", false, false},
                          {"nothing", false, false}};
    for (const Editor& ed : editors)
        for (const Code& code : codes) {
            SCOPED_TRACE(std::string(ed.Name) + ", " + code.Name);
            auto* t = Create<TMemTableEh>(Form);
            t->FieldDefs()->Add(QStringLiteral("Name"), ftWideString, 20);
            t->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
            t->CreateDataSet();
            t->AppendRecord({Variant(QStringLiteral("A")), Variant(1)});
            auto* ds = Create<TDataSource>(Form);
            ds->SetDataSet(t);
            TCustomDBEditEh* e = nullptr;
            if (ed.Number) {
                e = X11EditorTest::Editor<TDBNumberEditEh>();
            } else {
                auto* c = X11EditorTest::Editor<TDBComboBoxEh>();
                if (ed.Items) c->Items()->SetText(QString::fromUtf8(ed.Items));
                if (ed.Keys) c->KeyItems()->SetText(QString::fromUtf8(ed.Keys));
                e = c;
            }
            e->SetDataSource(ds);
            TField* edited = t->FieldByName(ed.Number ? QStringLiteral("Qty") : QStringLiteral("Name"));
            TField* another = t->FieldByName(ed.Number ? QStringLiteral("Name") : QStringLiteral("Qty"));
            e->SetDataField(edited->FieldName());
            Focus(e);
            if (ed.Keys) {
                Key("Down"); // Banana
            } else {
                Key("End");
                Type(ed.Number ? QStringLiteral("2") : QStringLiteral("x"));
            }
            ASSERT_EQ(t->State(), dsEdit);
            const String typed = e->Text();
            const String typedValue = ed.Keys ? QStringLiteral("B") : typed;
            const String programs = ed.Number ? QStringLiteral("77") : QStringLiteral("C");

            t->DisableControls();
            if (code.EditedField)
                edited->SetAsString(programs);
            else if (std::string(code.Name) != "nothing")
                another->SetAsString(ed.Number ? QStringLiteral("Prog") : QStringLiteral("55"));
            if (code.Posts) t->Post();
            t->EnableControls();
            Settle();

            if (code.Posts) {
                EXPECT_EQ(t->State(), dsBrowse);
                EXPECT_EQ(edited->AsString(), code.EditedField ? programs : typedValue);
            }
            if (code.EditedField) {
                EXPECT_EQ(e->Text(), ed.Keys ? QStringLiteral("Cherry") : programs);
            } else {
                EXPECT_EQ(e->Text(), typed) << "the typed text stays";
            }
            if (!code.Posts && !code.EditedField && !ed.Keys) {
                Type(ed.Number ? QStringLiteral("3") : QStringLiteral("y"));
                EXPECT_EQ(e->Text(), typed + (ed.Number ? QStringLiteral("3") : QStringLiteral("y")));
            }
            const String shown = e->Text();
            t->CheckBrowseMode();
            EXPECT_EQ(ed.Keys ? VarToStr(e->Value()) : edited->AsString(),
                      ed.Keys ? edited->AsString() : shown);
            EXPECT_EQ(e->Text(), shown);
            e->Free();
            ds->Free();
            t->Free();
        }
}

// The user types into a bound editor on record 1; the program cancels inside DisableControls and
// goes on: the typed text goes with the cancel, as it does with controls on, and never reaches
// record 1, the record the program moves to or the one it appends; the editor then shows its
// record's value.
TEST_F(X11Editors, ProgramsCancelWithControlsOffDropsTheTypedText) {
    struct Program {
        const char* Name;
        std::function<void(TDataSet*)> Run;
        std::vector<QString> Names; // from record 1 on
    };
    const auto name = [](TDataSet* DS) { return DS->FieldByName(QStringLiteral("Name")); };
    const Program programs[] = {
        {"Cancel; Edit; Name := PRG",
         [&](TDataSet* t) {
             t->Cancel();
             t->Edit();
             name(t)->SetAsString(QStringLiteral("PRG"));
         },
         {"PRG", "Two"}},
        {"Cancel; Edit", [](TDataSet* t) {
             t->Cancel();
             t->Edit();
         },
         {"One", "Two"}},
        {"Cancel; Next; Edit; Post", [](TDataSet* t) {
             t->Cancel();
             t->Next();
             t->Edit();
             t->Post();
         },
         {"One", "Two"}},
        {"Cancel; Append; Qty := 3; Post", [](TDataSet* t) {
             t->Cancel();
             t->Append();
             t->FieldByName(QStringLiteral("Qty"))->SetAsInteger(3);
             t->Post();
         },
         {"One", "Two", ""}},
    };
    for (const bool combo : {false, true})
        for (const Program& p : programs) {
            SCOPED_TRACE(std::string(p.Name) + (combo ? ", text combo" : ", edit"));
            auto* t = Create<TMemTableEh>(Form);
            t->FieldDefs()->Add(QStringLiteral("Name"), ftWideString, 20);
            t->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
            t->CreateDataSet();
            t->AppendRecord({Variant(QStringLiteral("One")), Variant(1)});
            t->AppendRecord({Variant(QStringLiteral("Two")), Variant(2)});
            t->First();
            auto* ds = Create<TDataSource>(Form);
            ds->SetDataSet(t);
            TCustomDBEditEh* e = combo ? static_cast<TCustomDBEditEh*>(Editor<TDBComboBoxEh>())
                                       : Editor<TCustomDBEditEh>();
            e->SetDataSource(ds);
            e->SetDataField(QStringLiteral("Name"));
            Focus(e);
            Key("End");
            Type(QStringLiteral("x"));
            ASSERT_EQ(t->State(), dsEdit);
            ASSERT_EQ(e->Text(), QStringLiteral("Onex"));

            t->DisableControls();
            p.Run(t);
            t->EnableControls();
            Settle();
            EXPECT_EQ(e->Text(), name(t)->AsString()) << "the editor shows its record";
            t->CheckBrowseMode();
            std::vector<QString> names;
            for (t->First(); !t->Eof(); t->Next())
                names.push_back(name(t)->AsString());
            EXPECT_EQ(names, p.Names);
            e->Free();
            ds->Free();
            t->Free();
        }
}

// With the pointer over the open list or calendar itself, the wheel moves there and the
// editor keeps its value.
TEST_F(X11Tools, WheelOverTheOpenDropDownItself) {
    auto* c = ComboWithItsListOpen();
    ASSERT_TRUE(c->ListVisible());
    TPopupListboxEh* list = c->PopupListbox();
    MoveTo(list, {list->Width() / 2, list->Height() / 2});
    Wheel(-1);
    EXPECT_TRUE(WaitUntil([&] { return list->TopIndex() > 0; })) << "the list scrolls";
    EXPECT_TRUE(c->ListVisible());
    EXPECT_EQ(c->Text(), QStringLiteral("Item 0"));
    Key("Escape");

    auto* d = DateEditWithItsCalendar(nullptr, 60);
    ASSERT_TRUE(d->CalendarVisible());
    auto* cal = static_cast<TMonthCalendar*>(d->DropDownCalendar());
    MoveTo(cal, {cal->Width() / 2, cal->Height() / 2});
    Wheel(-1);
    EXPECT_TRUE(WaitUntil([&] { return cal->Date() == EncodeDate(2001, 2, 4); })) << "the calendar moves on";
    EXPECT_TRUE(d->CalendarVisible());
    EXPECT_EQ(VarToDateTime(d->Value()), EncodeDate(2001, 2, 3));
    Key("Escape");
}

namespace {
// A drop-down form with an OK button that gives back Answer; it counts its runs.
class TEditPickForm : public TCustomDropDownFormEh {
    KVT_CLASS(TEditPickForm, TCustomDropDownFormEh)
public:
    TEditPickForm(TComponent* AOwner, int Dummy) : TCustomDropDownFormEh(AOwner, Dummy) {
        Ok = new TButton(this);
        Ok->SetParent(this);
        Ok->SetBounds(20, 30, 80, 25);
        Ok->OnClick = TNotifyEvent::Callable([this](TObject*) {
            SetModalResult(mrOk);
            Close();
        });
    }
    TButton* Ok = nullptr;
    int Runs = 0;

protected:
    void InitForm(TComponent* Host, TDynVarsEh* DynParams) override {
        ++Runs;
        TCustomDropDownFormEh::InitForm(Host, DynParams);
    }
    void ReturnParams(TComponent* Host, TDynVarsEh* DynParams) override {
        TCustomDropDownFormEh::ReturnParams(Host, DynParams);
        DynParams->Items(0)->SetValue(Variant(QStringLiteral("Picked")));
    }
};
} // namespace

using X11ToolsWm = UnderWindowManager<X11Tools>;

// An edit's drop-down form: a click on the main button while it is open closes it without
// opening it again (under a window manager too, where the press that takes the activation from
// the form reaches the button after the form closed); the size the user drags it to is the size
// it opens at next time, while the form itself gets its own size back at each close; OK gives
// its answer to the edit.
TEST_P(X11ToolsWm, EditDropDownFormClosesOnItsButtonAndKeepsTheUsersSize) {
    auto* e = Editor<TCustomDBEditEh>();
    auto* form = new TEditPickForm(Form, 0);
    form->SetBounds(0, 0, 200, 100);
    e->EditButton()->SetVisible(true);
    e->EditButton()->DropDownFormParams()->SetDropDownForm(form);
    Settle();
    TEditButtonControlEh* b = e->EditButtonControl(0);
    const QPoint middle(b->Width() / 2, b->Height() / 2);
    const TPoint at = b->ClientToScreen({0, 0});
    const QRect buttonOnScreen(at.X, at.Y, b->Width(), b->Height());
    MoveToScreen({5, 5});
    const QImage up = SteadyScreenImage(buttonOnScreen);
    Click(b, middle);
    ASSERT_TRUE(WaitUntil([&] { return form->Visible(); }));
    // Where the window manager has put the form by now: the grip is read from the screen.
    Settle();
    // The button stays down while its form is open, with the pointer away and the form active.
    MoveToScreen({5, 5});
    EXPECT_TRUE(b->AlwaysDown());
    EXPECT_TRUE(b->Down());
    EXPECT_TRUE(WaitUntil([&] { return ScreenImage(buttonOnScreen) != up; })) << "the button shows down";
    // The grip at the lower right corner, dragged by the user.
    TSizeGripEh* grip = form->SizeGrip();
    ASSERT_TRUE(grip && grip->Visible());
    // The user presses where the screen shows the grip: the form is placed where the X server
    // has it and shows on top at the grip (a window manager may still be framing or moving it).
    const auto gripPoint = [&] { return grip->ClientToScreen(TPoint(grip->Width() / 2, grip->Height() / 2)); };
    ASSERT_TRUE(WaitUntil([&] {
        QWidget* w = form->Widget();
        int x = 0, y = 0;
        xserver::ScreenPosition(w->winId(), x, y);
        const TPoint g = gripPoint();
        return QPoint(x, y) == w->mapToGlobal(QPoint(0, 0)) &&
               xserver::TopLevelAt(g.X, g.Y) == xserver::TopLevelOf(w->winId());
    }));
    const TPoint from = gripPoint();
    MoveToScreen(QPoint(from.X, from.Y));
    Press();
    for (int i = 1; i <= 4; ++i)
        MoveToScreen(QPoint(from.X + 15 * i, from.Y + 10 * i));
    Release();
    ASSERT_TRUE(WaitUntil([&] { return form->Width() >= 250 && form->Height() >= 130; }));
    const int userWidth = form->Width(), userHeight = form->Height();

    Click(b, middle);
    EXPECT_TRUE(WaitUntil([&] { return !form->Visible(); }));
    Settle();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->Runs, 1);
    EXPECT_FALSE(b->AlwaysDown());
    EXPECT_EQ(form->Width(), 200);
    EXPECT_EQ(form->Height(), 100);

    Click(b, middle);
    ASSERT_TRUE(WaitUntil([&] { return form->Visible(); }));
    EXPECT_EQ(form->Runs, 2);
    EXPECT_EQ(form->Width(), userWidth);
    EXPECT_EQ(form->Height(), userHeight);
    // A window manager may still be placing the form.
    ASSERT_TRUE(WaitUntil([&] { return form->Active(); }));
    Settle();
    Click(form->Ok, {10, 10});
    EXPECT_TRUE(WaitUntil([&] { return !form->Visible(); }));
    EXPECT_EQ(e->Text(), QStringLiteral("Picked"));
    EXPECT_EQ(form->Width(), 200);
}

// Only the press that closes an edit's drop-down form is kept from opening it again. Closed any
// other way (the edit's window takes the activation back, as Alt+Tab does; Escape; Enter; a click
// elsewhere), with the pointer resting on the button, the form opens again on a click on the
// button right afterwards, and on the button's key.
TEST_P(X11ToolsWm, DropDownFormClosedOtherwiseOpensAgainOnItsButton) {
    auto* e = Editor<TCustomDBEditEh>();
    auto* form = new TEditPickForm(Form, 0);
    form->SetBounds(0, 0, 200, 100);
    form->SetKeyPreview(true);
    form->OnKeyDown = TKeyEvent::Callable([form](TObject*, Word& Key, TShiftState) {
        if (Key == VK_RETURN) form->SetModalResult(mrOk);
        if (Key == VK_RETURN || Key == VK_ESCAPE) {
            form->Close();
            Key = 0;
        }
    });
    e->EditButton()->SetVisible(true);
    e->EditButton()->SetShortCut(ShortCut(VK_DOWN, TShiftState{ssAlt}));
    e->EditButton()->DropDownFormParams()->SetDropDownForm(form);
    Settle();
    TEditButtonControlEh* b = e->EditButtonControl(0);
    const bool wm = WindowManagerRunning();
    // The form opens by a click near the button's top left corner; the click after the close
    // comes near its bottom right one: soon after the close, yet no double click with the opening
    // one.
    const auto open = [&] {
        Click(b, {2, 2});
        ASSERT_TRUE(WaitUntil([&] { return form->Visible(); }));
        // A window manager may still be placing the form.
        ASSERT_TRUE(WaitUntil([&] { return form->Active(); }));
        Settle();
    };
    const auto clickButton = [&] { Click(b, {b->Width() - 3, b->Height() - 3}); };
    const auto activateEdit = [&] { ShowAndActivate(Form); };
    struct Route {
        const char* Name;
        std::function<void()> Close, Then;
        bool Reopens;
    };
    std::vector<Route> routes = {
        {"a press on the button", clickButton, [] {}, false},
        {"the edit's window activated", activateEdit, clickButton, true},
        {"the edit's window activated, then the key", activateEdit, [] { Key("alt+Down"); }, true},
        {"Escape", [] { Key("Escape"); }, clickButton, true},
        {"Enter", [] { Key("Return"); }, clickButton, true},
        {"a click elsewhere",
         [&] {
             Click(Form, {300, 200});
         },
         clickButton, true},
    };
    if (wm) routes.push_back({"Alt+Tab", [] { Key("alt+Tab"); }, clickButton, true});
    for (const Route& r : routes) {
        SCOPED_TRACE(r.Name);
        open();
        if (HasFatalFailure()) return;
        const int runs = form->Runs;
        r.Close();
        ASSERT_TRUE(WaitUntil([&] { return !form->Visible(); }));
        if (r.Reopens) WaitForNextServerMillisecond();
        r.Then();
        if (r.Reopens) {
            EXPECT_TRUE(WaitUntil([&] { return form->Visible(); }));
            EXPECT_EQ(form->Runs, runs + 1);
            if (form->Visible()) {
                ASSERT_TRUE(WaitUntil([&] { return form->Active(); }));
                Key("Escape");
                ASSERT_TRUE(WaitUntil([&] { return !form->Visible(); }));
            }
        } else {
            Settle();
            EXPECT_FALSE(form->Visible());
            EXPECT_EQ(form->Runs, runs);
        }
        EXPECT_FALSE(b->AlwaysDown());
        Settle();
    }
}

// A second click on the button of an open list or calendar closes it without taking the choice
// the keys moved to, and does not open it again: under a window manager too.
TEST_P(X11ToolsWm, SecondClickOnTheButtonClosesTheDropDown) {
    auto* c = Editor<TDBComboBoxEh>();
    c->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    c->KeyItems()->SetText(QStringLiteral("A\nB\nC"));
    c->SetValue(Variant(QStringLiteral("A")));
    auto* d = Editor<TDBDateTimeEditEh>(60);
    d->SetValue(VarFromDateTime(EncodeDate(2001, 2, 3)));
    int drops = 0;
    c->OnDropDown = TNotifyEvent::Callable([&](TObject*) { ++drops; });
    d->OnDropDown = TNotifyEvent::Callable([&](TObject*) { ++drops; });
    Settle();
    struct Case {
        const char* Name;
        TCustomDBEditEh* Edit;
        std::function<bool()> Open;
    } cases[] = {{"key combo", c, [&] { return c->ListVisible(); }},
                 {"date edit", d, [&] { return d->CalendarVisible(); }}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        drops = 0;
        TEditButtonControlEh* b = k.Edit->EditButtonControl(0);
        Click(b, Middle(b));
        ASSERT_TRUE(WaitUntil(k.Open));
        Key("Down");
        Click(b, Middle(b));
        EXPECT_TRUE(WaitUntil([&] { return !k.Open(); }));
        Settle();
        EXPECT_FALSE(k.Open()) << "the closing click does not open it again";
        EXPECT_EQ(drops, 1);
    }
    EXPECT_EQ(VarToStr(c->Value()), QStringLiteral("A"));
    EXPECT_EQ(VarToDateTime(d->Value()), EncodeDate(2001, 2, 3));
}

// A button's drop-down menu, on the main button and on an extra one, opened by a click or by the
// button's key: an outside click, a click on the same button, Escape, a click on an item and Enter
// each close it once, with the button up; only a choice runs the item, and the click that closed
// the menu does not open it again. The editor takes typing afterwards.
TEST_P(X11ToolsWm, EditButtonMenuOpensAndClosesByEveryRoute) {
    auto* e = Editor<TCustomDBEditEh>();
    auto* menu = Create<TPopupMenu>(Form);
    auto* item = new TMenuItem(menu);
    item->SetCaption(QStringLiteral("&First"));
    menu->Items()->Add(item);
    int opened = 0, chosen = 0;
    menu->OnPopup = TNotifyEvent::Callable([&](TObject*) { ++opened; });
    item->OnClick = TNotifyEvent::Callable([&](TObject*) { ++chosen; });
    const TShortCut altDown = ShortCut(VK_DOWN, TShiftState{ssAlt});
    e->EditButton()->SetVisible(true);
    e->EditButton()->SetDropdownMenu(menu);
    e->EditButton()->SetShortCut(altDown);
    TEditButtonEh* extra = e->EditButtons()->Add();
    extra->SetVisible(true);
    extra->SetStyle(ebsEllipsisEh);
    extra->SetDropdownMenu(menu);
    extra->SetShortCut(ShortCut(VK_F4, TShiftState{}));
    Settle();
    ASSERT_EQ(e->EditButtonControlCount(), 2);

    struct Close {
        const char* Route;
        bool Chooses;
        std::function<void(QMenu*, TEditButtonControlEh*)> Do;
    };
    const auto clickAt = [](QPoint p) {
        MoveToScreen(p);
        Press();
        Release();
    };
    const std::vector<Close> closes = {
        {"a click outside", false,
         [&](QMenu*, TEditButtonControlEh*) {
             const TPoint p = Form->ClientToScreen({300, 200});
             clickAt({p.X, p.Y});
         }},
        {"a click on the button", false,
         [&](QMenu*, TEditButtonControlEh* b) {
             const TPoint p = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
             clickAt({p.X, p.Y});
         }},
        {"Escape", false, [](QMenu*, TEditButtonControlEh*) { Key("Escape"); }},
        {"a click on the item", true,
         [&](QMenu* m, TEditButtonControlEh*) {
             clickAt(m->mapToGlobal(m->actionGeometry(m->actions().value(0)).center()));
         }},
        {"Enter", true,
         [](QMenu*, TEditButtonControlEh*) {
             Key("Down");
             Key("Return");
         }},
    };
    for (int index : {0, 1})
        for (bool byKey : {false, true})
            for (const Close& c : closes) {
                SCOPED_TRACE(std::string(index ? "extra" : "main") +
                             (byKey ? " button's key, " : " button clicked, ") + c.Route);
                TEditButtonControlEh* b = e->EditButtonControl(index);
                const int openedBefore = opened, chosenBefore = chosen;
                bool seen = false;
                QRect menuAt;
                // The extra button's menu is right-aligned: its right edge under the button's.
                menu->SetAlignment(index ? paRight : paLeft);
                if (byKey)
                    Focus(e);
                else
                    MoveTo(b, {b->Width() / 2, b->Height() / 2});
                // The menu runs its own loop: what the user does in it comes from a timer that
                // looks for it there.
                QTimer poll;
                poll.setInterval(10);
                QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
                    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (!m || !m->isVisible()) return;
                    poll.stop();
                    seen = true;
                    menuAt = m->geometry();
                    if (!byKey) Release();
                    Settle();
                    c.Do(m, b);
                }));
                poll.start();
                ModalWatchdog watchdog(ModalWatchdog::PopUps);
                if (byKey)
                    Key(index ? "F4" : "alt+Down");
                else
                    Press();
                Settle();
                EXPECT_TRUE(seen);
                const TPoint corner = b->ClientToScreen({index ? b->Width() : 0, b->Height()});
                EXPECT_EQ(index ? menuAt.x() + menuAt.width() : menuAt.x(), corner.X);
                EXPECT_EQ(menuAt.y(), corner.Y);
                EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
                EXPECT_EQ(opened, openedBefore + 1);
                EXPECT_EQ(chosen, chosenBefore + (c.Chooses ? 1 : 0));
                EXPECT_FALSE(b->Down());
                EXPECT_EQ(b->State(), bsUp);
            }
    e->SetText(QString());
    Focus(e);
    Type(QStringLiteral("ab"));
    EXPECT_EQ(e->Text(), QStringLiteral("ab"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A combo's list dragged by its size grip, wherever the combo stands on the screen: the list
// grows by the pointer's travel (in whole rows) up to the work area's edge, its edge at the combo
// stays there, and closing keeps the size for the next opening. Read from the X server: where the
// list's window is.
TEST_P(X11ToolsWm, ComboListGripFollowsThePointerWhereverTheComboStands) {
    const TRect wa = Screen->WorkAreaRect();
    const struct {
        const char* Where;
        int ComboLeft, ComboTop; // on the screen
        int DX, Rows;            // the drag: to the right, and by rows away from the combo
        bool Above;              // the list opens above the combo
    } cases[] = {
        {"in the middle of the screen", int(wa.Left + wa.Right) / 2 - 100, int(wa.Top + wa.Bottom) / 2, 50, 3,
         false},
        {"60 px from the right edge", int(wa.Right) - 60 - 200, 400, 300, 0, false},
        {"near the bottom, the list above", 500, int(wa.Bottom) - 40, 50, 3, true},
    };
    const auto text = [](const QRect& r) {
        return QStringLiteral("(%1, %2) %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Where);
        auto* host = Create<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(c.ComboLeft - 10, c.ComboTop - 10, 220, 44);
        auto* combo = Create<TDBComboBoxEh>(host);
        combo->SetParent(host);
        combo->SetBounds(10, 10, 200, 24);
        for (int i = 0; i < 30; ++i)
            combo->Items()->Add(QStringLiteral("Item %1").arg(i));
        combo->DropDownBox()->Sizable = true;
        combo->DropDownBox()->Rows = 5;
        ShowAndActivate(host);
        Focus(combo);
        Key("alt+Down");
        ASSERT_TRUE(WaitUntil([&] { return combo->ListVisible(); }));
        TPopupListboxEh* list = combo->PopupListbox();
        QWidget* window = list->Widget();
        ASSERT_TRUE(window && window->isWindow());
        ASSERT_TRUE(WaitUntil([&] {
            return ServerRect(window) == QRect(list->Left(), list->Top(), list->Width(), list->Height());
        })) << text(ServerRect(window));
        const QRect before = ServerRect(window);
        const TPoint comboAt = host->ClientToScreen(TPoint(combo->Left(), combo->Top()));
        ASSERT_EQ(c.Above ? before.y() + before.height() : before.y(),
                  c.Above ? comboAt.Y : comboAt.Y + combo->Height());
        TSizeGripEh* grip = list->SizeGrip();
        ASSERT_TRUE(WaitUntil([&] { return grip->Showing(); }));
        const int ih = list->ItemHeight();
        // A point of the grip's triangle near the list's corner.
        const TPoint at = grip->ClientToScreen({grip->Width() - 3, c.Above ? 2 : grip->Height() - 3});
        const int dy = (c.Above ? -1 : 1) * c.Rows * ih;
        MoveToScreen({at.X, at.Y});
        Press();
        for (int i = 1; i <= 5; ++i)
            MoveToScreen({at.X + c.DX * i / 5, at.Y + dy * i / 5});
        Release();
        const int width = std::min(before.width() + c.DX, int(wa.Right) - before.x());
        const int height = before.height() + c.Rows * ih;
        const QRect expected(before.x(), c.Above ? before.y() + before.height() - height : before.y(), width,
                             height);
        EXPECT_TRUE(WaitUntil([&] { return ServerRect(window) == expected; }))
            << text(ServerRect(window)) << " instead of " << text(expected);
        Key("Escape");
        EXPECT_TRUE(WaitUntil([&] { return !combo->ListVisible(); }));
        EXPECT_EQ(combo->DropDownBox()->Width, width);
        EXPECT_EQ(combo->DropDownBox()->Rows, 5 + c.Rows);
        host->Free();
        Settle();
    }
}

// A click on a separator or on the menu's margin, while the user toggles keep-open items, does
// nothing: the menu stays on the screen as it was, and its items go on working; the library's
// menus and plain ones alike.
TEST_P(X11ToolsWm, ClickOnASeparatorLeavesTheMenuOpen) {
    for (const bool library : {true, false}) {
        SCOPED_TRACE(library ? "the library's menu" : "a plain menu");
        TPopupMenu* menu = library ? Create<TPopupMenuEh>(Form) : Create<TPopupMenu>(Form);
        const auto keepOpen = [&](const char* Caption) {
            TMenuItem* it = library ? new TMenuItemEh(menu) : new TMenuItem(menu);
            it->SetCaption(QString::fromLatin1(Caption));
            it->SetCloseMenuOnClick(false);
            it->SetAutoCheck(true);
            return it;
        };
        TMenuItem* first = keepOpen("&First");
        auto* line = new TMenuItem(menu);
        line->SetCaption(QStringLiteral("-"));
        TMenuItem* second = keepOpen("&Second");
        menu->Items()->Add(first);
        menu->Items()->Add(line);
        menu->Items()->Add(second);
        int runs = 0;
        first->OnClick = TNotifyEvent::Callable([&](TObject*) { ++runs; });
        second->OnClick = TNotifyEvent::Callable([&](TObject*) { ++runs; });
        struct Spot {
            std::string Where;
            bool Open, NotHidden, SameOnScreen;
            int Runs;
        };
        std::vector<Spot> spots;
        int hides = 0;
        bool secondChecked = false;
        ModalWatchdog watchdog(ModalWatchdog::PopUps);
        QTimer::singleShot(
            0, Guarded([&] {
                QMenu* open = nullptr;
                WaitUntil([&] {
                    open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return open && open->isVisible();
                });
                if (!open) return;
                Settle();
                QObject::connect(open, &QMenu::aboutToHide, [&] { ++hides; });
                const auto clickAt = [&](QPoint local) {
                    MoveToScreen(open->mapToGlobal(local));
                    Press();
                    Release();
                };
                const QList<QAction*> actions = open->actions();
                const QRect firstAt = open->actionGeometry(actions.value(0));
                clickAt(firstAt.center());
                const QRect lineAt = open->actionGeometry(actions.value(1));
                std::vector<std::pair<std::string, QPoint>> where = {{"the separator", lineAt.center()}};
                // The menu's margin above its first item, where it has one.
                if (firstAt.top() > 0)
                    where.push_back({"the margin", QPoint(firstAt.center().x(), firstAt.top() - 1)});
                // The separator's strip of the screen, once drawn: its look changes with no item's
                // state.
                const QRect strip(open->mapToGlobal(lineAt.topLeft()), lineAt.size());
                QImage shown = ScreenImage(strip);
                WaitUntil([&] {
                    const QImage now = ScreenImage(strip);
                    return std::exchange(shown, now) == now;
                });
                for (const auto& [name, point] : where) {
                    const int hidesBefore = hides;
                    clickAt(point);
                    spots.push_back({name, open->isVisible(), hides == hidesBefore,
                                     WaitUntil([&] { return ScreenImage(strip) == shown; }), runs});
                }
                clickAt(open->actionGeometry(actions.value(2)).center());
                Settle();
                secondChecked = second->Checked();
                Key("Escape");
            }));
        const TPoint p = Form->ClientToScreen({100, 40});
        menu->Popup(p.X, p.Y);
        Settle();
        ASSERT_FALSE(spots.empty());
        for (const Spot& s : spots) {
            SCOPED_TRACE(s.Where);
            EXPECT_TRUE(s.Open);
            EXPECT_TRUE(s.NotHidden);
            EXPECT_TRUE(s.SameOnScreen);
            EXPECT_EQ(s.Runs, 1);
        }
        EXPECT_EQ(runs, 2);
        EXPECT_TRUE(first->Checked());
        EXPECT_TRUE(secondChecked) << "the item after the separator still runs in place";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(, X11ToolsWm, ::testing::Values("", "openbox"), WindowManagerName);

// Keys while the recently-used list is open: the list's keys move its choice and leave the text;
// Home without Ctrl goes to the edit; Escape closes the list keeping what was typed; Enter takes
// the choice.
TEST_F(X11Tools, RecentlyUsedListKeys) {
    auto* e = Editor<TCustomDBEditEh>();
    e->MRUList()->SetActive(true);
    for (int i = 0; i < 20; ++i)
        e->MRUList()->Items()->Add(QStringLiteral("a%1").arg(i, 2, 10, QChar(u'0')));
    Focus(e);
    Type(QStringLiteral("a"));
    auto* list = dynamic_cast<TMRUListboxEh*>(e->MRUListControl());
    ASSERT_TRUE(list && list->Visible());
    const int page = list->RowCount() - 1;
    const struct {
        const char* Key;
        int Item;
    } moves[] = {{"Down", 0},  {"Down", 1},      {"Up", 0},       {"Next", page},
                 {"Prior", 0}, {"ctrl+End", 19}, {"ctrl+Home", 0}};
    for (const auto& m : moves) {
        Key(m.Key);
        EXPECT_EQ(list->ItemIndex(), m.Item) << m.Key;
        EXPECT_EQ(e->Text(), QStringLiteral("a")) << m.Key;
    }
    Key("Home");
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(list->ItemIndex(), 0);
    Key("End");
    Key("Escape");
    EXPECT_FALSE(list->Visible());
    EXPECT_EQ(e->Text(), QStringLiteral("a"));
    Type(QStringLiteral("0"));
    ASSERT_TRUE(WaitUntil([&] { return list->Visible(); }));
    Key("Down");
    Key("Down");
    Key("Return");
    EXPECT_FALSE(list->Visible());
    EXPECT_EQ(e->Text(), QStringLiteral("a01"));
}

// The recently-used list's own scroll bar shows where the list stands however it scrolled: the
// wheel over the list or over the bar, the keys that move the choice, the bar's arrow and thumb,
// and a program setting TopIndex or ItemIndex.
TEST_F(X11Tools, RecentlyUsedListBarFollowsTheList) {
    auto* e = Editor<TCustomDBEditEh>();
    e->MRUList()->SetActive(true);
    for (int i = 0; i < 20; ++i)
        e->MRUList()->Items()->Add(QStringLiteral("a%1").arg(i, 2, 10, QChar(u'0')));
    Focus(e);
    Type(QStringLiteral("a"));
    auto* list = dynamic_cast<TMRUListboxEh*>(e->MRUListControl());
    ASSERT_TRUE(list && list->Visible());
    TScrollBar* bar = list->ScrollBar();
    ASSERT_TRUE(bar->Visible());
    const struct {
        const char* Route;
        std::function<void()> Do;
    } routes[] = {
        {"wheel over the list",
         [&] {
             MoveTo(list, {10, list->ClientHeight() / 2});
             Wheel(-1);
         }},
        {"wheel over the bar",
         [&] {
             MoveTo(bar, Middle(bar));
             Wheel(-1);
         }},
        {"wheel back over the bar", [&] { Wheel(1); }},
        {"keys",
         [&] {
             for (int i = 0; i < 12; ++i)
                 Key("Down");
         }},
        {"the bar's arrow",
         [&] {
             Click(bar, {bar->Width() / 2, 3});
         }},
        {"TopIndex", [&] { list->SetTopIndex(2); }},
        {"ItemIndex", [&] { list->SetItemIndex(19); }},
        {"the bar's thumb dragged up",
         [&] {
             const int x = bar->Width() / 2;
             Drag(bar, {x, bar->Height() - bar->Width() - 4}, {x, bar->Width() + 2});
         }},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(r.Route);
        const int before = list->TopIndex();
        r.Do();
        const auto follows = [&] {
            return list->TopIndex() != before && bar->Position() == list->TopIndex();
        };
        EXPECT_TRUE(WaitUntil(follows)) << "the list at " << list->TopIndex() << " (" << before
                                        << " before), the bar at " << bar->Position();
        EXPECT_TRUE(list->Visible());
    }
}

// A keep-open item runs by Enter (either key), by a click and by its mnemonic, and the menu stays
// open with the item highlighted; a plain item closes the menu and runs once.
TEST_F(X11Tools, KeepOpenMenuItemsRunInPlace) {
    auto* menu = Create<TPopupMenuEh>(Form);
    auto* keep = new TMenuItemEh(menu);
    keep->SetCaption(QStringLiteral("&Keep"));
    keep->SetCloseMenuOnClick(false);
    keep->SetAutoCheck(true);
    auto* plain = new TMenuItem(menu);
    plain->SetCaption(QStringLiteral("&Plain"));
    menu->Items()->Add(keep);
    menu->Items()->Add(plain);
    int keeps = 0, plains = 0;
    keep->OnClick = TNotifyEvent::Callable([&](TObject*) { ++keeps; });
    plain->OnClick = TNotifyEvent::Callable([&](TObject*) { ++plains; });
    struct Step {
        std::string Route;
        int Keeps, Hides;
        bool Open, Highlighted, Checked;
    };
    std::vector<Step> steps;
    QTimer::singleShot(0, [&] {
        QMenu* open = nullptr;
        WaitUntil([&] {
            open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return open && open->isVisible();
        });
        if (!open) return;
        Settle();
        int hides = 0;
        QObject::connect(open, &QMenu::aboutToHide, [&] { ++hides; });
        QAction* keepAction = open->actions().value(0);
        const auto record = [&](const std::string& route) {
            Settle();
            steps.push_back({route, keeps, hides, open->isVisible(), open->activeAction() == keepAction,
                             keep->Checked()});
        };
        Key("Down");
        Key("Return");
        record("Return");
        Key("KP_Enter");
        record("keypad Enter");
        MoveToScreen(open->mapToGlobal(open->actionGeometry(keepAction).center()));
        Press();
        Release();
        record("click");
        Key("k");
        record("mnemonic");
        Key("KP_Enter");
        record("keypad Enter after the mnemonic");
        Key("p");
    });
    const TPoint p = Form->ClientToScreen({100, 40});
    menu->Popup(p.X, p.Y);
    Settle();
    ASSERT_EQ(steps.size(), 5u);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(s.Route);
        EXPECT_EQ(s.Keeps, int(i) + 1);
        EXPECT_EQ(s.Hides, 0);
        EXPECT_TRUE(s.Open);
        EXPECT_TRUE(s.Highlighted);
        EXPECT_EQ(s.Checked, i % 2 == 0);
    }
    EXPECT_EQ(plains, 1);
    EXPECT_EQ(keeps, 5);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The X server repeats a held key as a release and a press with one time stamp; a busy program
// may read the release before its press. Such a release is no key-up of the user's: the check box
// held with Space toggles once, when the key is let go, and the repeat's press is a repeat.
TEST_F(X11Tools, CheckBoxHeldWithSpaceSkipsARepeatsReleaseReadBeforeItsPress) {
    auto* c = Editor<TDBCheckBoxEh>();
    c->SetCaption(QStringLiteral("Flag"));
    std::vector<bool> repeats;
    int changes = 0;
    c->OnClick = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    Focus(c);
    const TCheckBoxState before = c->State();
    const TWndMethod old = c->WindowProc;
    c->WindowProc = TWndMethod::Callable([&repeats, old](TMessage& M) {
        if (M.Msg == WM_KEYDOWN) repeats.push_back((M.LParam >> 30) & 1);
        old(M);
    });
    KeyDown("space");
    ASSERT_FALSE(repeats.empty());
    const unsigned long window = Form->Widget()->winId();
    const unsigned long space = xserver::KeySymOf("space");
    for (int pair = 0; pair < 3; ++pair) {
        WaitForNextServerMillisecond();
        const unsigned long time = GetWindowSystemTime();
        ASSERT_TRUE(xserver::SendKeyEvent(window, space, false, time));
        Settle(); // the release alone, its press not yet sent
        EXPECT_EQ(changes, 0) << "a repeat's release toggled (pair " << pair << ")";
        const size_t downs = repeats.size();
        ASSERT_TRUE(xserver::SendKeyEvent(window, space, true, time));
        Settle();
        ASSERT_TRUE(WaitUntil([&] { return repeats.size() > downs; }));
        EXPECT_TRUE(repeats.back()) << "the repeat's press is a repeat";
    }
    EXPECT_EQ(changes, 0);
    KeyUp("space");
    EXPECT_TRUE(WaitUntil([&] { return changes >= 1; })) << "letting the key go toggles";
    Settle();
    EXPECT_EQ(changes, 1);
    EXPECT_NE(c->State(), before);
    c->WindowProc = old;
}

// A check box on a boolean field, by the pointer and the keys: a click toggles once and a double
// click twice; the space bar toggles once when it is let go, however long it was held; the
// caption's accelerator focuses and toggles it from another control; Escape gives the field's
// state back; leaving writes the state; a click whose focus the other control refuses does not
// toggle.
TEST_F(X11Tools, CheckBoxTogglesByPointerAndKeys) {
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Flag"), ftBoolean);
    table->CreateDataSet();
    table->AppendRecord({Variant(true)});
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* c = Editor<TDBCheckBoxEh>();
    c->SetDataSource(source);
    c->SetDataField(QStringLiteral("Flag"));
    c->SetCaption(QStringLiteral("&Flag"));
    int keyDowns = 0, changes = 0;
    c->OnKeyDown = TKeyEvent::Callable([&](TObject*, Word&, TShiftState) { ++keyDowns; });
    c->OnClick = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    auto* away = Editor<TEdit>(60);
    Focus(away);
    const auto flag = [&] { return table->FieldByName(QStringLiteral("Flag"))->AsBoolean(); };

    Click(c, QPoint(6, 8));
    EXPECT_TRUE(WaitUntil([&] { return c->State() == cbUnchecked; }));
    EXPECT_TRUE(c->Focused());
    EXPECT_EQ(table->State(), dsEdit);
    DoubleClick(c, QPoint(6, 8));
    Settle();
    EXPECT_EQ(c->State(), cbUnchecked);

    changes = 0;
    KeyDown("space");
    EXPECT_TRUE(WaitUntil([&] { return keyDowns >= 3; })) << "the held key repeats";
    // Each repeat came with a release of its own from the X server: none is the user's.
    EXPECT_EQ(changes, 0);
    KeyUp("space");
    Settle();
    EXPECT_GE(changes, 1);
    EXPECT_EQ(c->State(), changes % 2 ? cbChecked : cbUnchecked);
    if (c->State() != cbChecked) {
        Key("space");
        Settle();
    }
    ASSERT_EQ(c->State(), cbChecked);
    Key("space");
    Settle();
    EXPECT_EQ(c->State(), cbUnchecked);
    Key("Escape");
    Settle();
    EXPECT_EQ(c->State(), cbChecked) << "the field's state again";
    Key("space");
    Focus(away);
    EXPECT_FALSE(flag());
    table->Post();

    Key("alt+f");
    EXPECT_TRUE(WaitUntil([&] { return c->Focused(); }));
    EXPECT_EQ(c->State(), cbChecked);
    Focus(away);
    EXPECT_TRUE(flag());
    table->Post();

    away->OnExit = TNotifyEvent::Callable([&](TObject*) { away->SetFocus(); });
    Click(c, QPoint(6, 8));
    Settle();
    EXPECT_TRUE(away->Focused());
    EXPECT_EQ(c->State(), cbChecked);
    EXPECT_EQ(table->State(), dsBrowse);
    away->OnExit = nullptr;
}

// An edit taken out of its window while its drop-down form is open lets the form close quietly:
// it has no window left to take the close's input in.
TEST_F(X11Tools, DropDownFormClosesAfterTheEditLeftItsWindow) {
    auto* e = Editor<TCustomDBEditEh>();
    auto* form = new TEditPickForm(Form, 0);
    form->SetBounds(0, 0, 200, 100);
    e->EditButton()->SetVisible(true);
    e->EditButton()->DropDownFormParams()->SetDropDownForm(form);
    form->SetKeyPreview(true);
    form->OnKeyDown = TKeyEvent::Callable([form](TObject*, Word& Key, TShiftState) {
        if (Key == VK_ESCAPE) {
            form->Close();
            Key = 0;
        }
    });
    Settle();
    TEditButtonControlEh* b = e->EditButtonControl(0);
    Click(b, {b->Width() / 2, b->Height() / 2});
    ASSERT_TRUE(WaitUntil([&] { return form->Visible() && form->Active(); }));
    Settle();
    e->SetParent(nullptr);
    Settle();
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !form->Visible(); }));
    Settle();
}
