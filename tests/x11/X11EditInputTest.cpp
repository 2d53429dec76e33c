// What reaches an edit's text besides typing: a mask that grows on a shown edit, and the X11
// middle-button paste and dropped text, which go through each control's own paste.

#include "X11DbGridFixture.h"
#include "X11EditorFixture.h"

#include "platform/ui/Guarded.h"
#include "lib/dbgrid/DBGridEh.h"
#include "lib/grids/GridsEh.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/StdCtrls.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>
#include <vector>

using namespace xinput;

namespace {

// A window of another program as far as the edits know: a press on it drags Text away (or what
// Fill puts into the drag).
class TDragSource : public QWidget {
public:
    QString Text;
    std::function<void(QMimeData*)> Fill;
    std::function<void()> Dragging; // runs inside the drag's loop
    TDragSource() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        setGeometry(470, 40, 60, 40);
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        if (Fill)
            Fill(data);
        else
            data->setText(Text);
        drag->setMimeData(data);
        if (Dragging) QTimer::singleShot(0, Dragging);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
};

// An editable combo box that can refuse its paste message, counting the ones it got.
class TPasteCombo : public TComboBox {
public:
    using TComboBox::TComboBox;
    int Pastes = 0;
    bool Refuse = false;
    void WndProc(TMessage& Message) override {
        if (Message.Msg == WM_PASTE) {
            ++Pastes;
            if (Refuse) return;
        }
        TComboBox::WndProc(Message);
    }
};

// The X11 primary selection holds Text; a middle click in the middle of the control (after its
// short text, before any button) pastes it.
// X, when given, is where the click lands instead.
void MiddlePaste(TWinControl* Control, const QString& Text, int X = -1) {
    QGuiApplication::clipboard()->setText(Text, QClipboard::Selection);
    Click(Control, {X >= 0 ? X : Control->Width() / 2, Control->Height() / 2}, 2);
}

class X11EditInput : public X11EditorTest {
protected:
    void TearDown() override {
        delete Source;
        Source = nullptr;
        X11EditorTest::TearDown();
    }
    // Every way a user pastes text into a control, each placing the caret at the text's start
    // where the route places it by the pointer.
    struct PasteRoute {
        const char* Name;
        std::function<void(TWinControl*, const QString&)> Paste;
    };
    std::vector<PasteRoute> PasteRoutes() {
        return {
            {"ctrl+v",
             [](TWinControl*, const QString& t) {
                 Clipboard()->SetAsText(t);
                 Key("ctrl+v");
             }},
            {"shift+Insert",
             [](TWinControl*, const QString& t) {
                 Clipboard()->SetAsText(t);
                 Key("shift+Insert");
             }},
            {"middle click", [](TWinControl* c, const QString& t) { MiddlePaste(c, t, 3); }},
            {"drop", [this](TWinControl* c, const QString& t) { Drop(c, t, 3); }},
            {"menu",
             [](TWinControl* c, const QString& t) {
                 Clipboard()->SetAsText(t);
                 EXPECT_TRUE(ChooseFromContextMenu(c, QStringLiteral("edit-paste")));
             }},
        };
    }
    // Drags Text from another window and drops it in the middle of the control (at X if given).
    void Drop(TWinControl* Control, const QString& Text, int X = -1) { DropData(Control, Text, {}, X); }
    // The same with the drag's data filled by Fill when given.
    void DropData(TWinControl* Control, const QString& Text, const std::function<void(QMimeData*)>& Fill,
                  int X = -1) {
        if (!Source) {
            Source = new TDragSource;
            Source->show();
            WaitUntil([this] { return Source->windowHandle() && Source->windowHandle()->isExposed(); });
        }
        Source->Text = Text;
        Source->Fill = Fill;
        const TPoint to = Control->ClientToScreen({X >= 0 ? X : Control->Width() / 2, Control->Height() / 2});
        bool dropped = false;
        // The drag runs its own loop from the press on: the pointer moves and lets go inside it.
        Source->Dragging = [&] {
            MoveToScreen(Source->mapToGlobal(QPoint(30, 30)));
            MoveToScreen({to.X - 20, to.Y});
            MoveToScreen({to.X, to.Y});
            Release();
            dropped = true;
        };
        MoveToScreen(Source->mapToGlobal(QPoint(20, 20)));
        Press();
        EXPECT_TRUE(WaitUntil([&] { return dropped; })) << "the drag did not start";
        Source->Dragging = nullptr;
        Settle();
    }
    // A one-record table with a 20-character Name, its source, and a data-aware edit at Top on it.
    struct NameRecord {
        TMemTableEh* Table;
        TDataSource* Source;
        TCustomDBEditEh* Edit;
    };
    NameRecord BoundName(const String& Name, int Top) {
        auto* table = Create<TMemTableEh>(Form);
        table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        table->CreateDataSet();
        table->AppendRecord({Variant(Name)});
        table->First();
        auto* source = new TDataSource(Form);
        source->SetDataSet(table);
        auto* edit = Editor<TCustomDBEditEh>(Top);
        edit->SetDataSource(source);
        edit->SetDataField(QStringLiteral("Name"));
        return {table, source, edit};
    }
    // The errors are the subject of some tests: collected here instead of failing the test.
    void CollectErrors() {
        Application->OnException = TExceptionEvent::Callable([this](TObject*, Exception* E) {
            Errors.push_back(E ? E->Message().toStdString() : std::string());
        });
    }
    TDragSource* Source = nullptr;
    std::vector<std::string> Errors;
};

// A grid whose cells hold one masked text, kept where the editor stores it; Locked: its cells
// may not change.
class TMaskedCellGrid : public TCustomGridEh {
    KVT_CLASS(TMaskedCellGrid, TCustomGridEh)
public:
    using TCustomGridEh::TCustomGridEh;
    String Mask, Value;
    bool Locked = false;
    bool CanEditModify() override { return !Locked && TCustomGridEh::CanEditModify(); }
    void DrawCell(int, int, const TRect&, TGridDrawState) override {}
    String GetEditMask(int, int) override { return Mask; }
    String GetEditText(int, int) override { return Value; }
    void SetEditText(int, int, const String& v) override { Value = v; }
};

// A data grid over three records: ID, Code (a key list shown as words), Name.
class X11CellPaste : public X11IdCodeNameGridTest {};

// A decimal point and a comma between thousands, while it lives; the settings before come back.
struct PointFormats {
    PointFormats() : Saved(FormatSettings()) {
        SetFormatSettings(TFormatSettings::Create(QStringLiteral("en_US")));
    }
    ~PointFormats() { SetFormatSettings(Saved); }
    TFormatSettings Saved;
};

// The screen point of a control's client point.
QPoint OnScreen(TControl* Control, int X, int Y) {
    const TPoint p = Control->ClientToScreen({X, Y});
    return {p.X, p.Y};
}

// Another program drops Text at the control's client point (X, its middle row), coming from 20
// pixels to the left.
OtherClientDrop DropFromOtherProgram(TControl* Control, int X, const QString& Text) {
    const QPoint at = OnScreen(Control, X, Control->Height() / 2);
    return DropFromOtherClient(at, Text, at - QPoint(20, 0));
}

} // namespace

