// The exact double sum of group footers: every finite double is held exactly, values leave as
// exactly as they came, and the sum is rounded once, so no order of the records and no history
// of edits changes it. The expected sums of the table were worked out as exact rationals and
// rounded once to the nearest double.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhExactSum.h"
#include "lib/dbgrid/DBGridEhGrouping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double Max = std::numeric_limits<double>::max();
constexpr double Min = std::numeric_limits<double>::min(); // the smallest normal
constexpr double Tiny = std::numeric_limits<double>::denorm_min();
constexpr double Inf = std::numeric_limits<double>::infinity();

double SumOf(const std::vector<double>& Values) {
    TExactDoubleSumEh s;
    for (double v : Values)
        s.Add(v);
    return s.Value();
}

::testing::AssertionResult SameBits(double Expected, double Actual) {
    if (std::bit_cast<uint64_t>(Expected) == std::bit_cast<uint64_t>(Actual) ||
        (std::isnan(Expected) && std::isnan(Actual)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "expected " << Expected << ", got " << Actual;
}

struct SumCase {
    const char* Name;
    std::vector<double> Values;
    double Sum;
};

const std::vector<SumCase>& Cases() {
    static const std::vector<SumCase> cases = {
        {"2^32, 0.1, -2^32", {0x1p32, 0.1, -0x1p32}, 0x1.999999999999ap-4},
        {"tenths", {0.1, 0.2, 0.3}, 0x1.3333333333333p-1},
        {"ten times 0.1", std::vector<double>(10, 0.1), 1.0},
        {"largest twice less once", {Max, Max, -Max}, Max},
        {"huge cancel to the smallest subnormal", {1e308, Tiny, -1e308}, Tiny},
        {"subnormals", {Tiny, 3 * Tiny, -Tiny, Min / 2, Min / 4}, 0x0.c000000000003p-1022},
        {"subnormals make a normal", {Min / 2, Min / 2}, Min},
        {"fine values under cancelling ones", {1e-20, 0.1, -0.1}, 1e-20},
        {"tie to even, down", {1.0, 0x1p-53}, 1.0},
        {"tie broken by a subnormal", {1.0, 0x1p-53, Tiny}, 0x1.0000000000001p+0},
        {"tie to even, up", {1.0 + 0x1p-52, 0x1p-53}, 0x1.0000000000002p+0},
        {"mixed scales", {1e300, 1.0, -1e300, 1e-300, 3.5}, 4.5},
        {"beyond the 64.64 range", {0x1p40 + 0.5, 0x1p33, -0x1p40, 1e-30}, 0x1.0000000040000p+33},
        {"negative", {-1e200, 3.0, 1e-200}, -1e200},
        {"beyond the double range", {Max, Max}, Inf},
        {"just below the overflow threshold", {Max, 0x1p969, 0x1p968}, Max},
        {"at the overflow threshold", {Max, 0x1p970}, Inf},
        {"no values", {}, 0.0},
        {"minus zeros", {-0.0, -0.0}, -0.0},
        {"a minus and a plus zero", {-0.0, 0.0}, 0.0},
        {"cancelling to zero", {0x1p-1060, -0x1p-1060}, 0.0},
        {"an infinity", {1.0, Inf, -1e300}, Inf},
        {"infinities of both signs", {Inf, 1.0, -Inf}, std::numeric_limits<double>::quiet_NaN()},
        {"a NaN", {1.0, std::numeric_limits<double>::quiet_NaN()}, std::numeric_limits<double>::quiet_NaN()},
    };
    return cases;
}

TEST(FooterExactSum, EveryOrderGivesTheExactSumRoundedOnce) {
    std::mt19937 rng(11);
    for (const SumCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::vector<double> values = c.Values;
        std::sort(values.begin(), values.end(),
                  [](double a, double b) { return std::bit_cast<uint64_t>(a) < std::bit_cast<uint64_t>(b); });
        int orders = 0;
        do {
            ASSERT_TRUE(SameBits(c.Sum, SumOf(values)));
        } while (++orders < 720 &&
                 std::next_permutation(values.begin(), values.end(), [](double a, double b) {
                     return std::bit_cast<uint64_t>(a) < std::bit_cast<uint64_t>(b);
                 }));
        for (int i = 0; i < 20; ++i) {
            std::shuffle(values.begin(), values.end(), rng);
            ASSERT_TRUE(SameBits(c.Sum, SumOf(values)));
        }
    }
}

// Values that come and go (as records are edited) leave the sum as if they had never come;
// sums merged and taken apart likewise.
TEST(FooterExactSum, ValuesTakenOutLeaveNoTrace) {
    std::mt19937_64 rng(5);
    // Any finite double: random bits over the whole exponent range, subnormals included.
    auto any = [&] {
        for (;;) {
            const double d = std::bit_cast<double>(rng());
            if (std::isfinite(d)) return d;
        }
    };
    for (const SumCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::vector<double> others;
        for (int i = 0; i < 12; ++i)
            others.push_back(any());
        others.push_back(Inf);
        others.push_back(std::numeric_limits<double>::quiet_NaN());
        others.push_back(-0.0);
        TExactDoubleSumEh s, extra;
        for (size_t i = 0; i < std::max(c.Values.size(), others.size()); ++i) {
            if (i < others.size()) s.Add(others[i]);
            if (i < c.Values.size()) s.Add(c.Values[i]);
            if (i < others.size()) extra.Add(others[i]);
        }
        EXPECT_FALSE(std::isfinite(s.Value())); // the NaN is in
        TExactDoubleSumEh copy = s;
        std::shuffle(others.begin(), others.end(), rng);
        for (double v : others)
            s.Add(v, -1);
        EXPECT_TRUE(SameBits(c.Sum, s.Value()));
        copy.Add(extra, -1);
        EXPECT_TRUE(SameBits(c.Sum, copy.Value()));
    }
}

// Random values over the whole range with their negations around a known value: the sum is
// that value exactly, whatever the order and however large the partial sums grow.
TEST(FooterExactSum, CancellingRandomValuesLeaveTheKnownOne) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<double> values;
        double known = 0;
        do
            known = std::bit_cast<double>(rng());
        while (!std::isfinite(known));
        values.push_back(known);
        for (int i = 0; i < 40; ++i) {
            double d;
            do
                d = std::bit_cast<double>(rng());
            while (!std::isfinite(d));
            values.push_back(d);
            values.push_back(-d);
        }
        std::shuffle(values.begin(), values.end(), rng);
        ASSERT_TRUE(SameBits(known, SumOf(values))) << "round " << round;
    }
}

