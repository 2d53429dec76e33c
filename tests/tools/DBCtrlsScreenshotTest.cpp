// Pictures of the editors for a person to look at: each editor normal, focused and disabled,
// and a form holding one of each bound to a memory table.

#include "DBCtrlsTestUtil.h"

namespace {

// Puts a row's label in the left column at x 10, 110 wide, 4 pixels below the row top it is given,
// so the label sits lower than an editor starting at that top.
TLabel* Caption(TForm* form, const char* text, int top) {
    auto* l = Create<TLabel>(form);
    l->SetParent(form);
    l->SetBounds(10, top + 4, 110, 16);
    l->SetCaption(QString::fromUtf8(text));
    return l;
}

// Points any editor class that has these two setters at a data source and a field name.
template <class E> void Bind(E* e, TDataSource* ds, const char* field) {
    e->SetDataSource(ds);
    e->SetDataField(QString::fromLatin1(field));
}

// Three copies of one editor: as it stands, focused, disabled.
template <class E, class Setup>
void StatesShot(EditorFixture& f, const char* field, const char* name, Setup setup) {
    // The three editors are bound to the same field and stacked 34 pixels apart (tops 10, 44, 78),
    // so they show the same value and differ only in state.
    E* normal = f.Editor<E>(field, 10);
    E* focused = f.Editor<E>(field, 44);
    E* disabled = f.Editor<E>(field, 78);
    // Setup runs on all three before any is disabled, so their looks differ only by focus and
    // enabled state.
    for (E* e : {normal, focused, disabled})
        setup(e);
    disabled->SetEnabled(false);
    // 112 is the last top (78) plus 34, leaving the bottom editor inside the client area.
    f.Form->SetClientWidth(220);
    f.Form->SetClientHeight(112);
    // Show is handed the middle editor, the one the shot expects to look focused.
    f.Show(focused);
    const QString path = SaveFormWithPopups(f.Form, QString::fromLatin1(name));
    // The picture is read back from this path, so with no file the test stops here.
    ASSERT_FALSE(path.isEmpty());
    // Inside the frames: the editor as it stands shows its value in dark ink; focused it looks
    // different (caret, selection or focus frame); disabled its text is greyed (a check box's own
    // mark may stay dark).
    const QImage shot(path);
    // Crops 3 pixels in from every edge to leave out the border; an editor at left 10 and 200 wide
    // gives x 13, width 194.
    auto inner = [&](E* e) {
        return shot.copy(QRect(e->Left() + 3, e->Top() + 3, e->Width() - 6, e->Height() - 6));
    };
    // Counts pixels darker than grey level 80, which is the value's text ink.
    auto darkInk = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 80;
        return n;
    };
    const int ink = darkInk(inner(normal));
    EXPECT_GT(ink, 10) << name;
    EXPECT_NE(inner(focused), inner(normal)) << name;
    // The disabled editor must have under a quarter of the normal ink: with 200 dark pixels in the
    // normal editor, the disabled one needs fewer than 50.
    EXPECT_LT(darkInk(inner(disabled)) * 4, ink) << name;
}

TEST_F(EditorFixture, ScreenshotsOfEditorStates) {
    StatesShot<TCustomDBEditEh>(*this, "Name", "dbedit-states", [](TCustomDBEditEh* e) {
        e->EditButton()->SetVisible(true);
        e->EditButton()->SetStyle(ebsEllipsisEh);
    });
}

TEST_F(EditorFixture, ScreenshotsOfDateTimeStates) {
    // The guard keeps the ru_RU format until the test ends, so dates are drawn in that locale for
    // the shot.
    PinnedFormat ru("ru_RU");
    StatesShot<TDBDateTimeEditEh>(*this, "Born", "dbdatetime-states", [](TDBDateTimeEditEh*) {});
}

TEST_F(EditorFixture, ScreenshotsOfComboStates) {
    StatesShot<TDBComboBoxEh>(*this, "Color", "dbcombo-states", [](TDBComboBoxEh* c) {
        // Items are the texts shown and KeyItems the stored values at the same index, so R shows
        // as the first text.
        c->Items()->SetText(QStringLiteral("Красный\nСиний\nЗелёный"));
        c->KeyItems()->SetText(QStringLiteral("R\nB\nG"));
    });
}

