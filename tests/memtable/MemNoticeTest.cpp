// What the listeners of a store, a records view and a memory table hear while their handlers
// change the lists they are on, raise, or refuse a change.
#include "MemTableFixture.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* KindOf(TRecordsListNotification a) {
    switch (a) {
    case rlnRecChangingEh:
        return "changing";
    case rlnRecChangedEh:
        return "changed";
    case rlnRecDeletingEh:
        return "deleting";
    case rlnListChangedEh:
        return "list";
    default:
        return "other";
    }
}

// Listeners that log the notices of one kind they hear ("a:moved"), one of which may act while
// it hears one: free another listener, make a new one join, raise.
struct Listeners {
    std::string Watch;
    std::vector<std::string> Heard;
    std::string ActOn;
    std::function<void()> Act;
    std::vector<TRecordsListNotificatorEh*> Made;

    ~Listeners() {
        for (TRecordsListNotificatorEh* n : Made)
            if (n) n->Free();
    }
    TRecordsListNotificatorEh* Listen(const std::string& Name, TComponent* Host) {
        auto* n = new TRecordsListNotificatorEh(nullptr);
        n->OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [this, Name](TMemoryRecordEh*, int, TRecordsListNotification a) { Hear(Name, KindOf(a)); });
        n->OnRecordMoved = TRecordsListRecordMovedEventEh::Callable(
            [this, Name](TMemoryRecordEh*, int, int) { Hear(Name, "moved"); });
        n->OnStructChanged = TRecordsListApplyUpdatesEventEh::Callable(
            [this, Name](TMemTableDataEh*) { Hear(Name, "struct"); });
        n->SetDataObject(Host);
        Made.push_back(n);
        return n;
    }
    void Drop(TRecordsListNotificatorEh* n) {
        std::erase(Made, n);
        n->Free();
    }
    void Hear(const std::string& Name, const std::string& Kind) {
        if (Kind != Watch) return;
        Heard.push_back(Name + ":" + Kind);
        if (Name + ":" + Kind == ActOn) {
            ActOn.clear();
            Act();
        }
    }
};

using Log = std::vector<std::string>;

// Collects what reaches the application's handler while it lives.
struct ReportedErrors {
    static inline std::vector<std::string> Messages;
    decltype(ApplicationHandleException) Saved = ApplicationHandleException;
    ReportedErrors() {
        Messages.clear();
        ApplicationHandleException = [](TObject*) {
            try {
                throw;
            } catch (const Exception& e) {
                Messages.push_back(e.Message().toStdString());
            }
        };
    }
    ~ReportedErrors() { ApplicationHandleException = Saved; }
};

std::vector<int> Qtys(const TRecordsViewEh& view) {
    std::vector<int> out;
    for (int i = 0; i < view.Count(); ++i)
        out.push_back(view.Rec(i)->GetDataValue(1, dvvValueEh).AsInteger());
    return out;
}

std::vector<int> StoreQtys(TMemTableDataEh* md) {
    std::vector<int> out;
    for (int i = 0; i < md->RecordsList()->Count(); ++i)
        out.push_back(md->RecordsList()->Rec(i)->GetDataValue(1, dvvValueEh).AsInteger());
    return out;
}

} // namespace

// A listener that leaves during a notice (freed by another's handler) is not called any more;
// one that joins during it hears the next notice, not this one. Every notice of the store and
// of a view.
TEST(MemNotices, ListenersLeavingOrJoiningDuringANotice) {
    const struct {
        const char* Kind;
        bool OnView;
    } cases[] = {
        {"changing", false}, // the question before a change
        {"changed", false},  {"moved", false}, {"struct", false}, {"changed", true}, {"moved", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + (c.OnView ? " of the view" : " of the store"));
        auto md = MakeStore({{"Name", ftString}, {"Qty", ftInteger}});
        TMemoryRecordEh* a = AddRec(md.get(), {AnsiString("a"), 1});
        AddRec(md.get(), {AnsiString("b"), 2});
        AddRec(md.get(), {AnsiString("c"), 3});
        TRecordsViewEh view;
        view.SetMemTableData(md.get());
        if (std::string(c.Kind) == "moved" && c.OnView) view.SetSortOrder(QStringLiteral("Qty"));
        int step = 0;
        const std::function<void()> notice = [&] {
            ++step;
            const std::string k = c.Kind;
            if (k == "moved" && !c.OnView)
                md->RecordsList()->Move(0, 2);
            else if (k == "moved")
                EditRec(a, 1, step % 2 ? 10 : 0); // to the end of the sorted view and back
            else if (k == "struct")
                md->StructChanged();
            else
                EditRec(a, 1, 100 + step);
        };
        TComponent* host = c.OnView ? static_cast<TComponent*>(&view) : md.get();
        Listeners l;
        l.Watch = c.Kind;
        l.Listen("a", host);
        TRecordsListNotificatorEh* leaving = l.Listen("b", host);
        l.Listen("c", host);
        l.ActOn = std::string("a:") + c.Kind;
        l.Act = [&] {
            l.Drop(leaving);
            l.Listen("d", host);
        };
        notice();
        EXPECT_EQ(l.Heard, (Log{std::string("a:") + c.Kind, std::string("c:") + c.Kind}));
        l.Heard.clear();
        notice();
        EXPECT_EQ(l.Heard,
                  (Log{std::string("a:") + c.Kind, std::string("c:") + c.Kind, std::string("d:") + c.Kind}));
    }
}

