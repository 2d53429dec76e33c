// TStrings / TStringList: sorted lists, duplicates, names and values, text forms, files.

#include "platform/classes/Classes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Copies every string of any TStrings, by index, into a QStringList so a whole list can be checked
// with one EXPECT_EQ; an empty list gives an empty QStringList.
QStringList Lines(const TStrings& s) {
    QStringList r;
    for (int i = 0; i < s.Count(); ++i)
        r << s.Get(i);
    return r;
}

// Clears first so only the given lines remain; on a sorted list each Add still places the line by
// order and applies the duplicates setting, so the result can differ from the input.
void SetLines(TStrings& s, const QStringList& lines) {
    s.Clear();
    for (const auto& l : lines)
        s.Add(l);
}

TEST(StringList, SortedListsAndDuplicates) {
    TStringList l;
    l.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "apple"})
        l.Add(s);
    // Trace: "pear" first, "Apple" goes before it, "fig" between them, and "apple" equals "Apple"
    // when case is ignored, so it is dropped and three lines remain.
    EXPECT_EQ(Lines(l), (QStringList{"Apple", "fig", "pear"})); // dupIgnore, case-insensitive
    EXPECT_EQ(l.Add("FIG"), 1); // an ignored duplicate answers the existing index
    EXPECT_EQ(l.IndexOf("PEAR"), 2);
    int at = -1;
    // Find returns false for a missing string and still sets the index to where it would go:
    // "grape" sorts after "fig" and before "pear", so 2.
    EXPECT_FALSE(l.Find("grape", at));
    EXPECT_EQ(at, 2);

    try {
        // Inserting at a chosen position could break the order, so a sorted list throws; FAIL only
        // runs if nothing was thrown.
        l.Insert(0, "x");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "Operation not allowed on sorted list");
    }
    // SetStrings and Move are positional writes as well and throw the same error class on a sorted
    // list.
    EXPECT_THROW(l.SetStrings(0, "x"), EStringListError);
    EXPECT_THROW(l.Move(0, 2), EStringListError);
    EXPECT_EQ(Lines(l), (QStringList{"Apple", "fig", "pear"})); // a refused move loses nothing

    l.SetDuplicates(dupError);
    try {
        // Under dupError an existing "fig" throws instead of answering its index as under
        // dupIgnore.
        l.Add("fig");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
    }

    l.SetDuplicates(dupAccept);
    // Under dupAccept the second "fig" is kept and placed beside the first, still in sort order.
    l.Add("fig");
    EXPECT_EQ(Lines(l), (QStringList{"Apple", "fig", "fig", "pear"}));

    // Case-sensitive: "apple" and "Apple" are two entries.
    TStringList cs(dupIgnore, true, true);
    cs.Add("b");
    cs.Add("apple");
    cs.Add("Apple");
    EXPECT_EQ(cs.Count(), 3);
    // This list compares with case, so "APPLE" matches neither "apple" nor "Apple" and IndexOf
    // gives -1.
    EXPECT_EQ(cs.IndexOf("APPLE"), -1);

    // Switching case sensitivity re-sorts a sorted list.
    TStringList unsorted;
    SetLines(unsorted, {"b", "A", "a", "B"});
    unsorted.SetSorted(true);
    // All four lines survive the switch to sorted, even though the default dupIgnore would refuse
    // duplicates on Add. The text is lowered because the test does not fix the order between "A"
    // and "a".
    EXPECT_EQ(Lines(unsorted).join(',').toLower(), "a,a,b,b");
}

TEST(StringList, AssignKeepsEveryLineOfASortedCaseSensitiveSource) {
    TStringList src(dupAccept, true, true);
    for (const char* s : {"a", "A", "b"})
        src.Add(s);
    TStringList dst;
    dst.SetSorted(true); // case-insensitive, dupIgnore: would merge "a" and "A"
    // Assign must carry the source's case sensitivity along, or the destination's case-insensitive
    // dupIgnore rules would merge "a" and "A" into one line.
    dst.Assign(&src);
    EXPECT_EQ(dst.Count(), 3);
    EXPECT_TRUE(dst.CaseSensitive());
    EXPECT_TRUE(dst.Equals(&src));
}