// A grid over Grp (text) and V (float), grouped by Grp, with a group footer summing and
// averaging V.
struct GroupFooterSum : DBGridFormFixture<TDBGridEh> {
    GroupFooterSum() : DBGridFormFixture(300, 260) {}
    void SetUp() override {
        DBGridFormFixture::SetUp();
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(u"Grp"_qs, ftString, 4);
        Table->FieldDefs()->Add(u"V"_qs, ftFloat);
        Table->FieldDefs()->Add(u"W"_qs, ftFloat);
        Table->CreateDataSet();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        for (const char* f : {"Grp", "V", "W"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(0));
        TGridDataGroupFooterEh* f = g->Footers()->Add();
        f->ColumnItems()->Item(1)->SetValueType(gfvSumEh);
        f->ColumnItems()->Item(2)->SetValueType(gfvAvgEh);
        f->SetVisible(true);
        g->SetDefaultStateExpanded(true);
        g->SetActive(true);
        Pump();
    }
    void Add(double V) {
        Table->Append();
        Table->FieldByName(u"Grp"_qs)->SetAsString(u"A"_qs);
        Table->FieldByName(u"V"_qs)->SetAsFloat(V);
        Table->FieldByName(u"W"_qs)->SetAsFloat(V);
        Table->Post();
    }
    void SetV(int RecNo, double V) {
        Table->SetRecNo(RecNo);
        Table->Edit();
        Table->FieldByName(u"V"_qs)->SetAsFloat(V);
        Table->FieldByName(u"W"_qs)->SetAsFloat(V);
        Table->Post();
    }
    // The group's footer values of V (sum) and W (average).
    Variant Sum() { return Footer(1); }
    Variant Avg() { return Footer(2); }
    Variant Footer(int Column) {
        TGroupDataTreeNodeEh* group = Grid->DataGrouping()->GroupDataTree()->Root()->GetDataItem(0);
        return group->GetFooterItem(0)->GetFooterValues(Column);
    }
};

TEST_F(GroupFooterSum, EveryRecordOrderShowsTheSameSum) {
    std::vector<double> values = {-0x1p32, 0.1, 0x1p32, 1e-300};
    std::sort(values.begin(), values.end());
    do {
        Table->EmptyTable();
        // Built over the records at once, and then told of each record added.
        Table->DisableControls();
        for (double v : values)
            Add(v);
        Table->EnableControls();
        Pump(1);
        ASSERT_EQ(Sum().VType(), varDouble);
        EXPECT_TRUE(SameBits(0.1, Sum().AsDouble()));
        EXPECT_TRUE(SameBits(0.1 / 4, Avg().AsDouble()));
        Table->EmptyTable();
        for (double v : values)
            Add(v);
        EXPECT_TRUE(SameBits(0.1, Sum().AsDouble()));
        EXPECT_TRUE(SameBits(0.1 / 4, Avg().AsDouble()));
    } while (std::next_permutation(values.begin(), values.end()));
}

// Edits follow the sum by difference: a value taken out leaves nothing behind, and a NaN or an
// infinity leaves the footer without a value only while it is there.
TEST_F(GroupFooterSum, EditsKeepTheSumExact) {
    Add(0x1p32);
    Add(0.1);
    Add(5);
    SetV(3, -0x1p32);
    EXPECT_TRUE(SameBits(0.1, Sum().AsDouble()));
    SetV(2, 1e-310); // a subnormal
    EXPECT_TRUE(SameBits(1e-310, Sum().AsDouble()));
    SetV(2, 0.1);
    const struct {
        double V;
        bool HasValue;
    } steps[] = {{std::numeric_limits<double>::quiet_NaN(), false},
                 {Inf, false},
                 {-Inf, false},
                 {Max, true},
                 {0.0, true}};
    for (const auto& s : steps) {
        SetV(3, s.V);
        SCOPED_TRACE(s.V);
        EXPECT_EQ(!Sum().IsNull(), s.HasValue);
        EXPECT_EQ(!Avg().IsNull(), s.HasValue);
    }
    SetV(3, -0x1p32);
    EXPECT_TRUE(SameBits(0.1, Sum().AsDouble()));
    // The largest double twice leaves the double range: no value, until one goes again.
    SetV(1, Max);
    SetV(3, Max);
    EXPECT_TRUE(Sum().IsNull());
    SetV(3, -Max);
    EXPECT_TRUE(SameBits(0.1, Sum().AsDouble()));
}

// A maximum or minimum over values holding a NaN has no value, whatever the order of the records,
// built at once or followed record by record; once the NaN is edited away it is the extreme
// again. (The debug build also checks each change against a full pass.)
TEST_F(GroupFooterSum, AnExtremeOverANaNHasNoValueInAnyOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TGridDataGroupFooterEh* footer = Grid->DataGrouping()->Footers()->Footer(0);
    for (const TGroupFooterValueTypeEh type : {gfvMaxEh, gfvMinEh}) {
        footer->ColumnItems()->Item(2)->SetValueType(type);
        for (const std::vector<double>& values :
             {std::vector<double>{nan, 1.0, 2.0, 3.0}, {1.0, 2.0, 3.0, nan}, {2.0, nan, 3.0, 1.0}}) {
            SCOPED_TRACE(::testing::Message() << (type == gfvMaxEh ? "max" : "min") << ", NaN at "
                                              << (std::find_if(values.begin(), values.end(),
                                                               [](double v) { return std::isnan(v); }) -
                                                  values.begin()));
            Table->EmptyTable();
            for (double v : values)
                Add(v);
            EXPECT_TRUE(Footer(2).IsNull()) << "followed record by record";
            Grid->DataGrouping()->SetActive(false);
            Grid->DataGrouping()->SetActive(true);
            Pump();
            EXPECT_TRUE(Footer(2).IsNull()) << "built at once";
            const int nanRecNo =
                int(std::find_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }) -
                    values.begin()) +
                1;
            SetV(nanRecNo, 0.5);
            ASSERT_FALSE(Footer(2).IsNull());
            EXPECT_EQ(Footer(2).AsDouble(), type == gfvMaxEh ? 3.0 : 0.5);
            SetV(nanRecNo, nan);
            EXPECT_TRUE(Footer(2).IsNull()) << "a NaN edited in";
        }
    }
}

} // namespace
