// Characters wider than one 16-bit unit (an emoji, a letter with a combining mark) in the edit
// windows: the length limit counts the characters a user sees, and such a character comes in
// whole or not at all, whether typed or pasted by any route. (Text a program puts in is not
// limited, so it is never cut.)

#include "X11DbGridFixture.h"
#include "X11EditorFixture.h"

#include "lib/memtable/MemTableEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Mask.h"
#include "platform/ui/StdCtrls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

using namespace xinput;

namespace {

const QString kFace = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, two units
const QString kAcute = QString(QChar(0x0301));               // combines with the letter before

// Sets the editor's text by code (a data-aware edit's own Text, which its link keeps).
void SetTextOf(TWinControl* Editor, const QString& Text) {
    if (auto* data = dynamic_cast<TCustomDBEditEh*>(Editor))
        data->SetText(Text);
    else
        Editor->SetText(Text);
}

// Whether Text holds a surrogate half without its other half.
bool HasHalfCharacter(const QString& Text) {
    for (int i = 0; i < Text.size(); ++i) {
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (Text[i].isSurrogate()) return true;
    }
    return false;
}

// A window of another program: a press on it drags Text away.
class TTextSource : public QWidget {
public:
    QString Text;
    std::function<void()> Dragging; // runs inside the drag's loop
    TTextSource() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) { setGeometry(470, 40, 60, 40); }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(Text);
        drag->setMimeData(data);
        if (Dragging) QTimer::singleShot(0, Dragging);
        drag->exec(Qt::CopyAction);
    }
};

class X11EditCharacters : public X11EditorTest {
protected:
    void TearDown() override {
        delete Source;
        Source = nullptr;
        X11EditorTest::TearDown();
    }
    // Drags Text from another window and drops it at the end of the control's short text.
    void Drop(TWinControl* Control, const QString& Text) {
        if (!Source) {
            Source = new TTextSource;
            Source->show();
            WaitUntil([this] { return Source->windowHandle() && Source->windowHandle()->isExposed(); });
        }
        Source->Text = Text;
        const TPoint to = Control->ClientToScreen({Control->Width() / 2, Control->Height() / 2});
        bool dropped = false;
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
    TTextSource* Source = nullptr;
    // A data source over a table of one record whose wide text field Name, of Size characters,
    // is empty.
    TDataSource* OneEmptyName(int Size) {
        auto* table = Create<TMemTableEh>(Form);
        table->FieldDefs()->Add(QStringLiteral("Name"), ftWideString, Size);
        table->CreateDataSet();
        table->AppendRecord({Variant(QString())});
        table->First();
        auto* source = new TDataSource(Form);
        source->SetDataSet(table);
        return source;
    }
    // A data-aware combo on Source's Name.
    TDBComboBoxEh* ComboOnName(TDataSource* Source) {
        auto* c = Editor<TDBComboBoxEh>();
        c->SetDataSource(Source);
        c->SetDataField(QStringLiteral("Name"));
        return c;
    }
    // Empties the Name of Table's record by code and focuses Control for the next case.
    void StartWithAnEmptyName(TDataSet* Table, TWinControl* Control) {
        Table->Edit();
        Table->FieldByName(QStringLiteral("Name"))->SetAsString(QString());
        Table->Post();
        Focus(Control);
    }
    // Moves the focus to Away, leaves the edit, and gives the Name Table stores.
    String StoredWhenLeftFor(TDataSet* Table, TWinControl* Away) {
        Focus(Away);
        Table->CheckBrowseMode();
        return Table->FieldByName(QStringLiteral("Name"))->AsString();
    }
};

} // namespace