// A date edit already shown, switched to date and time, shows the whole of its value.
TEST_F(X11EditInput, ShownDateEditSwitchedToDateAndTimeShowsItsWholeText) {
    auto* e = Editor<TDBDateTimeEditEh>();
    const TDateTime date = EncodeDate(2001, 1, 31), moment = date + EncodeTime(10, 0, 0, 0);
    e->SetValue(VarFromDateTime(date));
    Settle();
    const String dateText = e->Text();
    e->SetKind(dtkDateTimeEh);
    e->SetValue(VarFromDateTime(moment));
    Settle();
    EXPECT_EQ(
        e->Text().toStdString(),
        (dateText + QStringLiteral(" ") + FormatDateTime(QStringLiteral("hh:nn:ss"), moment)).toStdString());
    EXPECT_EQ(e->Value().AsDateTime(), moment);
}

// A middle click over a plain cell's editor pastes the selection as the cell's own paste does:
// the record goes into edit and the value is stored when the user leaves the cell.
TEST_F(X11CellPaste, MiddleClickOverAPlainCellIsStored) {
    TInplaceEdit* e = OpenTopRowEditor(Grid, 2);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->Text().toStdString(), "Name 1");
    MiddlePaste(e, QStringLiteral("-link"));
    EXPECT_EQ(e->Text().toStdString(), "Name 1-link");
    EXPECT_EQ(Table->State(), dsEdit);
    Key("Down");
    Settle();
    Table->First();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString().toStdString(), "Name 1-link");
}

// A key list's cell takes a middle click or another program's drop as Ctrl+V: a text naming one
// of its values takes the cell's value wherever the pointer is over the shown one; free text
// begins none of its values, and without OnNotInList nothing changes.
TEST_F(X11CellPaste, KeyListCellTakesAnItemFromAMiddleClickOrADrop) {
    TColumnEh* code = Grid->Columns()->Columns(1);
    for (const char* k : {"A", "B", "C"})
        code->KeyList()->Add(QString::fromLatin1(k));
    for (const char* p : {"Alpha", "Beta", "Gamma"})
        code->PickList()->Add(QString::fromLatin1(p));
    TField* field = Table->FieldByName(QStringLiteral("Code"));
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "middle click");
        const auto paste = [&](TWinControl* e, const QString& text) {
            if (!drop) return MiddlePaste(e, text, 8);
            const OtherClientDrop r = DropFromOtherProgram(e, 8, text);
            EXPECT_TRUE(r.Ran) << r.Error;
        };
        Table->First();
        Table->Edit();
        field->SetAsString(QStringLiteral("B"));
        Table->Post();
        TInplaceEdit* e = OpenTopRowEditor(Grid, 1);
        ASSERT_TRUE(e);
        ASSERT_EQ(e->Text().toStdString(), "Beta");
        Table->Edit(); // the record is being edited already
        paste(e, QStringLiteral("zz"));
        EXPECT_EQ(e->Text().toStdString(), "Beta");
        paste(e, QStringLiteral("Gamma"));
        EXPECT_EQ(e->Text().toStdString(), "Gamma");
        Key("Down");
        Settle();
        Table->First();
        EXPECT_EQ(field->AsString().toStdString(), "C");
    }
}

// A data-aware edit takes a middle click or a drop as its paste: a bound edit puts its record into
// edit and stores the text when left; a number edit refuses text that is no number.
TEST_F(X11EditInput, DataAwareEditsTakeMiddleClickAndDropAsTheirPaste) {
    const auto [table, source, bound] = BoundName(QStringLiteral("Ann"), 10);
    auto* number = Editor<TDBNumberEditEh>(50);
    auto* other = Editor<TEdit>(90);
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "middle click");
        const auto paste = [&](TWinControl* c, const QString& text) {
            if (drop)
                Drop(c, text);
            else
                MiddlePaste(c, text);
        };
        Focus(bound);
        paste(bound, QStringLiteral("-x"));
        EXPECT_EQ(bound->Text().toStdString(), drop ? "Ann-x-x" : "Ann-x");
        EXPECT_EQ(table->State(), dsEdit);
        Focus(other);
        table->CheckBrowseMode();
        EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString(), bound->Text());

        number->SetValue(Variant(5.0));
        Focus(number);
        const String old = number->Text();
        paste(number, QStringLiteral("12abc"));
        EXPECT_EQ(number->Text(), old);
        EXPECT_EQ(number->Value().AsDouble(), 5.0);
    }
}

// A number edit given its BCD field's bounds (a program copying MinValue and MaxValue, which read
// the field's, into the edit's own) clamps a typed value at the bounds to their last decimal: the
// bound itself is kept and a value past it becomes the bound, with 18 significant digits, where a
// double keeps about 16.
TEST_F(X11EditInput, NumberEditHoldsTypedValuesToABCDFieldsExactBounds) {
    CollectErrors();
    PointFormats point;
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Exact"), ftBCD, 4)->SetPrecision(18);
    table->CreateDataSet();
    table->AppendRecord({Variant::FromNull()});
    auto* field = dynamic_cast<TBCDField*>(table->FieldByName(QStringLiteral("Exact")));
    ASSERT_NE(field, nullptr);
    field->SetMinValue(Currency::FromScaled(-123456789012345671));
    field->SetMaxValue(Currency::FromScaled(123456789012345678));
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* number = Editor<TDBNumberEditEh>(10);
    auto* away = Editor<TEdit>(50);
    number->SetDataSource(source);
    number->SetDataField(QStringLiteral("Exact"));
    number->SetDecimalPlaces(4);
    number->SetMinValue(number->MinValue());
    number->SetMaxValue(number->MaxValue());
    const struct {
        const char* Typed;
        Int64 Stored; // scaled by 10^4
    } cases[] = {
        {"12345678901234.5678", 123456789012345678},   {"12345678901234.5679", 123456789012345678},
        {"12345678901234.5677", 123456789012345677},   {"-12345678901234.5671", -123456789012345671},
        {"-12345678901234.5672", -123456789012345671}, {"-12345678901234.567", -123456789012345670},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        Focus(number);
        Key("ctrl+a");
        Type(QString::fromLatin1(c.Typed));
        Focus(away);
        EXPECT_NO_THROW(table->CheckBrowseMode());
        EXPECT_EQ(table->State(), dsBrowse);
        EXPECT_EQ(field->AsCurrency().Scaled(), c.Stored);
        EXPECT_TRUE(Errors.empty()) << Errors.front();
        Errors.clear();
    }
}

// Qt's redo keys, which the platform's edits do not have, do nothing: an undo stays as it is
// and nothing more is undone.
TEST_F(X11EditInput, RedoKeysDoNothingAfterAnUndo) {
    auto* edit = Editor<TEdit>(10);
    auto* dataAware = Editor<TCustomDBEditEh>(50);
    auto* combo = Editor<TComboBox>(90);
    for (TWinControl* c : std::initializer_list<TWinControl*>{edit, dataAware, combo}) {
        SCOPED_TRACE(c->ClassName().toStdString());
        Focus(c);
        Type(QStringLiteral("abc"));
        Key("Home");
        Type(QStringLiteral("x"));
        ASSERT_EQ(c->Text().toStdString(), "xabc");
        c->Perform(WM_UNDO, 0, 0);
        ASSERT_EQ(c->Text().toStdString(), "abc");
        for (const char* redo : {"ctrl+y", "ctrl+shift+z"}) {
            Key(redo);
            EXPECT_EQ(c->Text().toStdString(), "abc") << redo;
        }
    }
}

