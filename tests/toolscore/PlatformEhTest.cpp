/*
 * Tests the platform helper layer: locale-aware comparison and case mapping, character sets,
 * rectangles and message packing, a bounded character copy, variant helpers and the process-wide
 * format settings proxy. It also covers reading a data set through a published data-source
 * property, interface identifiers and queries, and the growth rules of TMemoryStreamEh. One
 * allocation-failure test reruns this same executable as a child process with sanitizer options,
 * so a huge request fails with nothing instead of ending the program.
 */
#include "lib/toolscore/PlatformEh.h"
#include "lib/toolscore/ToolCtrlsEhTypes.h"
#include "platform/classes/TypInfo.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// Builds String from UTF-8 literals, since several texts are Cyrillic.
String S(const char* utf8) {
    return String::fromUtf8(utf8);
}
} // namespace

TEST(PlatformEh, LocaleCompareCountsCharactersFirstThenCase) {
    // With a count of 2 only "ab" and "AB" are compared, and case is ignored. With a count of 0
    // the result -1 shows the texts are still compared.
    EXPECT_EQ(LocaleCompareStrN("abc", "ABD", 2, true), 0);
    EXPECT_EQ(LocaleCompareStrN("abc", "ABD", 0, true), -1);
    EXPECT_EQ(LocaleCompareWideStrN(S("abc"), S("ABD"), 2, true), 0);
    // A count past the end stops at the texts' ends.
    EXPECT_EQ(LocaleCompareWideStrN(S("ab"), S("ab"), 100, false), 0);
    EXPECT_EQ(LocaleCompareWideStrN(S("Б"), S("б"), 0, true), 0);
    // Case-insensitive comparison also covers Cyrillic letters, including Ё and ё.
    EXPECT_EQ(LocaleCompareText(S("Ёлка"), S("ёЛКА")), 0);
    EXPECT_NE(LocaleCompareStr(S("a"), S("A")), 0);
    EXPECT_EQ(LocaleUpperCase(S("привет")), (S("ПРИВЕТ")));
    EXPECT_EQ(LocaleLowerCase(S("ABC")), (S("abc")));
}

TEST(PlatformEh, CharSetsRectanglesAndPassThroughs) {
    // The set holds byte codes; a character above 255 must not be tested by truncating its code.
    TSysCharSet set;
    set.set('a');
    EXPECT_TRUE(IsCharInSet(QChar('a'), set));
    EXPECT_FALSE(IsCharInSet(QChar('b'), set));
    EXPECT_FALSE(IsCharInSet(QChar(0x0161), set)); // 0x161 would alias 'a' + 256

    TRect r(1, 2, 3, 4);
    // MakeEmptyRect zeroes all four coordinates. RectIsEmpty is true when either the width or the
    // height is zero.
    MakeEmptyRect(r);
    EXPECT_EQ(r, TRect(0, 0, 0, 0));
    EXPECT_TRUE(RectIsEmpty(TRect(5, 0, 5, 10)));
    EXPECT_TRUE(RectIsEmpty(TRect(0, 5, 10, 5)));
    EXPECT_FALSE(RectIsEmpty(TRect(0, 0, 1, 1)));

    const TSmallPoint p{-3, 7};
    // The round trip through an LParam keeps a negative coordinate.
    EXPECT_EQ(LParamAsSmallPoint(SmallPointAsLParam(p)), p);
    int x = 0;
    EXPECT_EQ(reinterpret_cast<int*>(PointerAsWParam(&x)), &x);

    // The values 5 and 7 given to the message come back as the key record's CharCode and Result.
    TMessage src{0x100, 5, 6, 7}, dst;
    CopyMessageToKeyRecord(src, dst);
    EXPECT_EQ(TWMKey(dst).CharCode(), 5);
    EXPECT_EQ(dst.Result, 7);
}