// In every kind of edit window with a limit of five: an emoji typed or pasted by each route counts
// as one character, and one that does not fit leaves no half behind; a combining mark typed on
// the last letter adds no character, so it is taken.
TEST_F(X11EditCharacters, LimitCountsTheCharactersAUserSees) {
    auto* edit = Editor<TEdit>(10);
    auto* memo = Editor<TMemo>(40);
    auto* combo = Editor<TComboBox>(70);
    auto* dataEdit = Editor<TCustomDBEditEh>(100);
    const std::vector<std::pair<TWinControl*, std::function<void(int)>>> editors = {
        {edit, [edit](int n) { edit->SetMaxLength(n); }},
        {memo, [memo](int n) { memo->SetMaxLength(n); }},
        {combo, [combo](int n) { combo->SetMaxLength(n); }},
        {dataEdit, [dataEdit](int n) { dataEdit->SetMaxLength(n); }},
    };
    const std::vector<std::pair<const char*, std::function<void(TWinControl*, const QString&)>>> routes = {
        {"typed", [](TWinControl*, const QString& t) { Type(t); }},
        {"ctrl+v",
         [](TWinControl*, const QString& t) {
             Clipboard()->SetAsText(t);
             Key("ctrl+v");
         }},
        {"middle click",
         [](TWinControl* c, const QString& t) {
             QGuiApplication::clipboard()->setText(t, QClipboard::Selection);
             Click(c, {c->Width() - 40, c->Height() / 2}, 2);
         }},
        {"drop", [this](TWinControl* c, const QString& t) { Drop(c, t); }},
        {"menu",
         [](TWinControl* c, const QString& t) {
             Clipboard()->SetAsText(t);
             EXPECT_TRUE(ChooseFromContextMenu(c, QStringLiteral("edit-paste")));
         }},
    };
    for (const auto& [e, setLimit] : editors) {
        setLimit(5);
        for (const auto& [route, put] : routes) {
            SCOPED_TRACE(e->ClassName().toStdString() + ", " + route);
            // The face fits as the fifth character; a second one does not fit at all.
            SetTextOf(e, QStringLiteral("abcd"));
            Focus(e);
            Key("ctrl+End");
            put(e, kFace);
            EXPECT_EQ(e->Text(), QStringLiteral("abcd") + kFace);
            Key("ctrl+End");
            put(e, kFace);
            EXPECT_EQ(e->Text(), QStringLiteral("abcd") + kFace);
            // Cut after the last whole character that fits.
            SetTextOf(e, QStringLiteral("abc"));
            Key("ctrl+End");
            put(e, kFace + kFace + QStringLiteral("x"));
            EXPECT_EQ(e->Text(), QStringLiteral("abc") + kFace + kFace);
            EXPECT_FALSE(HasHalfCharacter(e->Text()));
        }
        // The mark joins the last letter: still five characters.
        SCOPED_TRACE(e->ClassName().toStdString() + ", a combining mark");
        SetTextOf(e, QStringLiteral("abcde"));
        Focus(e);
        Key("ctrl+End");
        Type(kAcute);
        EXPECT_EQ(e->Text(), QStringLiteral("abcde") + kAcute);
        Type(QStringLiteral("f"));
        EXPECT_EQ(e->Text(), QStringLiteral("abcde") + kAcute);
    }
}

// A masked position holds one 16-bit character: an emoji is not taken there, not even its half.
TEST_F(X11EditCharacters, MaskedPositionTakesNoHalfCharacter) {
    auto* e = Editor<TMaskEdit>();
    e->SetEditMask(QStringLiteral("ccc;1;_"));
    Focus(e);
    Key("Home");
    Type(kFace);
    EXPECT_EQ(e->EditText(), QStringLiteral("___"));
    Type(QStringLiteral("a"));
    EXPECT_EQ(e->EditText(), QStringLiteral("a__"));
    Clipboard()->SetAsText(kFace + QStringLiteral("b"));
    Key("ctrl+v");
    EXPECT_FALSE(HasHalfCharacter(e->EditText()));
    EXPECT_EQ(e->EditText(), QStringLiteral("ab_"));
}

// A data-aware combo on a wide text field of size 4 holds no more than the field stores, by every
// route: what it shows is what is stored, cut after the last whole character (an emoji, a letter
// with its mark) that fits.
TEST_F(X11EditCharacters, BoundComboKeepsWithinTheFieldsSize) {
    TDataSource* source = OneEmptyName(4);
    TDataSet* table = source->DataSet();
    auto* c = ComboOnName(source);
    auto* away = Editor<TEdit>(60);
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> routes = {
        {"typed", [](const QString& t) { Type(t); }},
        {"ctrl+v",
         [](const QString& t) {
             Clipboard()->SetAsText(t);
             Key("ctrl+v");
         }},
        {"middle click",
         [c](const QString& t) {
             QGuiApplication::clipboard()->setText(t, QClipboard::Selection);
             Click(c, {c->Width() / 3, c->Height() / 2}, 2);
         }},
        {"drop", [this, c](const QString& t) { Drop(c, t); }},
    };
    const QString accented = QStringLiteral("e") + kAcute;
    const std::vector<std::pair<QString, QString>> texts = {
        {QStringLiteral("a") + kFace + kFace + kFace, QStringLiteral("a") + kFace},
        {accented + accented + accented, accented + accented},
    };
    for (const auto& [route, put] : routes)
        for (const auto& [text, kept] : texts) {
            SCOPED_TRACE(std::string(route) + ", " + text.toStdString());
            StartWithAnEmptyName(table, c);
            put(text);
            EXPECT_EQ(c->Text(), kept);
            EXPECT_EQ(StoredWhenLeftFor(table, away), kept);
        }
}