// The case seen in a grid: a field's value list, whose listener joined the store after the
// table's view, is dropped by a receiver of the table's view events while the store tells of
// a posted change.
TEST(MemNotices, ValueListDroppedWhileTheStoreTellsOfAChange) {
    auto t = MakeTable({"ID:i", "Name:s"});
    AppendRow(t.get(), {1, "x"});
    AppendRow(t.get(), {2, "y"});
    std::shared_ptr<IMemTableDataFieldValueListEh> list;
    t->GetFieldValueList("Name", list);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetValues()->Count(), 2);

    struct TDropper : TComponent, IMTEventReceiverEh {
        TDropper() : TComponent(nullptr) {}
        std::shared_ptr<IMemTableDataFieldValueListEh>* List = nullptr;
        int Heard = 0;
        void MTViewDataEvent(int, TMTViewEventTypeEh, int) override {
            ++Heard;
            List->reset();
        }
    };
    CompPtr<TDropper> dropper(new TDropper);
    dropper->List = &list;
    t->RegisterEventReceiver(dropper.get());
    t->First();
    t->Edit();
    t->FieldByName("Name")->SetAsString("z");
    t->Post();
    EXPECT_FALSE(list);
    EXPECT_GT(dropper->Heard, 0);
    EXPECT_EQ(Column(t.get(), "Name"), (std::vector<Variant>{"z", "y"}));
}

// The table's view-event receivers: one freed by another's handler is not called any more, one
// registered meanwhile hears the next event.
TEST(MemNotices, ReceiversLeavingOrJoiningDuringAViewEvent) {
    auto t = MakeTable({"ID:i"});
    AppendRow(t.get(), {1});
    struct TCounter : TComponent, IMTEventReceiverEh {
        TCounter() : TComponent(nullptr) {}
        std::function<void()> Act;
        int Heard = 0;
        void MTViewDataEvent(int, TMTViewEventTypeEh, int) override {
            ++Heard;
            if (Act) std::exchange(Act, {})();
        }
    };
    auto* first = new TCounter;
    auto* leaving = new TCounter;
    auto* last = new TCounter;
    TCounter* joining = new TCounter;
    for (TCounter* r : {first, leaving, last})
        t->RegisterEventReceiver(r);
    first->Act = [&] {
        leaving->Free();
        leaving = nullptr;
        t->RegisterEventReceiver(joining);
    };
    AppendRow(t.get(), {2});
    const int heard = first->Heard;
    EXPECT_GT(heard, 0);
    EXPECT_EQ(last->Heard, heard);
    EXPECT_EQ(joining->Heard, heard - 1); // from the event after the one it joined in
    for (TCounter* r : {first, last, joining})
        r->Free();
}

// A notice of a change already made reaches every listener whatever one raises: the first error
// goes to the caller, the others to the application's handler, and a view behind a listener that
// raised still follows the store.
TEST(MemNotices, EveryListenerHearsAChangeWhenOneRaises) {
    for (const char* kind : {"moved", "struct", "changed"}) {
        SCOPED_TRACE(kind);
        auto md = MakeStore({{"Name", ftString}, {"Qty", ftInteger}});
        TMemoryRecordEh* a = AddRec(md.get(), {AnsiString("a"), 1});
        AddRec(md.get(), {AnsiString("b"), 2});
        AddRec(md.get(), {AnsiString("c"), 3});
        Listeners l;
        l.Watch = kind;
        TRecordsListNotificatorEh* first = l.Listen("first", md.get());
        TRecordsViewEh view;
        view.SetMemTableData(md.get());
        TRecordsListNotificatorEh* second = l.Listen("second", md.get());
        l.Listen("last", md.get());
        const auto raise = [](TRecordsListNotificatorEh* n, const char* msg) {
            const auto old = n->OnRecordMoved;
            n->OnRecordMoved =
                TRecordsListRecordMovedEventEh::Callable([old, msg](TMemoryRecordEh* r, int o, int x) {
                    old(r, o, x);
                    throw Exception(QString::fromLatin1(msg));
                });
            const auto oldStruct = n->OnStructChanged;
            n->OnStructChanged =
                TRecordsListApplyUpdatesEventEh::Callable([oldStruct, msg](TMemTableDataEh* d) {
                    oldStruct(d);
                    throw Exception(QString::fromLatin1(msg));
                });
            const auto oldData = n->OnDataEvent;
            n->OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
                [oldData, msg](TMemoryRecordEh* r, int i, TRecordsListNotification x) {
                    oldData(r, i, x);
                    if (x == rlnRecChangedEh) throw Exception(QString::fromLatin1(msg));
                });
        };
        raise(first, "first");
        raise(second, "second");
        ReportedErrors reported;
        try {
            if (std::string(kind) == "moved")
                md->RecordsList()->Move(0, 2);
            else if (std::string(kind) == "struct")
                md->StructChanged();
            else
                EditRec(a, 1, 7);
            ADD_FAILURE() << "no error reached the caller";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "first");
        }
        EXPECT_EQ(reported.Messages, std::vector<std::string>{"second"});
        EXPECT_EQ(l.Heard, (Log{std::string("first:") + kind, std::string("second:") + kind,
                                std::string("last:") + kind}));
        EXPECT_EQ(Qtys(view), StoreQtys(md.get()));
    }
}