// With a size of 3, two characters and a terminating null are written; buf[3] keeping 'x' shows
// nothing went past the end.
TEST(PlatformEh, CopyWideCharsNeverWritesPastTheDestination) {
    QChar buf[4] = {QChar('x'), QChar('x'), QChar('x'), QChar('x')};
    const String src = S("abcdef");
    CopyWideChars(buf, 3, src.constData());
    EXPECT_EQ(buf[0], QChar('a'));
    EXPECT_EQ(buf[1], QChar('b'));
    EXPECT_TRUE(buf[2].isNull());
    EXPECT_EQ(buf[3], QChar('x'));
}

TEST(PlatformEh, VariantHelpers) {
    // A Null variant converts to empty text rather than failing.
    EXPECT_EQ(VariantToAnsiText(Variant::FromNull()), AnsiString());
    EXPECT_EQ(VariantToAnsiText(Variant(42)), AnsiString("42"));
    TDataSource obj(nullptr);
    Variant v;
    // An object pointer stored in a variant comes back as the same pointer.
    ObjectToVariant(&obj, v);
    EXPECT_EQ(VariantToObject(v), &obj);
    Variant a = VarArrayOf({Variant(1), Variant(2)});
    // Raising the high bound to 3 keeps the existing elements, so element 1 is still 2.
    RedimVariantArray(a, 3);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarArrayGet(a, {1}).AsInteger(), 2);
}

// The proxy is one shared instance whose setters change the process settings. The test saves them
// first and restores them at the end so other tests keep their formats.
TEST(PlatformEh, FormatSettingsProxyWritesTheProcessSettings) {
    const TFormatSettings saved = FormatSettings();
    TFormatSettingsProxyEh& p = FormatSettingsProxy();
    EXPECT_EQ(&p, &FormatSettingsProxy());
    p.SetDecimalSeparator(',');
    p.SetThousandSeparator(' ');
    p.SetDateSeparator('.');
    p.SetTimeSeparator(':');
    p.SetCurrencyDecimals(3);
    p.SetShortDateFormat(S("dd.mm.yyyy"));
    p.SetLongDateFormat(S("d mmmm yyyy"));
    p.SetLongTimeFormat(S("hh:nn:ss"));
    // With ',' as the decimal separator, 1.5 under "0.00" formats as "1,50".
    EXPECT_EQ(FormatFloat(S("0.00"), 1.5), (S("1,50")));
    EXPECT_EQ(FormatSettings().DateSeparator, QChar('.'));
    EXPECT_EQ(p.CurrencyDecimals(), 3);
    EXPECT_EQ(p.LongDateFormat(), (S("d mmmm yyyy")));
    SetFormatSettings(saved);
}

// A component with published object properties, to read a data source through them.
class TSourceHolder : public TComponent {
    // Registers the class so that its published Source property can be found by name through
    // GetPropInfo.
    KVT_CLASS(TSourceHolder, TComponent)
public:
    using TComponent::TComponent;
    TComponent* Source() const { return FSource; }
    void SetSource(TComponent* v) { FSource = v; }
    TComponent* FSource = nullptr;
};

// Publishes Source with its getter and setter, which is what the property-reading helper goes
// through.
KVT_PUBLISHED(TSourceHolder) {
    P.Prop("Source", &TSourceHolder::Source, &TSourceHolder::SetSource);
}