TEST_F(EditorFixture, ScreenshotsOfNumberStates) {
    PinnedFormat ru("ru_RU");
    StatesShot<TDBNumberEditEh>(*this, "Price", "dbnumber-states", [](TDBNumberEditEh* e) {
        // Groups thousands, keeps two decimals and appends the quoted literal as a suffix.
        e->SetDisplayFormat(QStringLiteral("#,##0.00 'руб.'"));
        e->EditButton()->SetVisible(true);
    });
}

TEST_F(EditorFixture, ScreenshotsOfCheckBoxStates) {
    StatesShot<TDBCheckBoxEh>(*this, "Flag", "dbcheckbox-states",
                              [](TDBCheckBoxEh* c) { c->SetCaption(QStringLiteral("Действующий пропуск")); });
}

TEST_F(EditorFixture, ScreenshotOfDemoForm) {
    PinnedFormat ru("ru_RU");
    Form->SetCaption(QStringLiteral("Сотрудник"));
    Form->SetClientWidth(360);
    Form->SetClientHeight(250);
    int top = 12;
    // Adds a label at the current top, returns that top for the editor and moves down 34. The six
    // rows start at 12, 46, 80, 114, 148 and 182, so the last ends well inside the 250 height.
    auto row = [&](const char* label) {
        Caption(Form, label, top);
        int t = top;
        top += 34;
        return t;
    };
    auto* name = Create<TCustomDBEditEh>(Form);
    name->SetParent(Form);
    name->SetBounds(130, row("Фамилия:"), 210, 24);
    Bind(name, DS, "Name");
    name->EmptyDataInfo()->SetText(QStringLiteral("Введите фамилию"));

    auto* born = Create<TDBDateTimeEditEh>(Form);
    born->SetParent(Form);
    born->SetBounds(130, row("Дата рождения:"), 120, 24);
    Bind(born, DS, "Born");

    auto* stamp = Create<TDBDateTimeEditEh>(Form);
    stamp->SetParent(Form);
    stamp->SetKind(dtkDateTimeEh);
    stamp->SetBounds(130, row("Последний вход:"), 170, 24);
    Bind(stamp, DS, "Stamp");

    auto* color = Create<TDBComboBoxEh>(Form);
    color->SetParent(Form);
    color->Items()->SetText(QStringLiteral("Красный\nСиний\nЗелёный"));
    color->KeyItems()->SetText(QStringLiteral("R\nB\nG"));
    color->SetBounds(130, row("Цвет пропуска:"), 150, 24);
    Bind(color, DS, "Color");

    auto* price = Create<TDBNumberEditEh>(Form);
    price->SetParent(Form);
    price->SetDisplayFormat(QStringLiteral("#,##0.00 'руб.'"));
    price->EditButton()->SetVisible(true);
    price->SetBounds(130, row("Оклад:"), 150, 24);
    Bind(price, DS, "Price");

    auto* flag = Create<TDBCheckBoxEh>(Form);
    flag->SetParent(Form);
    flag->SetCaption(QStringLiteral("Действующий пропуск"));
    // An empty label keeps the check box in the editor column while its own caption names it.
    flag->SetBounds(130, row(""), 200, 20);
    Bind(flag, DS, "Flag");

    Show(name);
    EXPECT_FALSE(SaveFormWithPopups(Form, QStringLiteral("dbctrls-demo")).isEmpty());
    // The same form with the combo's list open.
    color->SetFocus();
    PumpEvents(5);
    SendKey(color, Qt::Key_Down, Qt::AltModifier);
    PumpEvents(5);
    // Alt+Down must have opened the list, or the second picture would match the first.
    EXPECT_TRUE(color->ListVisible());
    EXPECT_FALSE(SaveFormWithPopups(Form, QStringLiteral("dbctrls-demo-dropped")).isEmpty());
}

} // namespace
