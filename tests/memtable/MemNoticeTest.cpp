// What the listeners of a store, a records view and a memory table hear while their handlers
// change the lists they are on, raise, or refuse a change.
#include "ErrorText.h"
#include "MemTableFixture.h"
#include "StoreFixture.h"

#include <QTemporaryDir>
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

// The same refusals reached through a memory table as a program uses it: the table's rows, the
// record's status and its log stay as they were, and the table goes on working once the
// listener stops refusing.
TEST(MemNotices, RefusedDeletionThroughTheTableLeavesRowsStatusAndLog) {
    const struct {
        const char* What;
        bool Inserted; // the row was appended under cached updates; otherwise it was deleted
        std::function<void(TMemTableEh*)> Op;
    } cases[] = {
        {"delete of an appended row", true, [](TMemTableEh* t) { t->Delete(); }},
        {"revert of an appended row", true, [](TMemTableEh* t) { t->RevertRecord(); }},
        {"merge of the log", false, [](TMemTableEh* t) { t->MergeChangeLog(); }},
        {"apply of the log", false, [](TMemTableEh* t) { t->ApplyUpdates(-1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto t = MakeTable({"ID:i", "Name:s"});
        AppendRow(t.get(), {1, "a"});
        AppendRow(t.get(), {2, "b"});
        AppendRow(t.get(), {3, "c"});
        t->SetCachedUpdates(true);
        if (c.Inserted) {
            AppendRow(t.get(), {4, "d"});
        } else {
            t->First();
            t->Next();
            t->Delete(); // "b" is marked deleted
            t->Last();
        }
        const std::vector<Variant> ids = Column(t.get(), "ID");
        const int count = t->RecordCount();
        TRecordsListEh* rl = t->MemTableData()->RecordsList();
        const std::vector<TMemoryRecordEh*> log = rl->DeltaList();
        ASSERT_EQ(log.size(), 1u);
        TMemoryRecordEh* rec = log[0];
        const TUpdateStatus status = rec->UpdateStatus();

        TRecordsListNotificatorEh refuser;
        refuser.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [](TMemoryRecordEh*, int, TRecordsListNotification a) {
                if (a == rlnRecDeletingEh) throw Exception("refused");
            });
        refuser.SetDataObject(t->MemTableData());
        t->Last();
        EXPECT_THROW(c.Op(t.get()), Exception);
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(t->RecordCount(), count);
        EXPECT_EQ(Column(t.get(), "ID"), ids);
        EXPECT_EQ(rl->DeltaList(), log);
        EXPECT_EQ(rec->UpdateStatus(), status);
        EXPECT_TRUE(t->HasCachedChanges());

        refuser.SetDataObject(nullptr);
        t->Last();
        c.Op(t.get());
        if (!c.Inserted) EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 3}));
        else EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3}));
        t->MergeChangeLog();
        EXPECT_FALSE(t->HasCachedChanges());
    }
}

namespace {
// A listener of a store that raises "listener failed" after each change of the given kinds (and
// after each move when Moves is set) while it is armed.
struct FailingListener {
    TRecordsListNotificatorEh N;
    bool Armed = false; // armed once it has joined
    FailingListener(TMemTableDataEh* Store, std::vector<TRecordsListNotification> Kinds, bool Moves = false) {
        N.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [this, Kinds](TMemoryRecordEh*, int, TRecordsListNotification a) {
                if (Armed && std::find(Kinds.begin(), Kinds.end(), a) != Kinds.end())
                    throw Exception("listener failed");
            });
        if (Moves)
            N.OnRecordMoved = TRecordsListRecordMovedEventEh::Callable([this](TMemoryRecordEh*, int, int) {
                if (Armed) throw Exception("listener failed");
            });
        N.SetDataObject(Store);
        Armed = true;
    }
    ~FailingListener() { N.SetDataObject(nullptr); }
};

int IdOf(TDataSet* t) {
    return t->FieldByName("ID")->AsInteger();
}
} // namespace