// The helper returns the data set of the TDataSource held in the property. It returns nullptr when
// the property is empty or holds another kind of component.
TEST(PlatformEh, DataSetFromSourcePropertyReadsTheDataSourcesDataSet) {
    TSourceHolder holder(nullptr);
    TDataSource source(nullptr);
    TDataSet ds(nullptr);
    source.SetDataSet(&ds);
    PPropInfo info = GetPropInfo(&holder, S("Source"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(DataSetFromSourceProperty(&holder, info), nullptr); // empty property
    holder.SetSource(&source);
    EXPECT_EQ(DataSetFromSourceProperty(&holder, info), &ds);
    TComponent other(nullptr);
    holder.SetSource(&other); // not a data source
    EXPECT_EQ(DataSetFromSourceProperty(&holder, info), nullptr);
}

// Hand-built property records cover a null record, a non-class type, and a class type with no
// accessor; each gives nullptr without raising.
TEST(PlatformEh, DataSetFromSourcePropertyAnswersNothingForAnythingElse) {
    TTypeInfo classType;
    classType.Kind = tkClass;
    TTypeInfo intType;
    intType.Kind = tkInteger;
    TPropInfo wrongKind;
    wrongKind.PropType = &intType;
    TSourceHolder holder(nullptr);
    EXPECT_EQ(DataSetFromSourceProperty(&holder, nullptr), nullptr);
    EXPECT_EQ(DataSetFromSourceProperty(&holder, &wrongKind), nullptr);
    // A property without an accessor cannot be read: swallowed.
    TPropInfo unreadable;
    unreadable.PropType = &classType;
    EXPECT_EQ(DataSetFromSourceProperty(&holder, &unreadable), nullptr);
}

// The interface identifiers must equal these exact registered values.
TEST(LibraryInterfaces, IdentifiersAreTheRegisteredOnes) {
    EXPECT_EQ(IMemTableEh::IID, TGUID::FromString(S("{A8C3C87A-E556-4BDB-B8A7-5B33497D1624}")));
    EXPECT_EQ(IMTEventReceiverEh::IID, TGUID::FromString(S("{60C6C1A2-A817-4043-885A-BDDC750587BD}")));
    EXPECT_EQ(IMemTableDataFieldValueListEh::IID,
              TGUID::FromString(S("{28F8194C-5FF3-42C4-87A6-8B3E06210FA6}")));
    EXPECT_EQ(IComboEditEh::IID, TGUID::FromString(S("{B64255B5-386A-4524-8BC7-7F49DDB410F4}")));
    EXPECT_EQ(IDropDownFormEh::IID, TGUID::FromString(S("{A665F4AE-003C-465E-95E9-B1061E9EAEF4}")));
}

namespace {
// Implements only IComboEditEh. CloseUp records its flag so the test can see a call made through
// the returned interface pointer.
class TComboLike : public TComponent, public IComboEditEh {
    KVT_CLASS(TComboLike, TComponent)
public:
    using TComponent::TComponent;
    void CloseUp(bool Accept) override { Closed = Accept ? 1 : 0; }
    int Closed = -1;
};
} // namespace

// On success SupportsEh fills out with a usable interface pointer. On failure it resets out, which
// starts non-null to prove the overwrite. A null object answers false.
TEST(LibraryInterfaces, AGuidQueryAnswersOnlyWhatTheObjectImplements) {
    TComboLike combo(nullptr);
    TComponent plain(nullptr);
    void* out = &plain;
    EXPECT_TRUE(SupportsEh(&combo, IComboEditEh::IID, &out));
    static_cast<IComboEditEh*>(out)->CloseUp(true);
    EXPECT_EQ(combo.Closed, 1);
    for (const TGUID& iid : {IMemTableEh::IID, IMTEventReceiverEh::IID, IMemTableDataFieldValueListEh::IID,
                             IComboEditEh::IID, IDropDownFormEh::IID}) {
        out = &plain;
        EXPECT_FALSE(SupportsEh(&plain, iid, &out));
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_FALSE(SupportsEh(nullptr, IComboEditEh::IID, &out));
    EXPECT_TRUE(Supports<IComboEditEh>(&combo));
}

// The default half step of 4096 makes capacity grow in multiples of 8192: one byte gives 8192, and
// 8193 bytes give 16384.
TEST(MemoryStreamEh, CapacityGrowsInStepsOfTwiceHalfMemoryDelta) {
    TMemoryStreamEh s;
    EXPECT_EQ(s.HalfMemoryDelta(), 4096);
    const char byte = 'x';
    s.Write(&byte, 1);
    EXPECT_EQ(s.Capacity(), 8192);
    s.SetPosition(8192);
    s.Write(&byte, 1); // byte 8193
    EXPECT_EQ(s.Capacity(), 16384);
    EXPECT_EQ(s.Size(), 8193);
    EXPECT_EQ(static_cast<const char*>(s.Memory())[0], 'x');
    // The gap left by positioning past the end reads as zero here.
    EXPECT_EQ(static_cast<const char*>(s.Memory())[8191], 0);

    TMemoryStreamEh big;
    big.SetHalfMemoryDelta(65536); // as the clipboard export sets it
    EXPECT_EQ(big.HalfMemoryDelta(), 65536);
    big.Write(&byte, 1);
    // A half step of 65536 gives steps of 131072. Then 1 + 200000 bytes round up to two steps,
    // 262144.
    EXPECT_EQ(big.Capacity(), 131072);
    const std::vector<char> block(200000, 'y');
    big.Write(block.data(), int(block.size()));
    EXPECT_EQ(big.Capacity(), 262144);

    // A size equal to the data size is taken exactly.
    TMemoryStreamEh exact;
    // The first SetSize(10000) rounds up to 16384. Repeating the same size then trims the capacity
    // to exactly 10000, and Clear frees the block.
    exact.SetSize(10000);
    EXPECT_EQ(exact.Capacity(), 16384);
    exact.SetSize(10000);
    EXPECT_EQ(exact.Capacity(), 10000);
    exact.Clear();
    EXPECT_EQ(exact.Capacity(), 0);
    EXPECT_EQ(exact.Memory(), nullptr);
}

// A block the system cannot give: the stream says so and keeps what it had. Under the
// sanitizers such a request ends the program unless they are told to answer it with nothing, so
// the test runs in a process of its own that is told so.
TEST(MemoryStreamEh, BlockTheSystemCannotGiveFailsAndKeepsTheData) {
    // Reads this executable's path from /proc/self/exe and adds allocator_may_return_null to any
    // ASAN_OPTIONS already set. It then runs only the disabled child test; a zero status means the
    // child passed.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string options = "allocator_may_return_null=1";
    if (const char* given = std::getenv("ASAN_OPTIONS")) options = std::string(given) + ":" + options;
    const std::string command = "ASAN_OPTIONS='" + options + "' '" + self +
                                "' --gtest_also_run_disabled_tests"
                                " --gtest_filter=MemoryStreamEhChild.DISABLED_BlockTheSystemCannotGive";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// The DISABLED_ prefix keeps this out of normal runs; only the parent's command line runs it.
TEST(MemoryStreamEhChild, DISABLED_BlockTheSystemCannotGive) {
    TMemoryStreamEh s;
    s.Write("abc", 3);
    const Int64 capacity = s.Capacity();
    const void* memory = s.Memory();
    try {
        // A request for 2^50 bytes must raise EStreamError with this message. Capacity, buffer
        // address, size and contents must stay as they were, and the stream must still take
        // writes.
        s.SetSize(Int64(1) << 50); // a petabyte
        ADD_FAILURE() << "the stream grew to a petabyte";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message().toStdString(), "Out of memory while expanding memory stream");
    }
    EXPECT_EQ(s.Capacity(), capacity);
    EXPECT_EQ(s.Memory(), memory);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(std::memcmp(s.Memory(), "abc", 3), 0);
    s.Write("d", 1);
    EXPECT_EQ(std::memcmp(s.Memory(), "abcd", 4), 0);
}

// A step that is not a power of two still never rounds below the request.
TEST(MemoryStreamEh, OtherStepsNeverRoundBelowTheRequest) {
    // For each step, capacity must be at least the written size and below the size plus one full
    // step. For example, with half 3 and n 7, capacity lies in 7..12.
    for (int half : {3, 100, 5000}) {
        TMemoryStreamEh s;
        s.SetHalfMemoryDelta(half);
        for (int n : {1, 7, 199, 10001}) {
            s.SetPosition(n - 1);
            const char byte = 'z';
            s.Write(&byte, 1);
            EXPECT_GE(s.Capacity(), n) << half << " " << n;
            EXPECT_LT(s.Capacity(), n + 2 * half) << half << " " << n;
        }
    }
}