TEST(StringList, NamesAndValues) {
    TStringList l;
    SetLines(l, {"Port=COM1", "plain line", "port=second", "Empty=", "=nameless"});
    EXPECT_EQ(l.Values("PORT"), "COM1"); // case-insensitive, first match wins
    EXPECT_EQ(l.IndexOfName("port"), 0);
    // "plain line" has no separator, so both its name and its value are empty.
    EXPECT_EQ(l.Names(1), "");
    EXPECT_EQ(l.ValueFromIndex(1), "");
    // A line with a name and nothing after the separator answers the same empty text as a name
    // that is missing altogether.
    EXPECT_EQ(l.Values("Empty"), "");
    // "plain line" also has an empty name, yet Values("") skips it and finds "=nameless", because
    // only a line that holds the separator counts as a name-value pair.
    EXPECT_EQ(l.Values(""), "nameless");
    EXPECT_EQ(l.Values("missing"), "");

    l.SetValues("Port", "COM2");
    EXPECT_EQ(l.Get(0), "Port=COM2");
    // A name that no line holds is appended as a new "name=value" line at the end.
    l.SetValues("Speed", "9600");
    EXPECT_EQ(l.Get(l.Count() - 1), "Speed=9600");
    l.SetValues("port", ""); // deletes the first match only
    // With "Port=COM2" deleted, "port=second" is now the first match for the name.
    EXPECT_EQ(l.Values("Port"), "second");
    l.SetValueFromIndex(l.IndexOfName("Speed"), "19200");
    EXPECT_EQ(l.Values("speed"), "19200");

    TStringList v;
    v.SetNameValueSeparator(':');
    // Split at the first ':' only, so the later '=' stays inside the value "b=c".
    v.Add("a:b=c");
    EXPECT_EQ(v.Names(0), "a");
    EXPECT_EQ(v.Values("A"), "b=c");
}

// Trace of the cases: "\n\r" counts as two breaks, so "a\n\rb" gives an empty middle line. A break
// at the very end adds no empty line, and empty text gives no lines at all.
TEST(StringList, TextSplitsAtCrLfAndBoth) {
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
        {"one", {"one"}},
    };
    TStringList l;
    for (const auto& c : cases) {
        // The same list is reused, so SetText must replace the lines left from the previous case
        // rather than add to them.
        l.SetText(c.text);
        EXPECT_EQ(Lines(l), c.lines) << c.text.toStdString();
    }
    SetLines(l, {"a", "", "b"});
    // Text writes CR LF after every line, the last one included.
    EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
    l.SetTrailingLineBreak(false);
    // Turning off the trailing break drops only the break after the last line; the empty middle
    // line keeps both of its breaks.
    EXPECT_EQ(l.Text(), "a\r\n\r\nb");
}

// Items holding a space, comma, quote or tab are quoted, with inner quotes doubled. A lone empty
// item is written as two quotes so that it reads back as one line, while an empty item between
// others stays bare.
TEST(StringList, CommaTextOutput) {
    struct Case {
        QStringList lines;
        QString text;
    } cases[] = {
        {{"a", "b"}, "a,b"},      {{"a b", "c"}, "\"a b\",c"},
        {{""}, "\"\""},           {{}, ""},
        {{"a", "", "b"}, "a,,b"}, {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"x,y"}, "\"x,y\""},     {{"tab\there"}, "\"tab\there\""},
    };
    TStringList l;
    for (const auto& c : cases) {
        SetLines(l, c.lines);
        EXPECT_EQ(l.CommaText(), c.text);
        // Each written text is parsed back into a fresh list and must give the original lines, so
        // writing and reading undo each other for all these cases.
        TStringList back;
        back.SetCommaText(c.text);
        EXPECT_EQ(Lines(back), c.lines) << c.text.toStdString();
    }
}

// Without strict mode, spaces and control characters split items as well as the delimiter, and
// surrounding spaces are trimmed. A trailing delimiter adds an empty item, but a trailing space
// after it does not. An unclosed quote runs to the end, and text right after a closing quote
// starts a new item. In strict mode only the delimiter splits and spaces are kept.
TEST(StringList, DelimitedTextInput) {
    struct Case {
        QChar delimiter;
        bool strict;
        QString text;
        QStringList lines;
    } cases[] = {
        {',', false, "a,b,c", {"a", "b", "c"}},
        {',', false, "  a , b ", {"a", "b"}},
        {',', false, "a b", {"a", "b"}},
        {',', false, "a,,b", {"a", "", "b"}},
        {',', false, "a,", {"a", ""}},
        {',', false, "a, ", {"a"}},
        {',', false, "\"a b\",c", {"a b", "c"}},
        {',', false, "\"a\"\"b\"", {"a\"b"}},
        {',', false, "\"unclosed, x", {"unclosed, x"}},
        {',', false, "\"a\"b", {"a", "b"}},
        {',',
         false,
         "a\tb\x01"
         "c",
         {"a", "b", "c"}},
        {',', false, "", {}},
        {'.', false, "192.168. 1.10", {"192", "168", "1", "10"}},
        {';', true, "a b;; c ;", {"a b", "", " c ", ""}},
    };
    TStringList l;
    for (const auto& c : cases) {
        // Both settings are written before SetDelimitedText because parsing reads them; the list
        // is reused, so each case sets both again.
        l.SetDelimiter(c.delimiter);
        l.SetStrictDelimiter(c.strict);
        l.SetDelimitedText(c.text);
        EXPECT_EQ(Lines(l), c.lines) << c.text.toStdString();
    }
    // CommaText leaves the list's own delimiter settings alone.
    l.SetDelimiter(';');
    l.SetStrictDelimiter(true);
    // CommaText parses with a comma under non-strict rules whatever the list's own settings are:
    // "x y" splits at the space even though the list is strict with ';'.
    l.SetCommaText("x y");
    EXPECT_EQ(Lines(l), (QStringList{"x", "y"}));
    EXPECT_EQ(l.Delimiter(), ';');
    EXPECT_TRUE(l.StrictDelimiter());
}