// The combo box's edit part has the edit's routes: its limit holds for typing and pasting, not
// for text set by code, and the clipboard keys, a middle click and a drop reach its paste
// message, which may refuse them.
TEST_F(X11EditInput, ComboEditTakesThePasteRoutesAndTheLimit) {
    auto* c = Editor<TPasteCombo>();
    c->SetMaxLength(5);
    c->SetText(QStringLiteral("B-long"));
    EXPECT_EQ(c->Text().toStdString(), "B-long");
    Focus(c);
    Key("End");
    Type(QStringLiteral("x"));
    EXPECT_EQ(c->Text().toStdString(), "B-long");
    const std::function<void()> pastes[] = {
        [] { Key("ctrl+v"); },
        [] { Key("shift+Insert"); },
        [&] { MiddlePaste(c, QStringLiteral("XYZW")); },
        [&] { Drop(c, QStringLiteral("XYZW")); },
    };
    int n = 0;
    for (const auto& paste : pastes) {
        SCOPED_TRACE(n++);
        c->SetText(QStringLiteral("ab"));
        Focus(c);
        Key("End");
        Clipboard()->SetAsText(QStringLiteral("XYZW"));
        const int before = c->Pastes;
        c->Refuse = true;
        paste();
        EXPECT_EQ(c->Pastes, before + 1);
        EXPECT_EQ(c->Text().toStdString(), "ab");
        c->Refuse = false;
        Key("End");
        paste();
        EXPECT_EQ(c->Text().toStdString(), "abXYZ");
    }
}

// The memo reports a change of its text inside its own guard: a handler that fails while the
// user types reaches the application as the memo's error, and the character is typed.
TEST_F(X11EditInput, MemoReportsAFailingChangeHandler) {
    std::vector<TObject*> senders;
    Application->OnException = TExceptionEvent::Callable([&](TObject* Sender, Exception* E) {
        Errors.push_back(E ? E->Message().toStdString() : std::string());
        senders.push_back(Sender);
    });
    auto* memo = Create<TMemo>(Form);
    memo->SetParent(Form);
    memo->SetBounds(10, 10, 200, 80);
    Focus(memo);
    int failures = 1;
    memo->OnChange = TNotifyEvent::Callable([&](TObject*) {
        if (failures > 0) {
            --failures;
            throw Exception(QStringLiteral("change refused"));
        }
    });
    Type(QStringLiteral("x"));
    EXPECT_EQ(Errors, std::vector<std::string>{"change refused"});
    EXPECT_EQ(senders, std::vector<TObject*>{memo});
    EXPECT_EQ(memo->Text().toStdString(), "x");
}

// The edit's own menu runs in the pop-up menus' loop: an error that escapes Qt while it is open
// is reported, the menu stays, and its commands still work.
TEST_F(X11EditInput, EditMenuStaysOpenAfterAnErrorAndStillWorks) {
    CollectErrors();
    auto* e = Editor<TEdit>();
    e->SetText(QStringLiteral("abc"));
    Focus(e);
    e->SetSelStart(3);
    int step = 0;
    bool stayed = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        if (step == 0) {
            // Raised by the menu's own loop, outside any handler of ours.
            QTimer::singleShot(0, [] { throw Exception(QStringLiteral("escaped")); });
            step = 1;
        } else if (step == 1 && !Errors.empty()) {
            poll.stop();
            stayed = menu->isVisible();
            for (QAction* a : menu->actions())
                if (a->objectName() == QStringLiteral("select-all"))
                    MoveToScreen(menu->mapToGlobal(menu->actionGeometry(a).center()));
            Press();
            Release();
            step = 2;
        }
    }));
    poll.start();
    Click(e, {e->Width() / 2, e->Height() / 2}, 3);
    WaitUntil([&] { return step == 2 && !QApplication::activePopupWidget(); });
    EXPECT_EQ(Errors, std::vector<std::string>{"escaped"});
    EXPECT_TRUE(stayed);
    EXPECT_EQ(e->SelLength(), 3);
}

// A paste types its characters through the editor's mask and its character case, by every
// route (the edit menu's Paste too): what typing the same characters gives. A date pasted with
// its separators shows as written in a masked edit and in a date edit, which stores that date,
// as typing it does; an upper-case edit, memo or combo stores pasted text in upper case. (A
// middle click and a drop place the caret where they land: at the text's start here.)
TEST_F(X11EditInput, PastesTypeThroughTheMaskAndTheCase) {
    const DayFirstFormats formats;
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->CreateDataSet();
    table->AppendRecord({Variant(VarFromDateTime(EncodeDate(2001, 2, 3))), Variant(QStringLiteral("a"))});
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    const String date = QStringLiteral("31.12.2025");
    const Variant day = VarFromDateTime(EncodeDate(2025, 12, 31));

    auto* masked = Editor<TMaskEdit>(10);
    masked->SetEditMask(QStringLiteral("!99/99/0000;1;_"));
    auto* dateEdit = Editor<TDBDateTimeEditEh>(40);
    dateEdit->SetDataSource(source);
    dateEdit->SetDataField(QStringLiteral("Day"));
    auto* upper = Editor<TEdit>(70);
    upper->SetCharCase(ecUpperCase);
    auto* upperData = Editor<TCustomDBEditEh>(100);
    upperData->SetDataSource(source);
    upperData->SetDataField(QStringLiteral("Name"));
    upperData->SetCharCase(ecUpperCase);
    auto* upperCombo = Editor<TComboBox>(130);
    upperCombo->SetCharCase(ecUpperCase);
    auto* lowerMemo = Editor<TMemo>(160);
    lowerMemo->SetCharCase(ecLowerCase);
    auto* away = Editor<TEdit>(200);
    const auto clearDay = [&] {
        table->Edit();
        table->FieldByName(QStringLiteral("Day"))->Clear();
        table->Post();
    };

    // What typing the date gives in the date edit, and what it stores.
    clearDay();
    Focus(dateEdit);
    dateEdit->SetSelStart(0);
    dateEdit->SetSelLength(0);
    Type(date);
    EXPECT_EQ(dateEdit->Text().toStdString(), date.toStdString());
    Focus(away);
    table->CheckBrowseMode();
    EXPECT_TRUE(VarSameValue(table->FieldByName(QStringLiteral("Day"))->AsVariant(), day));

    const std::vector<PasteRoute> routes = PasteRoutes();
    for (size_t r = 0; r < routes.size(); ++r) {
        const bool menu = r == 4; // the combo box has no edit menu
        SCOPED_TRACE(routes[r].Name);
        masked->SetText(String());
        Focus(masked);
        masked->SetSelStart(0);
        masked->SetSelLength(0);
        routes[r].Paste(masked, date);
        EXPECT_EQ(masked->EditText().toStdString(), date.toStdString());

        clearDay();
        // Every route as well over a record already in edit.
        const bool writable = menu || std::string(routes[r].Name) == "drop";
        if (writable) table->Edit();
        Focus(dateEdit);
        dateEdit->SetSelStart(0);
        dateEdit->SetSelLength(0);
        routes[r].Paste(dateEdit, date);
        EXPECT_EQ(dateEdit->Text().toStdString(), date.toStdString());
        Focus(away);
        table->CheckBrowseMode();
        EXPECT_EQ(dateEdit->Text().toStdString(), date.toStdString());
        EXPECT_TRUE(VarSameValue(table->FieldByName(QStringLiteral("Day"))->AsVariant(), day));

        for (TCustomEdit* e : {static_cast<TCustomEdit*>(upper), static_cast<TCustomEdit*>(lowerMemo)}) {
            e->SetText(String());
            Focus(e);
            routes[r].Paste(e, QStringLiteral("QXyz"));
            EXPECT_EQ(e->Text().toStdString(), e == upper ? "QXYZ" : "qxyz");
        }
        if (!menu) {
            upperCombo->SetText(String());
            Focus(upperCombo);
            routes[r].Paste(upperCombo, QStringLiteral("QXyz"));
            EXPECT_EQ(upperCombo->Text().toStdString(), "QXYZ");
        }

        table->Edit();
        table->FieldByName(QStringLiteral("Name"))->SetAsString(String());
        table->Post();
        if (writable) table->Edit();
        Focus(upperData);
        routes[r].Paste(upperData, QStringLiteral("QXyz"));
        EXPECT_EQ(upperData->Text().toStdString(), "QXYZ");
        Focus(away);
        table->CheckBrowseMode();
        EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString().toStdString(), "QXYZ");
    }
}