// A view's moved notice reaches all its listeners when its own handler and one listener raise,
// and its rows stay in the new order.
TEST(MemNotices, EveryListenerOfAViewHearsAMoveWhenOneRaises) {
    auto md = MakeStore({{"Name", ftString}, {"Qty", ftInteger}});
    TMemoryRecordEh* a = AddRec(md.get(), {AnsiString("a"), 1});
    AddRec(md.get(), {AnsiString("b"), 2});
    AddRec(md.get(), {AnsiString("c"), 3});
    TRecordsViewEh view;
    view.SetMemTableData(md.get());
    view.SetSortOrder(QStringLiteral("Qty"));
    view.OnViewRecordMovedEvent = TRecordsListRecordMovedEventEh::Callable(
        [](TMemoryRecordEh*, int, int) { throw Exception("view's own"); });
    Listeners l;
    l.Watch = "moved";
    TRecordsListNotificatorEh* raiser = l.Listen("raiser", &view);
    raiser->OnRecordMoved = TRecordsListRecordMovedEventEh::Callable([&](TMemoryRecordEh*, int, int) {
        l.Hear("raiser", "moved");
        throw Exception("raiser");
    });
    l.Listen("last", &view);
    ReportedErrors reported;
    try {
        EditRec(a, 1, 10);
        ADD_FAILURE() << "no error reached the caller";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "view's own");
    }
    EXPECT_EQ(reported.Messages, std::vector<std::string>{"raiser"});
    EXPECT_EQ(l.Heard, (Log{"raiser:moved", "last:moved"}));
    EXPECT_EQ(Qtys(view), (std::vector<int>{2, 3, 10}));
}

// With cached updates, a listener refusing a deletion leaves the record, its status and the
// change log as they were; once nothing refuses, the same operation goes through.
TEST(MemNotices, RefusedDeletionLeavesRecordStatusAndLogAsTheyWere) {
    const struct {
        const char* What;
        bool Inserted; // the record was added under cached updates; otherwise it was deleted
        std::function<void(TRecordsListEh*, TMemoryRecordEh*)> Op;
    } cases[] = {
        {"merge of a deleted record", false,
         [](TRecordsListEh* rl, TMemoryRecordEh*) { rl->MergeChangeLog(); }},
        {"revert of an inserted record", true,
         [](TRecordsListEh* rl, TMemoryRecordEh* r) { rl->RevertRecord(rl->IndexOf(r)); }},
        {"delete of an inserted record", true,
         [](TRecordsListEh* rl, TMemoryRecordEh* r) { rl->DeleteRecord(rl->IndexOf(r)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto md = MakeStore({{"Name", ftString}, {"Qty", ftInteger}});
        TRecordsListEh* rl = md->RecordsList();
        AddRec(md.get(), {AnsiString("a"), 1});
        TMemoryRecordEh* r = AddRec(md.get(), {AnsiString("b"), 2});
        rl->SetCachedUpdates(true);
        if (c.Inserted)
            r = AddRec(md.get(), {AnsiString("c"), 3});
        else
            rl->DeleteRecord(rl->IndexOf(r));
        const TUpdateStatus status = r->UpdateStatus();
        const int count = rl->Count();
        TRecordsViewEh view;
        view.SetMemTableData(md.get());
        const std::vector<int> rows = Qtys(view);
        TRecordsListNotificatorEh refuser;
        refuser.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [](TMemoryRecordEh*, int, TRecordsListNotification a) {
                if (a == rlnRecDeletingEh) throw Exception("refused");
            });
        refuser.SetDataObject(md.get());

        EXPECT_THROW(c.Op(rl, r), Exception);
        EXPECT_EQ(rl->Count(), count);
        EXPECT_GE(rl->IndexOf(r), 0);
        EXPECT_EQ(r->UpdateStatus(), status);
        EXPECT_EQ(rl->DeltaList(), std::vector<TMemoryRecordEh*>{r});
        EXPECT_EQ(Qtys(view), rows);

        refuser.SetDataObject(nullptr);
        c.Op(rl, r);
        EXPECT_EQ(rl->Count(), count - 1);
        EXPECT_EQ(std::count_if(rl->DeltaList().begin(), rl->DeltaList().end(), [](auto* x) { return x; }),
                  0);
        EXPECT_EQ(Qtys(view), StoreQtys(md.get()));
    }
}