TEST(StringList, ChangeEventsAndUpdates) {
    TStringList l;
    int changes = 0, changing = 0;
    // OnChanging counts notices sent before a change and OnChange those sent after it; each single
    // Add outside an update gives one of each.
    l.OnChange = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    l.OnChanging = TNotifyEvent::Callable([&](TObject*) { ++changing; });
    l.Add("a");
    l.Add("b");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(changing, 2);
    l.BeginUpdate();
    l.Add("c");
    l.Delete(0);
    l.Exchange(0, 1);
    // Inside BeginUpdate no OnChange fires for the Add, Delete or Exchange.
    EXPECT_EQ(changes, 2);
    l.EndUpdate();
    EXPECT_EQ(changes, 3);
    // The three edits in the block raised each counter by exactly one, so an update block costs
    // one notice pair no matter how many edits it holds.
    EXPECT_EQ(changing, 3);
    l.SetText("x\ny"); // one notification for the whole text
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(Lines(l), (QStringList{"x", "y"}));
}

TEST(StringList, MoveExchangeAndCustomSort) {
    TStringList l;
    SetLines(l, {"a", "b", "c", "d"});
    TObject marker;
    l.SetObjects(0, &marker);
    // Move takes "a" out of position 0 and reinserts it at 3, so b, c and d shift down one place
    // and the object stays with "a".
    l.Move(0, 3);
    EXPECT_EQ(Lines(l), (QStringList{"b", "c", "d", "a"}));
    EXPECT_EQ(l.Objects(3), &marker);
    EXPECT_EQ(l.IndexOfObject(&marker), 3);
    l.Exchange(0, 3);
    EXPECT_EQ(Lines(l), (QStringList{"a", "c", "d", "b"}));
    // A list of four has no index 4, so Exchange throws rather than touching either entry.
    EXPECT_THROW(l.Exchange(0, 4), EStringListError);

    SetLines(l, {"ccc", "a", "bb"});
    l.CustomSort(
        [](TStringList* list, int i, int j) { return int(list->Get(i).size() - list->Get(j).size()); });
    EXPECT_EQ(Lines(l), (QStringList{"a", "bb", "ccc"}));
}

TEST(StringList, OwnsObjectsFreesThem) {
    // Static so the destructor of the local struct, which cannot reach the test's automatic
    // variables, can count into it.
    static int freed = 0;
    struct TCounted : TObject {
        ~TCounted() override { ++freed; }
    };
    // Reset because a static keeps its value if the test body runs again in the same process.
    freed = 0;
    {
        // The true argument makes the list own its objects: Delete and Clear free them, and so
        // does the list's own destruction.
        TStringList l(true);
        l.AddObject("a", new TCounted);
        l.AddObject("b", new TCounted);
        l.AddObject("c", new TCounted);
        l.Delete(0);
        EXPECT_EQ(freed, 1);
        l.Move(0, 1); // moving keeps the object
        EXPECT_EQ(freed, 1);
        l.Clear();
        EXPECT_EQ(freed, 3);
        l.AddObject("d", new TCounted);
    }
    // The object added after Clear is freed when the list leaves its scope, bringing the count to
    // 4.
    EXPECT_EQ(freed, 4);
}