// A masked cell of the base grid and of the data grid types what is pasted into its editor
// through the mask, by every route (the edit menu's Paste too), over the date it held, whether
// the text has the mask's separators or not; leaving the cell stores what the editor shows. A
// date pasted into the data grid's date cell is the date stored.
TEST_F(X11EditInput, MaskedGridCellsTypePastesThroughTheMask) {
    const DayFirstFormats formats;
    const String sep(FormatSettings().DateSeparator);
    const String date = QStringLiteral("31") + sep + QStringLiteral("12") + sep + QStringLiteral("2025");
    const QString mask = QStringLiteral("!99/99/0000;1;_");

    auto* base = Create<TMaskedCellGrid>(Form);
    base->SetParent(Form);
    base->SetBounds(10, 10, 280, 60);
    base->SetOptions(base->Options() + TGridOptions{goEditing});
    base->Mask = mask;
    DbGridOnForm data = PlaceIdCodeNameGrid(Form);
    data.Grid->SetBounds(10, 80, 380, 100);
    data.Grid->Columns()->Columns(1)->SetEditMask(mask);
    TMemTableEh* table = data.Table;
    auto* days = Create<TMemTableEh>(Form);
    days->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    days->CreateDataSet();
    days->AppendRecord({Variant::FromNull()});
    DbGridOnForm dated = PlaceGridOver(Form, days, 200, 70);
    dated.Grid->SetBounds(10, 185, 200, 70);
    auto* away = Editor<TEdit>(265);

    const std::vector<PasteRoute> routes = PasteRoutes();
    // The data grid's editor once opened and closed: its very first opening on a masked cell
    // leaves the grid holding the blank mask as the cell's text, so that the first change, which
    // puts the record into edit, reloads the editor over the typed or pasted text. That is the
    // editor's opening, not the paste's matter.
    data.Grid->SetFocus();
    Settle();
    ASSERT_TRUE(OpenTopRowEditor(data.Grid, 1));
    Key("Escape");
    Focus(away);
    for (const String& pasted : {date, QStringLiteral("31122025")}) {
        for (size_t r = 0; r < routes.size(); ++r) {
            SCOPED_TRACE(routes[r].Name + std::string(" «") + pasted.toStdString() + "»");
            {
                SCOPED_TRACE("base grid");
                base->SetEditorMode(false);
                base->Value =
                    QStringLiteral("01") + sep + QStringLiteral("01") + sep + QStringLiteral("2000");
                base->SetFocus();
                Settle();
                Key("F2");
                ASSERT_TRUE(
                    WaitUntil([&] { return base->InplaceEditor() && base->InplaceEditor()->Visible(); }));
                TInplaceEdit* e = base->InplaceEditor();
                Key("Home");
                routes[r].Paste(e, pasted);
                EXPECT_EQ(e->EditText().toStdString(), date.toStdString());
                Focus(away);
                base->SetEditorMode(false);
                EXPECT_EQ(base->Value.toStdString(), date.toStdString());
            }
            {
                SCOPED_TRACE("data grid");
                table->First();
                table->Edit();
                table->FieldByName(QStringLiteral("Code"))
                    ->SetAsString(QStringLiteral("01") + sep + QStringLiteral("01") + sep +
                                  QStringLiteral("2000"));
                table->Post();
                data.Grid->SetFocus();
                Settle();
                TInplaceEdit* e = OpenTopRowEditor(data.Grid, 1);
                ASSERT_TRUE(e);
                Key("Home");
                routes[r].Paste(e, pasted);
                EXPECT_EQ(e->EditText().toStdString(), date.toStdString());
                Focus(away);
                table->CheckBrowseMode();
                table->First();
                EXPECT_EQ(table->FieldByName(QStringLiteral("Code"))->AsString().toStdString(),
                          date.toStdString());
            }
            if (pasted == date) {
                SCOPED_TRACE("date cell");
                days->Edit();
                days->FieldByName(QStringLiteral("Day"))->Clear();
                days->Post();
                dated.Grid->SetFocus();
                Settle();
                TInplaceEdit* e = OpenTopRowEditor(dated.Grid, 0);
                ASSERT_TRUE(e);
                routes[r].Paste(e, pasted);
                EXPECT_EQ(e->Text().toStdString(), date.toStdString());
                Focus(away);
                days->CheckBrowseMode();
                EXPECT_TRUE(VarSameValue(days->FieldByName(QStringLiteral("Day"))->AsVariant(),
                                         VarFromDateTime(EncodeDate(2025, 12, 31))));
                EXPECT_EQ(days->FieldByName(QStringLiteral("Day"))->DisplayText().toStdString(),
                          date.toStdString());
            }
        }
    }
}

namespace {

// The point of the line edit Window (client coordinates of Control) where a press puts the caret
// before character Pos.
QPoint PointOfChar(TWinControl* Control, QLineEdit* Window, int Pos) {
    const int y = Window->height() / 2;
    for (int x = 0; x < Window->width(); ++x)
        if (Window->cursorPositionAt(QPoint(x, y)) == Pos)
            return Window->mapTo(Control->Widget(), QPoint(x + 1, y));
    return {};
}
// The same in a memo: the middle of the caret's place before character Pos (of the memo's own
// text, where a line break counts once).
QPoint PointOfChar(TWinControl* Control, QPlainTextEdit* Window, int Pos) {
    QTextCursor c(Window->document());
    c.setPosition(Pos);
    return Window->viewport()->mapTo(Control->Widget(), Window->cursorRect(c).center() + QPoint(1, 0));
}

} // namespace