// A record whose logged change is reverted or merged is done with its failed apply too: its
// update error goes also when a listener of the revert or the merge raises.
TEST(MemNotices, RevertOrMergeWhoseListenerRaisesDropsTheUpdateError) {
    const struct {
        const char* What;
        bool Deleted; // the record was deleted under cached updates; otherwise modified
        TRecordsListNotification Raises;
        std::function<void(TMemoryRecordEh*)> Op;
    } cases[] = {
        {"revert of a modified record", false, rlnRecChangedEh, [](TMemoryRecordEh* r) { r->RevertRecord(); }},
        {"revert of a deleted record", true, rlnRecChangedEh, [](TMemoryRecordEh* r) { r->RevertRecord(); }},
        {"merge of a deleted record", true, rlnRecDeletedEh, [](TMemoryRecordEh* r) { r->MergeChanges(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto md = MakeStore({{"Name", ftString}, {"Qty", ftInteger}});
        TRecordsListEh* rl = md->RecordsList();
        TMemoryRecordEh* r = AddRec(md.get(), {AnsiString("a"), 1});
        rl->SetCachedUpdates(true);
        if (c.Deleted)
            rl->DeleteRecord(r->Index());
        else
            EditRec(r, 1, 2);
        r->SetUpdateError(new TUpdateErrorEh(new Exception("apply failed")));
        FailingListener failing(md.get(), {c.Raises});
        EXPECT_EQ(ErrorOf([&] { c.Op(r); }), QStringLiteral("listener failed"));
        EXPECT_EQ(r->UpdateStatus(), usUnmodified);
        EXPECT_EQ(r->UpdateError(), nullptr);
    }
}

// A deletion the store has made stands when a listener of it raises: the table leaves its edit
// state and its buffers follow the store (the row after the deleted one, or the new last row,
// is current), then the error reaches the caller. Neither the freed record nor a record hidden
// as deleted is read afterwards.
TEST(MemNotices, DeleteWhoseListenerRaisesStillMovesOffTheDeletedRow) {
    const struct {
        const char* What;
        bool Cached;
        bool AppendFirst; // a fifth row appended (under cached updates when Cached) is deleted
        int RecNo;        // the row deleted
        bool Editing;
        std::vector<int> Left;
        int Current, CurrentRecNo;
    } cases[] = {
        {"a middle row", false, false, 2, false, {1, 3, 4}, 3, 2},
        {"the last row", false, false, 4, false, {1, 2, 3}, 3, 3},
        {"a row being edited", false, false, 2, true, {1, 3, 4}, 3, 2},
        {"a middle row marked deleted", true, false, 2, false, {1, 3, 4}, 3, 2},
        {"the last row marked deleted", true, false, 4, false, {1, 2, 3}, 3, 3},
        {"a row appended under cached updates", true, true, 5, false, {1, 2, 3, 4}, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto t = MakeTable({"ID:i", "Name:s"});
        for (int id = 1; id <= 4; ++id)
            AppendRow(t.get(), {id, "r"});
        t->SetCachedUpdates(c.Cached);
        if (c.AppendFirst) AppendRow(t.get(), {5, "r"});
        int afterDelete = 0;
        t->AfterDelete = TDataSetNotifyEvent::Callable([&](TDataSet*) { ++afterDelete; });
        FailingListener failing(t->MemTableData(), {rlnRecDeletedEh, rlnRecMarkedForDelEh});
        t->SetRecNo(c.RecNo);
        if (c.Editing) {
            t->Edit();
            t->FieldByName("Name")->SetAsString("edited");
        }

        EXPECT_EQ(ErrorOf([&] { t->Delete(); }), QStringLiteral("listener failed"));
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(afterDelete, 0);
        EXPECT_EQ(t->RecordCount(), int(c.Left.size()));
        EXPECT_EQ(t->RecNo(), c.CurrentRecNo);
        EXPECT_EQ(IdOf(t.get()), c.Current);
        std::vector<Variant> left;
        for (int id : c.Left)
            left.emplace_back(id);
        EXPECT_EQ(Column(t.get(), "ID"), left);

        // Nothing is left half done: the table goes on deleting.
        failing.Armed = false;
        t->First();
        t->Delete();
        EXPECT_EQ(t->RecordCount(), int(c.Left.size()) - 1);
        EXPECT_EQ(IdOf(t.get()), c.Left[1]);
    }
}

namespace {
// What a table shows after an operation, and after a deletion and an append that follow it.
struct TableOutcome {
    String Error;
    TDataSetState State = dsInactive;
    std::vector<Variant> Ids;
    Variant CurrentId, CurrentName;
    int RecNo = 0;
    bool Logged = false;
    Variant IdAfterDelete, NumberAppended;

    bool operator==(const TableOutcome&) const = default;
};

void PrintTo(const TableOutcome& o, std::ostream* os) {
    *os << o.Error.toStdString() << ", state " << int(o.State) << ", ids";
    for (const Variant& v : o.Ids)
        *os << ' ' << VarToStr(v).toStdString();
    *os << ", current " << VarToStr(o.CurrentId).toStdString() << ' ' << VarToStr(o.CurrentName).toStdString()
        << " at " << o.RecNo << (o.Logged ? ", logged" : "") << ", then "
        << VarToStr(o.IdAfterDelete).toStdString() << ", number " << VarToStr(o.NumberAppended).toStdString();
}

// A receiver of a table's view events that raises while it is armed.
struct TFailingReceiver : TComponent, IMTEventReceiverEh {
    TFailingReceiver() : TComponent(nullptr) {}
    bool Armed = true;
    void MTViewDataEvent(int, TMTViewEventTypeEh, int) override {
        if (Armed) throw Exception("listener failed");
    }
};
} // namespace

// Every operation of a table that changes its store, with a listener that raises once the store
// has made the change: the table ends as it does when nothing raises (state, rows, current row
// and its values, the log, the numbering), and then the error reaches the caller. Nothing it
// buffered is read from a freed record, and it goes on working afterwards.
TEST(MemNotices, StoreChangesWhoseListenerRaisesLeaveTheTableAsWithout) {
    QTemporaryDir dir;
    const String file = dir.filePath(QStringLiteral("rows.mt"));
    {
        auto src = MakeTable({"ID:i", "Name:s", "N:a"});
        for (int id : {7, 8})
            AppendRow(src.get(), {id, "s"});
        src->SaveToFile(file);
    }
    using Table = TMemTableEh*;
    const auto appendLogged = [](Table t) {
        t->SetCachedUpdates(true);
        AppendRow(t, {5, "new"});
    };
    const struct {
        const char* What;
        std::vector<TRecordsListNotification> Kinds; // none: a receiver of view events raises
        bool Moves;
        std::function<void(Table)> Prepare, Op;
    } cases[] = {
        {"cancel of the log, the current row appended", {rlnListChangedEh}, false, appendLogged,
         [](Table t) { t->CancelUpdates(); }},
        {"revert of an appended row", {rlnRecDeletedEh}, false, appendLogged, [](Table t) { t->RevertRecord(); }},
        {"revert of an edited row", {rlnRecChangedEh}, false,
         [](Table t) {
             t->SetCachedUpdates(true);
             t->SetRecNo(2);
             t->Edit();
             t->FieldByName("Name")->SetAsString("edited");
             t->Post();
         },
         [](Table t) { t->RevertRecord(); }},
        {"merge of a log of two deletions", {rlnRecDeletedEh}, false,
         [](Table t) {
             t->SetCachedUpdates(true);
             t->SetRecNo(2);
             t->Delete();
             t->Delete();
         },
         [](Table t) { t->MergeChangeLog(); }},
        {"apply of deletions the table shows", {rlnRecDeletedEh}, false,
         [](Table t) {
             t->SetCachedUpdates(true);
             t->SetStatusFilter({usUnmodified, usModified, usInserted, usDeleted});
             t->SetRecNo(2);
             t->Delete();
             t->SetRecNo(2);
         },
         [](Table t) { t->ApplyUpdates(-1); }},
        {"emptying the table", {rlnListChangedEh}, false, [](Table) {}, [](Table t) { t->EmptyTable(); }},
        {"cancel of an insert", {}, false,
         [](Table t) {
             t->SetRecNo(3);
             t->Insert();
             t->FieldByName("ID")->SetAsInteger(9);
         },
         [](Table t) { t->Cancel(); }},
        {"a move of the current row", {}, true, [](Table t) { t->SetRecNo(1); },
         [](Table t) { t->MoveRecord(0, 2, 0, false); }},
        {"a move of a tree node", {rlnRecChangedEh}, true,
         [](Table t) {
             t->TreeList()->SetKeyFieldName("ID");
             t->TreeList()->SetRefParentFieldName("P");
             t->TreeList()->SetActive(true);
             t->SetRecNo(1);
         },
         [](Table t) { t->MoveRecord(0, 2, 1, false); }},
        {"a sort of the store", {rlnListChangedEh}, false, [](Table t) { t->SetRecNo(2); },
         [](Table t) { t->SortByFields(QStringLiteral("ID DESC")); }},
        {"a load from another table", {rlnListChangedEh}, false, [](Table) {},
         [](Table t) {
             auto src = MakeTable({"ID:i", "Name:s", "N:a"});
             AppendRow(src.get(), {7, "s"});
             t->LoadFromMemTableEh(src.get(), 0, lmAppend, {});
         }},
        {"a load from a file", {rlnRecAddedEh}, false, [](Table) {}, [&file](Table t) { t->LoadFromFile(file); }},
        {"a load from a data set", {rlnRecAddedEh}, false, [](Table) {},
         [](Table t) {
             auto src = MakeTable({"ID:i", "Name:s"});
             AppendRow(src.get(), {7, "s"});
             AppendRow(src.get(), {8, "s"});
             t->LoadFromDataSet(src.get(), 0, lmAppend, false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto run = [&](bool armed) {
            auto t = MakeTable({"ID:i", "Name:s", "N:a", "P:i"});
            for (int id = 1; id <= 4; ++id)
                AppendRow(t.get(), {id, "r"});
            c.Prepare(t.get());
            std::unique_ptr<FailingListener> listener;
            CompPtr<TFailingReceiver> receiver;
            if (!c.Kinds.empty() || c.Moves)
                listener = std::make_unique<FailingListener>(t->MemTableData(), c.Kinds, c.Moves);
            else
                t->RegisterEventReceiver((receiver = CompPtr<TFailingReceiver>(new TFailingReceiver)).get());
            if (listener) listener->Armed = armed;
            if (receiver) receiver->Armed = armed;
            TableOutcome o;
            o.Error = ErrorOf([&] { c.Op(t.get()); });
            o.State = t->State();
            o.CurrentId = t->FieldByName("ID")->AsVariant();
            o.CurrentName = t->FieldByName("Name")->AsVariant();
            o.RecNo = t->RecNo();
            o.Logged = t->HasCachedChanges();
            if (listener) listener->Armed = false;
            if (receiver) receiver->Armed = false;
            o.Ids = Column(t.get(), "ID");
            if (!t->IsEmpty()) {
                t->Last();
                t->Delete();
                o.IdAfterDelete = t->FieldByName("ID")->AsVariant();
            }
            AppendRow(t.get(), {6, "after"});
            o.NumberAppended = t->FieldByName("N")->AsVariant();
            return o;
        };
        TableOutcome quiet, failing;
        ASSERT_NO_THROW(quiet = run(false));
        EXPECT_EQ(quiet.Error, QStringLiteral("<no error>"));
        ASSERT_NO_THROW(failing = run(true));
        EXPECT_EQ(failing.Error, QStringLiteral("listener failed"));
        failing.Error = quiet.Error;
        EXPECT_EQ(failing, quiet);
    }
}

// Without cached updates a post or a deletion is followed by an apply of the log, which may
// still hold older changes (logged while cached updates were on). When that apply is refused,
// the post or the deletion stands all the same: the table leaves its edit state with its
// buffers on the stored data, so that nothing is stored twice, and then raises the refusal.
// After an insert or a deletion the log is undone; after an edit it stays for a later apply.
TEST(MemNotices, ApplyOfAnOlderLogRefusedAfterAPostOrADeletion) {
    // Posts ID 9 from the first row, inserted or edited.
    const auto post9 = [](void (TDataSet::*Start)()) {
        return [Start](TMemTableEh* t) {
            t->SetRecNo(1);
            (t->*Start)();
            t->FieldByName("ID")->SetAsInteger(9);
            t->Post();
        };
    };
    const struct {
        const char* What;
        std::function<void(TMemTableEh*)> Op;
        std::vector<int> Ids;
        int Current;
        bool Logged;
    } cases[] = {
        {"an inserted row", post9(&TDataSet::Insert), {9, 1, 2, 3, 4}, 9, false},
        {"an edited row", post9(&TDataSet::Edit), {9, 2, 3}, 9, true},
        {"a deleted row",
         [](TMemTableEh* t) {
             t->SetRecNo(2);
             t->Delete();
         },
         {1, 3, 4}, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto t = MakeTable({"ID:i", "Name:s"});
        for (int id = 1; id <= 4; ++id)
            AppendRow(t.get(), {id, "r"});
        t->SetCachedUpdates(true);
        t->SetRecNo(4);
        t->Delete(); // logged
        t->SetCachedUpdates(false);
        TRecordsListNotificatorEh refuser;
        refuser.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [](TMemoryRecordEh* r, int, TRecordsListNotification a) {
                if (a == rlnRecDeletingEh && r->GetDataValue(0, dvvValueEh) == Variant(4))
                    throw Exception("refused");
            });
        refuser.SetDataObject(t->MemTableData());

        EXPECT_EQ(ErrorOf([&] { c.Op(t.get()); }), QStringLiteral("refused"));
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(IdOf(t.get()), c.Current);
        EXPECT_EQ(t->HasCachedChanges(), c.Logged);
        std::vector<Variant> ids;
        for (int id : c.Ids)
            ids.emplace_back(id);
        EXPECT_EQ(Column(t.get(), "ID"), ids);
        EXPECT_EQ(ErrorOf([&] { t->Cancel(); }), QStringLiteral("<no error>"));
        EXPECT_EQ(Column(t.get(), "ID"), ids);
        refuser.SetDataObject(nullptr);
    }
}
