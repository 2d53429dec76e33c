/*
 * Checks that a component's string-list property goes through the component stream as the list's
 * defined "Strings" data. An empty list writes nothing for it, and a list with lines writes a
 * parenthesised list. Reading into a holder replaces the lines it held rather than appending to
 * them.
 */
#include "platform/classes/ComponentStreams.h"
#include "StreamText.h"

#include <gtest/gtest.h>

// A component with a string-list property, stored through the list's defined "Strings" data.
class TSsHolder : public TComponent {
    KVT_CLASS(TSsHolder, TComponent)
public:
    explicit TSsHolder(TComponent* AOwner) : TComponent(AOwner) {}
    TStringList* Lines() const { return FLines.get(); }
    // The incoming list is handed to Assign on the list the holder owns, so the holder never takes
    // the pointer and its FLines always stays the same object.
    void SetLines(TStringList* Value) { FLines->Assign(Value); }

private:
    std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
};

KVT_PUBLISHED(TSsHolder) {
    P.Prop("Lines", &TSsHolder::Lines, &TSsHolder::SetLines);
}

namespace {

TEST(StringsStream, LinesRoundTripAndEmptyListsAreNotWritten) {
    RegisterComponentClass<TSsHolder>();
    TSsHolder src(nullptr);
    src.SetName(QStringLiteral("Holder"));
    // A fresh holder's list is empty, so its streamed text must not name the property at all.
    EXPECT_FALSE(StreamText(&src).contains(QStringLiteral("Lines.Strings")));

    src.Lines()->Add(QStringLiteral("SELECT * FROM t"));
    src.Lines()->Add(QStringLiteral("WHERE name = 'Иван'"));
    // A null QString is added last to check that an empty final line survives the round trip and
    // is not dropped as trailing whitespace.
    src.Lines()->Add(QString());
    EXPECT_TRUE(StreamText(&src).contains(QStringLiteral("Lines.Strings = (")));

    TMemoryStream ms;
    WriteComponent(&ms, &src);
    ms.SetPosition(0);
    TSsHolder dst(nullptr);
    // The destination starts with one line of its own, so a count of 3 proves that reading
    // replaced the list rather than adding to it.
    dst.Lines()->Add(QStringLiteral("old line"));
    ReadComponent(&ms, &dst);
    ASSERT_EQ(dst.Lines()->Count(), 3);
    EXPECT_EQ(dst.Lines()->Strings(1), QStringLiteral("WHERE name = 'Иван'"));
    EXPECT_EQ(dst.Lines()->Strings(2), QString());
}

} // namespace