// The pointer selects in the editor's own text, in every kind of editor: a press and a move with
// the button held select from the press on, Shift with a press extends the selection, a double
// click selects a word; typed text then replaces what is selected, and what shows is what is
// stored.
TEST_F(X11EditInput, PointerSelectsInEveryEditor) {
    const auto [table, source, bound] = BoundName(QStringLiteral("one two"), 100);
    auto* edit = Editor<TEdit>(10);
    auto* memo = Editor<TMemo>(40);
    auto* combo = Editor<TComboBox>(70);
    auto* textCombo = Editor<TDBComboBoxEh>(130);
    textCombo->SetBounds(300, 10, 110, 24);
    textCombo->SetDataSource(source);
    textCombo->SetDataField(QStringLiteral("Name"));
    auto* base = Create<TMaskedCellGrid>(Form);
    base->SetParent(Form);
    base->SetBounds(10, 130, 280, 50);
    base->SetOptions(base->Options() + TGridOptions{goEditing});
    DbGridOnForm data = PlaceGridOver(Form, table, 280, 60);
    data.Grid->SetBounds(10, 185, 280, 60);
    auto* away = Editor<TEdit>(255);
    struct TCase {
        const char* Name;
        std::function<TWinControl*()> Begin; // the text «one two» shown, the editor focused
        std::function<String()> Stored;
    };
    const TCase cases[] = {
        {"edit",
         [&] {
             edit->SetText(QStringLiteral("one two"));
             Focus(edit);
             return edit;
         },
         [&] { return edit->Text(); }},
        {"memo",
         [&] {
             memo->SetText(QStringLiteral("one two"));
             Focus(memo);
             return memo;
         },
         [&] { return memo->Text(); }},
        {"combo box",
         [&] {
             combo->SetText(QStringLiteral("one two"));
             Focus(combo);
             return combo;
         },
         [&] { return combo->Text(); }},
        {"data-aware edit",
         [&] {
             Focus(bound);
             return bound;
         },
         [&] {
             Focus(away);
             table->CheckBrowseMode();
             return table->FieldByName(QStringLiteral("Name"))->AsString();
         }},
        {"text combo",
         [&] {
             Focus(textCombo);
             return textCombo;
         },
         [&] {
             Focus(away);
             table->CheckBrowseMode();
             return table->FieldByName(QStringLiteral("Name"))->AsString();
         }},
        {"base grid",
         [&]() -> TWinControl* {
             base->SetEditorMode(false);
             base->Value = QStringLiteral("one two");
             base->SetFocus();
             Settle();
             Key("F2");
             return WaitUntil([&] { return base->InplaceEditor() && base->InplaceEditor()->Visible(); })
                        ? base->InplaceEditor()
                        : nullptr;
         },
         [&] {
             Focus(away);
             base->SetEditorMode(false);
             return base->Value;
         }},
        {"data grid",
         [&]() -> TWinControl* {
             data.Grid->SetFocus();
             Settle();
             return OpenTopRowEditor(data.Grid, 0);
         },
         [&] {
             Focus(away);
             table->CheckBrowseMode();
             return table->FieldByName(QStringLiteral("Name"))->AsString();
         }},
    };
    const auto selection = [](TWinControl* c) {
        DWORD s = 0, e = 0;
        if (auto* box = dynamic_cast<TCustomComboBox*>(c))
            return std::pair<int, int>{box->SelStart(), box->SelStart() + box->SelLength()};
        c->Perform(EM_GETSEL, WPARAM(&s), LPARAM(&e));
        return std::pair<int, int>{int(s), int(e)};
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        const auto point = [&](TWinControl* c, int pos) {
            if (auto* m = qobject_cast<QPlainTextEdit*>(c->Widget())) return PointOfChar(c, m, pos);
            auto* line = qobject_cast<QLineEdit*>(c->Widget());
            if (!line) line = c->Widget()->findChild<QLineEdit*>();
            return PointOfChar(c, line, pos);
        };
        table->Edit();
        table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("one two"));
        table->Post();
        TWinControl* c = t.Begin();
        ASSERT_TRUE(c);
        Drag(c, point(c, 1), point(c, 5));
        EXPECT_EQ(selection(c), (std::pair<int, int>{1, 5}));
        Click(c, point(c, 2));
        EXPECT_EQ(selection(c), (std::pair<int, int>{2, 2}));
        KeyDown("Shift_L");
        Click(c, point(c, 6));
        KeyUp("Shift_L");
        EXPECT_EQ(selection(c), (std::pair<int, int>{2, 6}));
        DoubleClick(c, point(c, 5));
        EXPECT_EQ(selection(c), (std::pair<int, int>{4, 7}));
        Type(QStringLiteral("x"));
        EXPECT_EQ(c->Text().toStdString(), "one x");
        EXPECT_EQ(t.Stored().toStdString(), "one x");
    }
}

// A single-line editor takes a pasted text up to its first line break (a spreadsheet's cell on
// the clipboard ends with one), by every route: the platform edit, the combo box, the data-aware
// edit and text combo, the base grid's and the data grid's cells show and store the first line.
TEST_F(X11EditInput, SingleLineEditorsTakeAPasteUpToItsFirstLineBreak) {
    const auto [table, source, bound] = BoundName(QString(), 70);
    TField* name = table->FieldByName(QStringLiteral("Name"));
    auto* edit = Editor<TEdit>(10);
    auto* combo = Editor<TComboBox>(40);
    auto* textCombo = Editor<TDBComboBoxEh>(100);
    textCombo->Items()->SetText(QStringLiteral("xyz\nuvw"));
    textCombo->SetDataSource(source);
    textCombo->SetDataField(QStringLiteral("Name"));
    auto* base = Create<TMaskedCellGrid>(Form);
    base->SetParent(Form);
    base->SetBounds(10, 130, 280, 50);
    base->SetOptions(base->Options() + TGridOptions{goEditing});
    DbGridOnForm data = PlaceGridOver(Form, table, 280, 60);
    data.Grid->SetBounds(10, 185, 280, 60);
    auto* away = Editor<TEdit>(245);
    const auto stored = [&] {
        Focus(away);
        table->CheckBrowseMode();
        return name->AsString();
    };
    struct TCase {
        const char* Name;
        std::function<TWinControl*(bool Writable)> Begin; // empty, focused; Writable: a record in edit
        std::function<String()> Stored;
        bool Menu = true;
    };
    const TCase cases[] = {
        {"edit",
         [&](bool) {
             edit->SetText(String());
             Focus(edit);
             return edit;
         },
         [&] { return edit->Text(); }},
        {"combo box",
         [&](bool) {
             combo->SetText(String());
             Focus(combo);
             return combo;
         },
         [&] { return combo->Text(); }, false},
        {"data-aware edit",
         [&](bool writable) {
             if (writable) table->Edit();
             Focus(bound);
             return bound;
         },
         stored},
        {"text combo",
         [&](bool writable) {
             if (writable) table->Edit();
             Focus(textCombo);
             return textCombo;
         },
         stored},
        {"base grid",
         [&](bool) -> TWinControl* {
             base->SetEditorMode(false);
             base->Value = String();
             base->SetFocus();
             Settle();
             Key("F2");
             return WaitUntil([&] { return base->InplaceEditor() && base->InplaceEditor()->Visible(); })
                        ? base->InplaceEditor()
                        : nullptr;
         },
         [&] {
             Focus(away);
             base->SetEditorMode(false);
             return base->Value;
         }},
        {"data grid",
         [&](bool) -> TWinControl* {
             data.Grid->SetFocus();
             Settle();
             return OpenTopRowEditor(data.Grid, 0);
         },
         stored},
    };
    for (const TCase& t : cases) {
        for (const PasteRoute& route : PasteRoutes()) {
            const std::string how = route.Name;
            if (how == "menu" && !t.Menu) continue;
            SCOPED_TRACE(std::string(t.Name) + " " + how);
            table->Cancel();
            table->Edit();
            name->SetAsString(String());
            table->Post();
            // A drop and the menu's Paste over a record in edit already, the others over a
            // browsed one.
            TWinControl* c = t.Begin(how == "drop" || how == "menu");
            ASSERT_TRUE(c);
            route.Paste(c, QStringLiteral("ab\r\ncd"));
            EXPECT_EQ(c->Text().toStdString(), "ab");
            EXPECT_EQ(t.Stored().toStdString(), "ab");
        }
    }
}