// An item of the combo's list longer than the wide text field holds, chosen from the open list,
// by the Down key or by the wheel, shows as much of it as the field stores: what the combo
// showed is what is stored.
TEST_F(X11EditCharacters, BoundComboItemLongerThanTheFieldShowsWhatIsStored) {
    TDataSource* source = OneEmptyName(4);
    TDataSet* table = source->DataSet();
    auto* c = ComboOnName(source);
    const QString accented = QStringLiteral("e") + kAcute;
    c->Items()->Add(QStringLiteral("a") + kFace + kFace + kFace);
    c->Items()->Add(accented + accented + accented);
    const QString kept[] = {QStringLiteral("a") + kFace, accented + accented};
    auto* away = Editor<TEdit>(60);
    const std::vector<std::pair<const char*, std::function<void(int)>>> routes = {
        {"the open list",
         [c](int Item) {
             Key("alt+Down");
             ASSERT_TRUE(WaitUntil([c] { return c->ListVisible(); }));
             for (int i = 0; i <= Item; ++i)
                 Key("Down");
             Key("Return");
             ASSERT_TRUE(WaitUntil([c] { return !c->ListVisible(); }));
         }},
        {"the Down key",
         [](int Item) {
             for (int i = 0; i <= Item; ++i)
                 Key("Down");
         }},
        {"the wheel",
         [c](int Item) {
             MoveTo(c, {c->Width() / 3, c->Height() / 2});
             for (int i = 0; i <= Item; ++i)
                 Wheel(-1);
             Settle();
         }},
    };
    for (const auto& [route, choose] : routes)
        for (int item : {0, 1}) {
            SCOPED_TRACE(std::string(route) + ", item " + std::to_string(item));
            StartWithAnEmptyName(table, c);
            choose(item);
            const String shown = c->Text();
            EXPECT_EQ(StoredWhenLeftFor(table, away), shown);
            EXPECT_EQ(shown, kept[item]);
        }
}

// A data-aware edit and a data grid's cell on a wide text field hold no more than the field
// stores: an emoji that would not fit whole in its size is refused, and what is stored is what
// the editor showed.
TEST_F(X11EditCharacters, BoundEditorsKeepWithinTheFieldsSize) {
    TDataSource* source = OneEmptyName(5);
    auto* table = static_cast<TMemTableEh*>(source->DataSet());
    auto* e = Editor<TCustomDBEditEh>();
    e->SetDataSource(source);
    e->SetDataField(QStringLiteral("Name"));
    auto* away = Editor<TEdit>(60);
    Focus(e);
    Type(QStringLiteral("abc") + kFace + kFace);
    EXPECT_EQ(e->Text(), QStringLiteral("abc") + kFace);
    EXPECT_EQ(StoredWhenLeftFor(table, away), QStringLiteral("abc") + kFace);

    e->SetDataSource(nullptr);
    table->Edit();
    table->FieldByName(QStringLiteral("Name"))->SetAsString(QString());
    table->Post();
    const DbGridOnForm g = PlaceGridOver(Form, table, 300, 120);
    g.Grid->SetTop(100);
    Settle();
    TInplaceEdit* cell = OpenTopRowEditor(g.Grid, 0);
    ASSERT_NE(cell, nullptr);
    Type(QStringLiteral("xy") + kFace + kFace);
    EXPECT_EQ(cell->Text(), QStringLiteral("xy") + kFace);
    Key("Return");
    table->CheckBrowseMode();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("xy") + kFace);
}