// Each test gets its own QTemporaryDir, which is removed with the fixture, so file names can
// repeat across tests.
class StringListFiles : public ::testing::Test {
protected:
    // Returns the full path. The QFile closes when it goes out of scope, so the bytes are on disk
    // before a list reads them; a failed open is recorded by EXPECT without stopping the test.
    QString Write(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir;
};

// Four byte forms of the same two lines all load as the same two lines when no encoding is given.
// The forms differ in byte-order mark, encoding and CR LF or LF endings, some with a final break
// and some without.
TEST_F(StringListFiles, LoadDecidesTheEncoding) {
    const QString privet = QString::fromUtf8("Привет");
    const QByteArray cp1251("\xCF\xF0\xE8\xE2\xE5\xF2");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBF") + privet.toUtf8() + "\r\nx"},
        {"utf8.txt", privet.toUtf8() + "\nx\n"},
        {"ansi.txt", cp1251 + "\r\nx\r\n"},
        {"utf16.txt",
         QByteArray("\xFF\xFE") +
             QByteArray(reinterpret_cast<const char*>((privet + "\r\nx").utf16()), (privet.size() + 3) * 2)},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.LoadFromFile(Write(c.name, c.bytes));
        EXPECT_EQ(Lines(l), (QStringList{privet, "x"})) << c.name;
    }
    TStringList l;
    // With an encoding given, the bare bytes of cp1251 are decoded with it and no detection takes
    // place; having no line break, they form one line.
    l.LoadFromFile(Write("explicit.txt", cp1251), TEncoding::Default());
    EXPECT_EQ(l.Get(0), privet);
    EXPECT_THROW(l.LoadFromFile(dir.filePath("missing.txt")), EFOpenError);
}

// Saving without an encoding uses the list's default one; writing none gives back Windows-1251.
TEST_F(StringListFiles, DefaultEncodingDecidesSavingWithoutOne) {
    TStringList l;
    l.Add(QString::fromUtf8("Привет"));
    // A new list starts out with TEncoding::Default as its default encoding.
    EXPECT_EQ(l.DefaultEncoding(), TEncoding::Default());
    const QString path = dir.filePath("default.txt");
    l.SetDefaultEncoding(TEncoding::UTF8());
    l.SaveToFile(path);
    // With no encoding passed, SaveToFile uses the list's default one, here UTF-8 with its
    // byte-order mark and CR LF after the line.
    EXPECT_EQ(Read(path), QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("Привет\r\n").toUtf8());
    TStringList copy;
    // Assign carries the default encoding over along with the lines.
    copy.Assign(&l);
    EXPECT_EQ(copy.DefaultEncoding(), TEncoding::UTF8());
    l.SetDefaultEncoding(TEncoding::Unicode());
    l.SaveToFile(path);
    TStringList back;
    // The file now starts with a UTF-16 byte-order mark, which loading detects, so the lines come
    // back equal.
    back.LoadFromFile(path);
    EXPECT_TRUE(back.Equals(&l));
    // nullptr does not leave the list without an encoding; it restores TEncoding::Default.
    l.SetDefaultEncoding(nullptr);
    EXPECT_EQ(l.DefaultEncoding(), TEncoding::Default());
    l.SaveToFile(path);
    // Saving under the restored default writes the same bytes as the plain save in the next test.
    EXPECT_EQ(Read(path), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n"));
}

TEST_F(StringListFiles, SaveWritesAnsiWithCrLfOrTheGivenEncoding) {
    TStringList l;
    SetLines(l, {QString::fromUtf8("Привет"), "x"});
    const QString path = dir.filePath("out.txt");
    // No encoding is given and the default encoding is untouched, so the file gets the cp1251-form
    // bytes with CR LF endings and no byte-order mark.
    l.SaveToFile(path);
    EXPECT_EQ(Read(path), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\nx\r\n"));
    l.SaveToFile(path, TEncoding::UTF8());
    EXPECT_EQ(Read(path), QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("Привет\r\nx\r\n").toUtf8());

    TStringList back;
    // The UTF-8 file just written has a byte-order mark, which lets loading pick the encoding by
    // itself.
    back.LoadFromFile(path);
    EXPECT_TRUE(back.Equals(&l));

    // Every encoding with a byte-order mark reads back unchanged; ASCII loses the Cyrillic.
    for (const TEncoding* e : {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
        l.SaveToFile(path, e);
        back.LoadFromFile(path);
        EXPECT_TRUE(back.Equals(&l)) << e->EncodingName().toStdString();
    }
    // ASCII writes '?' for each of the six characters it cannot hold and adds no byte-order mark.
    l.SaveToFile(path, TEncoding::ASCII());
    EXPECT_EQ(Read(path), "??????\r\nx\r\n");
    // With WriteBOM off, a UTF-8 save gives the bare encoded bytes.
    l.SetWriteBOM(false);
    l.SaveToFile(path, TEncoding::UTF8());
    EXPECT_EQ(Read(path), QString::fromUtf8("Привет\r\nx\r\n").toUtf8());
}

} // namespace