// An edit holds no NUL character (a settings file written from it could not be read back):
// keys that might type one type nothing, and every paste route leaves it out of the text.
TEST_F(X11EditInput, EditsTakeNoNulCharacter) {
    const QString nul(QChar(0));
    auto* edit = Editor<TEdit>(10);
    auto* memo = Editor<TMemo>(40);
    memo->SetHeight(50);
    auto* combo = Editor<TComboBox>(100);
    for (TWinControl* c : std::initializer_list<TWinControl*>{edit, memo, combo}) {
        SCOPED_TRACE(c->ClassName().toStdString());
        c->SetText(String());
        Focus(c);
        for (const char* chord : {"ctrl+at", "ctrl+2", "ctrl+shift+2", "ctrl+space"})
            Key(chord);
        Type(nul);
        Type(QStringLiteral("a"));
        EXPECT_EQ(c->Text().remove(QLatin1Char(' ')).toStdString(), "a");
        for (const PasteRoute& route : PasteRoutes()) {
            if (c == combo && std::string(route.Name) == "menu") continue; // no edit menu
            SCOPED_TRACE(route.Name);
            c->SetText(String());
            Focus(c);
            route.Paste(c, nul + QStringLiteral("1") + nul + nul + QStringLiteral("2") + nul);
            EXPECT_EQ(c->Text().toStdString(), "12");
            route.Paste(c, nul);
            EXPECT_EQ(c->Text().toStdString(), "12");
        }
    }
}

// A key combo takes a pasted text up to its first line break too: a cell copied from a
// spreadsheet, which ends with one, picks the item it names.
TEST_F(X11EditInput, KeyComboTakesAPastedCellUpToItsLineBreak) {
    auto* c = Editor<TDBComboBoxEh>();
    c->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    c->KeyItems()->SetText(QStringLiteral("A\nB\nC"));
    for (const PasteRoute& route : PasteRoutes()) {
        const std::string how = route.Name;
        if (how != "ctrl+v" && how != "shift+Insert") continue;
        SCOPED_TRACE(how);
        c->SetValue(Variant(QStringLiteral("A")));
        Focus(c);
        c->SelectAll();
        route.Paste(c, QStringLiteral("Banana\r\n"));
        EXPECT_EQ(c->Text().toStdString(), "Banana");
        EXPECT_EQ(VarToStr(c->Value()).toStdString(), "B");
    }
}

// A drop is text only: a file list (whose URLs read as text too) or an image dragged with a text
// changes nothing in a bound edit, a memo or a date edit, and the record stays as it was. A window
// read-only for now (a bound edit whose record may not go into edit, a read-only memo) takes no
// drop.
TEST_F(X11EditInput, DropsOfFilesImagesOrOnReadOnlyWindowsChangeNothing) {
    const DayFirstFormats formats;
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    table->CreateDataSet();
    table->AppendRecord({Variant(QStringLiteral("Ann")), Variant(VarFromDateTime(EncodeDate(2001, 2, 3)))});
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* bound = Editor<TCustomDBEditEh>(10);
    bound->SetDataSource(source);
    bound->SetDataField(QStringLiteral("Name"));
    auto* memo = Editor<TMemo>(40);
    auto* date = Editor<TDBDateTimeEditEh>(70);
    date->SetDataSource(source);
    date->SetDataField(QStringLiteral("Day"));
    auto* away = Editor<TEdit>(100);
    const std::pair<const char*, std::function<void(QMimeData*)>> drags[] = {
        {"file list", [](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}); }},
        {"image",
         [](QMimeData* d) {
             QImage image(4, 4, QImage::Format_RGB32);
             image.fill(Qt::red);
             d->setImageData(image);
             d->setText(QStringLiteral("picture"));
         }},
    };
    const String dateText = date->Text();
    for (const auto& [what, fill] : drags) {
        SCOPED_TRACE(what);
        table->Edit(); // the windows take text now
        memo->SetText(QStringLiteral("m"));
        for (TWinControl* c : std::initializer_list<TWinControl*>{bound, memo, date}) {
            SCOPED_TRACE(c->ClassName().toStdString());
            Focus(c);
            DropData(c, QString(), fill);
        }
        EXPECT_EQ(bound->Text().toStdString(), "Ann");
        EXPECT_EQ(memo->Text().toStdString(), "m");
        EXPECT_EQ(date->Text(), dateText);
        Focus(away);
        EXPECT_FALSE(table->Modified());
        table->Cancel();
    }
    // Read-only for now (its data source starts no editing): plain text dropped changes
    // nothing, and the record stays browsed.
    source->SetAutoEdit(false);
    Focus(bound);
    Drop(bound, QStringLiteral("-x"));
    EXPECT_EQ(bound->Text().toStdString(), "Ann");
    EXPECT_EQ(table->State(), dsBrowse);
    source->SetAutoEdit(true);
    memo->SetReadOnly(true);
    Drop(memo, QStringLiteral("-x"));
    EXPECT_EQ(memo->Text().toStdString(), "m");
}

// A press on a memo's selection and a move with the button held select from the press: Qt's own
// drag of the selected text, which would copy it where the button is let go, is not there.
TEST_F(X11EditInput, DraggingOverAMemosSelectionSelects) {
    auto* memo = Editor<TMemo>(10);
    memo->SetBounds(10, 10, 300, 80);
    memo->SetText(QStringLiteral("one two"));
    Focus(memo);
    memo->SetSelStart(0);
    memo->SetSelLength(3);
    auto* window = qobject_cast<QPlainTextEdit*>(memo->Widget());
    ASSERT_TRUE(window);
    Drag(memo, PointOfChar(memo, window, 1), PointOfChar(memo, window, 7));
    Settle();
    EXPECT_EQ(memo->Text().toStdString(), "one two");
    EXPECT_EQ(memo->SelStart(), 1);
    EXPECT_EQ(memo->SelLength(), 6);
}

// A number pasted into the data grid's numeric cell is what typing the same characters gives:
// with either decimal separator it is stored, by every route.
TEST_F(X11EditInput, NumberPastedIntoANumericCellIsWhatTypingGives) {
    const DayFirstFormats formats;
    ASSERT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
    CollectErrors();
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
    table->CreateDataSet();
    table->AppendRecord({Variant::FromNull()});
    DbGridOnForm data = PlaceGridOver(Form, table, 280, 70);
    auto* away = Editor<TEdit>(100);
    TField* amount = table->FieldByName(QStringLiteral("Amount"));
    for (const PasteRoute& route : PasteRoutes()) {
        for (const char* number : {"1234.5", "1234,5"}) {
            SCOPED_TRACE(std::string(route.Name) + " " + number);
            table->Edit();
            amount->Clear();
            table->Post();
            data.Grid->SetFocus();
            Settle();
            TInplaceEdit* e = OpenTopRowEditor(data.Grid, 0);
            ASSERT_TRUE(e);
            route.Paste(e, QString::fromLatin1(number));
            EXPECT_EQ(e->Text().toStdString(), "1234,5");
            Focus(away);
            table->CheckBrowseMode();
            EXPECT_EQ(amount->AsFloat(), 1234.5);
            EXPECT_TRUE(Errors.empty()) << Errors.front();
            Errors.clear();
        }
    }
}

// A number typed, pasted or set by code with either decimal separator is the number a data-aware
// edit or a number edit on a float, currency or BCD field stores: what the editor takes while the
// user types, the record posts. Under a decimal comma and under a decimal point.
TEST_F(X11EditInput, NumberEditorsStoreEitherDecimalSeparatorByEveryRoute) {
    CollectErrors();
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Float"), ftFloat);
    table->FieldDefs()->Add(QStringLiteral("Money"), ftCurrency);
    table->FieldDefs()->Add(QStringLiteral("Exact"), ftBCD, 4);
    table->CreateDataSet();
    table->AppendRecord({Variant::FromNull(), Variant::FromNull(), Variant::FromNull()});
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* edit = Editor<TCustomDBEditEh>(10);
    auto* number = Editor<TDBNumberEditEh>(40);
    auto* away = Editor<TEdit>(100);
    using TInput = std::function<void(TCustomDBEditEh*, const QString&)>;
    const std::pair<const char*, TInput> routes[] = {
        {"typed", [](TCustomDBEditEh*, const QString& t) { Type(t); }},
        {"ctrl+v",
         [](TCustomDBEditEh*, const QString& t) {
             Clipboard()->SetAsText(t);
             Key("ctrl+v");
         }},
        {"middle click", [](TCustomDBEditEh* e, const QString& t) { MiddlePaste(e, t, 3); }},
        {"code", [](TCustomDBEditEh* e, const QString& t) { e->SetText(t); }},
    };
    struct TCase {
        bool DecimalComma;
        TCustomDBEditEh* Editor;
        const char* Field;
        const char* Number;
    };
    std::vector<TCase> cases;
    for (const char* field : {"Float", "Money", "Exact"})
        for (const char* n : {"1234.5", "1234,5"})
            cases.push_back({true, edit, field, n});
    cases.push_back({true, number, "Exact", "1234.5"});
    cases.push_back({false, edit, "Float", "1234,5"});
    cases.push_back({false, number, "Float", "1234,5"});
    for (const TCase& c : cases) {
        std::optional<DayFirstFormats> comma;
        std::optional<PointFormats> point;
        if (c.DecimalComma)
            comma.emplace();
        else
            point.emplace();
        TField* field = table->FieldByName(QString::fromLatin1(c.Field));
        c.Editor->SetDataSource(source);
        c.Editor->SetDataField(field->FieldName());
        for (const auto& [how, input] : routes) {
            SCOPED_TRACE(std::string(c.Editor->ClassName().toStdString()) + " " + c.Field + " «" + c.Number +
                         "» " + how + (c.DecimalComma ? " (decimal comma)" : " (decimal point)"));
            table->Cancel();
            table->Edit();
            field->Clear();
            table->Post();
            Focus(c.Editor);
            EXPECT_NO_THROW(input(c.Editor, QString::fromLatin1(c.Number)));
            Focus(away);
            EXPECT_NO_THROW(table->CheckBrowseMode());
            EXPECT_EQ(table->State(), dsBrowse);
            EXPECT_EQ(field->AsFloat(), 1234.5);
            EXPECT_TRUE(Errors.empty()) << Errors.front();
            Errors.clear();
        }
        c.Editor->SetDataSource(nullptr);
    }
}

// A field whose edit text groups thousands («1,234» under a decimal point, «1.234» under a decimal
// comma) is read back with its groups: the user who changes a digit of 1234 stores 1235, not 1.235.
TEST_F(X11EditInput, DataAwareEditKeepsTheThousandsOfTheFieldsText) {
    CollectErrors();
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Float"), ftFloat);
    table->CreateDataSet();
    table->AppendRecord({Variant(1234.0)});
    auto* field = static_cast<TNumericField*>(table->FieldByName(QStringLiteral("Float")));
    field->SetDisplayFormat(QStringLiteral("#,##0.##"));
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* edit = Editor<TCustomDBEditEh>(10);
    edit->SetDataSource(source);
    edit->SetDataField(QStringLiteral("Float"));
    auto* away = Editor<TEdit>(100);
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        const TFormatSettings saved = FormatSettings();
        SetFormatSettings(TFormatSettings::Create(QString::fromLatin1(locale)));
        table->Edit();
        field->SetAsFloat(1234);
        table->Post();
        Focus(edit);
        const String thousands(FormatSettings().ThousandSeparator);
        EXPECT_EQ(edit->Text(), QStringLiteral("1") + thousands + QStringLiteral("234"));
        Key("End");
        Key("BackSpace");
        Type(QStringLiteral("5"));
        Focus(away);
        EXPECT_NO_THROW(table->CheckBrowseMode());
        EXPECT_EQ(field->AsFloat(), 1235);
        EXPECT_TRUE(Errors.empty()) << Errors.front();
        Errors.clear();
        SetFormatSettings(saved);
    }
}

// Another program's drop onto an editor of a browsed record is a paste as Ctrl+V: onto a
// data-aware editor the user has not clicked it puts the record into edit, lands where it is let
// go, and the record posts what the editor shows; on the data grid's and the base grid's open
// cell the same. Where Ctrl+V changes nothing (the data source starts no editing, the grid's cell
// may not change) the drop is refused: the other program hears so and nothing changes.
TEST_F(X11EditInput, AnotherProgramsDropFollowsCtrlV) {
    const DayFirstFormats formats;
    CollectErrors();
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->FieldDefs()->Add(QStringLiteral("Code"), ftString, 10);
    table->FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
    table->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    table->CreateDataSet();
    table->AppendRecord({Variant(QStringLiteral("Ann")), Variant(QStringLiteral("A")), Variant(5.0),
                         Variant(VarFromDateTime(EncodeDate(2001, 2, 3)))});
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    const auto bind = [&](TCustomDBEditEh* e, const char* field) {
        e->SetDataSource(source);
        e->SetDataField(QString::fromLatin1(field));
        return e;
    };
    auto* bound = bind(Editor<TCustomDBEditEh>(10), "Name");
    auto* textCombo = bind(Editor<TDBComboBoxEh>(40), "Name");
    static_cast<TDBComboBoxEh*>(textCombo)->Items()->SetText(QStringLiteral("Bob\nAnn"));
    auto* keyCombo = Editor<TDBComboBoxEh>(70);
    keyCombo->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    keyCombo->KeyItems()->SetText(QStringLiteral("A\nB\nC"));
    bind(keyCombo, "Code");
    auto* number = bind(Editor<TDBNumberEditEh>(100), "Amount");
    auto* date = bind(Editor<TDBDateTimeEditEh>(130), "Day");
    DbGridOnForm data = PlaceGridOver(Form, table, 280, 60);
    data.Grid->SetBounds(10, 160, 280, 60);
    auto* base = Create<TMaskedCellGrid>(Form);
    base->SetParent(Form);
    base->SetBounds(10, 225, 280, 60);
    base->SetOptions(base->Options() + TGridOptions{goEditing});
    auto* away = Editor<TEdit>(10);
    away->SetBounds(300, 10, 100, 24);
    const auto field = [&](const char* name) { return table->FieldByName(QString::fromLatin1(name)); };
    const auto openCell = [&](TCustomGridEh* g) -> TWinControl* {
        g->SetFocus();
        Settle();
        Key("F2");
        const bool shown = WaitUntil([&] { return g->InplaceEditor() && g->InplaceEditor()->Visible(); });
        return shown ? g->InplaceEditor() : nullptr;
    };
    struct TCase {
        const char* Name;
        std::function<TWinControl*()> Begin; // the editor, the focus where the case leaves it
        const char* Dropped;
        std::function<String()> Stored; // what the record (or the base grid) holds afterwards
        const char* Expected;
        bool Record = true;
    };
    const auto unclicked = [&](TWinControl* c) {
        return [&, c] {
            Focus(away);
            return c;
        };
    };
    const TCase cases[] = {
        {"data-aware edit", unclicked(bound), "x", [&] { return field("Name")->AsString(); }, "xAnn"},
        {"text combo", unclicked(textCombo), "x", [&] { return field("Name")->AsString(); }, "xAnn"},
        {"key combo", unclicked(keyCombo), "Cherry", [&] { return field("Code")->AsString(); }, "C"},
        {"number edit", unclicked(number), "1", [&] { return field("Amount")->AsString(); }, "15"},
        {"date edit", unclicked(date), "15", [&] { return field("Day")->AsString(); }, "15.02.2001"},
        {"data grid",
         [&] {
             data.Grid->SetSelectedIndex(0);
             return openCell(data.Grid);
         },
         "x", [&] { return field("Name")->AsString(); }, "xAnn"},
        {"base grid", [&] { return openCell(base); }, "x",
         [&] {
             Focus(away);
             base->SetEditorMode(false);
             return base->Value;
         },
         "xAnn", false},
    };
    for (bool autoEdit : {true, false}) {
        for (const TCase& t : cases) {
            SCOPED_TRACE(std::string(t.Name) + (autoEdit ? "" : " (no auto edit)"));
            data.Grid->SetEditorMode(false);
            base->SetEditorMode(false);
            base->Value = QStringLiteral("Ann");
            base->Locked = !autoEdit;
            table->Cancel();
            source->SetAutoEdit(true);
            table->Edit();
            field("Name")->SetAsString(QStringLiteral("Ann"));
            field("Code")->SetAsString(QStringLiteral("A"));
            field("Amount")->SetAsFloat(5);
            field("Day")->SetAsDateTime(EncodeDate(2001, 2, 3));
            table->Post();
            source->SetAutoEdit(autoEdit);
            data.Source->SetAutoEdit(autoEdit);
            TWinControl* c = t.Begin();
            ASSERT_TRUE(c);
            const String before = c->Text();
            const OtherClientDrop r = DropFromOtherProgram(c, 3, QString::fromLatin1(t.Dropped));
            ASSERT_TRUE(r.Ran) << r.Error;
            if (autoEdit) {
                EXPECT_TRUE(r.Accepted);
                EXPECT_EQ(r.Action, "XdndActionCopy");
                if (t.Record) {
                    EXPECT_EQ(table->State(), dsEdit);
                    EXPECT_NO_THROW(table->Post());
                }
                EXPECT_EQ(t.Stored().toStdString(), t.Expected);
            } else {
                EXPECT_FALSE(r.Accepted);
                EXPECT_EQ(c->Text(), before);
                EXPECT_EQ(table->State(), dsBrowse);
            }
            EXPECT_TRUE(Errors.empty()) << Errors.front();
            Errors.clear();
        }
    }
}

// A drop or a middle click onto a number field's editor the user has not clicked lands in the
// text the user edits, never in the text shown without the focus («91 234,50 kg» under
// «#,##0.00 "kg"»), and the record posts it. A data-aware edit that code gave a text while it was
// bound to nothing takes another program's drop as it takes Ctrl+V.
TEST_F(X11EditInput, DropOnAnUnclickedEditorLandsInItsEditText) {
    const DayFirstFormats formats;
    const String nbsp(QChar(0x00A0));
    CollectErrors();
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
    table->CreateDataSet();
    table->AppendRecord({Variant(91234.5)});
    auto* amount = static_cast<TNumericField*>(table->FieldByName(QStringLiteral("Amount")));
    amount->SetDisplayFormat(QStringLiteral("#,##0.00 \"kg\""));
    amount->SetEditFormat(QStringLiteral("0.00"));
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* bound = Editor<TCustomDBEditEh>(10);
    auto* number = Editor<TDBNumberEditEh>(40);
    for (TCustomDBEditEh* e : std::initializer_list<TCustomDBEditEh*>{bound, number}) {
        e->SetDataSource(source);
        e->SetDataField(QStringLiteral("Amount"));
    }
    auto* away = Editor<TEdit>(100);
    ASSERT_EQ(bound->Text(), QStringLiteral("91") + nbsp + QStringLiteral("234,50 kg"));
    const std::pair<TCustomDBEditEh*, String> shown[] = {
        {bound, QStringLiteral("891234,50")},
        {number, QStringLiteral("891") + nbsp + QStringLiteral("234,50")},
    };
    for (const auto& [e, expected] : shown) {
        for (bool drop : {true, false}) {
            SCOPED_TRACE(e->ClassName().toStdString() + (drop ? " drop" : " middle click"));
            table->Cancel();
            table->Edit();
            amount->SetAsFloat(91234.5);
            table->Post();
            Focus(away);
            if (drop) {
                const OtherClientDrop r = DropFromOtherProgram(e, 3, QStringLiteral("8"));
                ASSERT_TRUE(r.Ran) << r.Error;
                EXPECT_TRUE(r.Accepted);
            } else {
                MiddlePaste(e, QStringLiteral("8"), 3);
            }
            EXPECT_EQ(e->Text().toStdString(), expected.toStdString());
            EXPECT_NO_THROW(table->Post());
            EXPECT_EQ(amount->AsFloat(), 891234.5);
            EXPECT_TRUE(Errors.empty()) << Errors.front();
            Errors.clear();
        }
    }

    auto* unbound = Editor<TCustomDBEditEh>(70);
    unbound->SetText(QStringLiteral("abc"));
    Focus(away);
    const OtherClientDrop r = DropFromOtherProgram(unbound, 3, QStringLiteral("x"));
    ASSERT_TRUE(r.Ran) << r.Error;
    EXPECT_TRUE(r.Accepted);
    EXPECT_EQ(unbound->Text().toStdString(), "xabc");
    Focus(away);
    EXPECT_EQ(VarToStr(unbound->Value()).toStdString(), "xabc");
}

// A key combo takes the middle button's paste and another program's drop as it takes Ctrl+V: the
// text names the item, whatever part of the shown item the pointer is over, and the record posts
// it. A text that names no item changes nothing.
TEST_F(X11EditInput, KeyComboTakesMiddleClickAndDropAsCtrlV) {
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Code"), ftString, 10);
    table->CreateDataSet();
    table->AppendRecord({Variant(QStringLiteral("A"))});
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* c = Editor<TDBComboBoxEh>();
    c->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    c->KeyItems()->SetText(QStringLiteral("A\nB\nC"));
    c->SetDataSource(source);
    c->SetDataField(QStringLiteral("Code"));
    auto* away = Editor<TEdit>(100);
    TField* code = table->FieldByName(QStringLiteral("Code"));
    // Each route tells whether the other program heard its drop taken (the others: as expected).
    const std::pair<const char*, std::function<bool(const QString&, bool)>> routes[] = {
        {"ctrl+v",
         [&](const QString& t, bool expected) {
             Focus(c);
             Clipboard()->SetAsText(t);
             Key("ctrl+v");
             return expected;
         }},
        {"middle click",
         [&](const QString& t, bool expected) {
             Focus(c);
             c->SetSelStart(2);
             c->SetSelLength(0);
             MiddlePaste(c, t, 30);
             return expected;
         }},
        {"drop",
         [&](const QString& t, bool) {
             Focus(away);
             const OtherClientDrop r = DropFromOtherProgram(c, 30, t);
             EXPECT_TRUE(r.Ran) << r.Error;
             return r.Accepted;
         }},
    };
    for (const auto& [how, paste] : routes) {
        SCOPED_TRACE(how);
        table->Cancel();
        table->Edit();
        code->SetAsString(QStringLiteral("A"));
        table->Post();
        EXPECT_FALSE(paste(QStringLiteral("Zebra"), false));
        EXPECT_EQ(c->Text().toStdString(), "Apple");
        EXPECT_EQ(table->State(), dsBrowse);
        EXPECT_TRUE(paste(QStringLiteral("Cherry"), true));
        EXPECT_EQ(c->Text().toStdString(), "Cherry");
        Focus(away);
        EXPECT_NO_THROW(table->CheckBrowseMode());
        EXPECT_EQ(code->AsString().toStdString(), "C");
    }
}
