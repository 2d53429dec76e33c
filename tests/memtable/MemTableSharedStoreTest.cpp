// Two tables over one store: what the first table does to the record it is editing reaches that
// record, wherever the second table's insertions and deletions have moved it meanwhile.

#include "ErrorText.h"
#include "MemTableFixture.h"

#include <algorithm>
#include <functional>

namespace {

// Ten records ID 1..10, Name "n1".."n10", and a second table over the same store.
struct SharedStore {
    CompPtr<TMemTableEh> A = MakeTable({"ID:i", "Name:s"});
    CompPtr<TMemTableEh> B{Create<TMemTableEh>(nullptr)};

    explicit SharedStore(bool Cached) {
        for (int i = 1; i <= 10; ++i)
            AppendRow(A.get(), {i, QStringLiteral("n%1").arg(i)});
        A->SetCachedUpdates(Cached);
        B->SetExternalMemData(A.get());
        B->Open();
    }
    TField* Name() { return A->FieldByName(QStringLiteral("Name")); }
    int Id() { return A->FieldByName(QStringLiteral("ID"))->AsInteger(); }
    // The Name stored for a record, read through the second table; "<gone>" without it.
    QString NameOf(int Id) {
        if (!B->Locate(QStringLiteral("ID"), Id, {})) return QStringLiteral("<gone>");
        return B->FieldByName(QStringLiteral("Name"))->AsString();
    }
    void DeleteThroughB(int Id) {
        ASSERT_TRUE(B->Locate(QStringLiteral("ID"), Id, {}));
        B->Delete();
    }
    void InsertThroughBInFront() {
        B->First();
        B->Insert();
        B->FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
        B->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("n0"));
        B->Post();
    }
    void EditSeven() {
        ASSERT_TRUE(A->Locate(QStringLiteral("ID"), 7, {}));
        A->Edit();
        Name()->SetAsString(QStringLiteral("edited"));
    }
};

// A table of ID, Parent and Name shown as a tree of the (ID, parent) pairs (0: a root), named
// "n<ID>", every node expanded.
CompPtr<TMemTableEh> ExpandedTree(const std::vector<std::pair<int, int>>& Pairs) {
    auto t = MakeTable({"ID:i", "Parent:i", "Name:s"});
    for (const auto& [id, parent] : Pairs)
        AppendRow(t.get(), {id, parent ? Variant(parent) : Variant(), QStringLiteral("n%1").arg(id)});
    t->TreeList()->SetKeyFieldName(QStringLiteral("ID"));
    t->TreeList()->SetRefParentFieldName(QStringLiteral("Parent"));
    t->TreeList()->SetActive(true);
    t->TreeList()->FullExpand();
    return t;
}

} // namespace

// The post, the cancel and the deletion of an edit go to the edited record after the second
// table deleted or inserted a record in front of it, with and without cached updates and with
// the first table's controls on or off.
TEST(MemTableSharedStore, AnEditActsOnItsRecordAfterRowsMovedInFront) {
    struct Move {
        const char* What;
        std::function<void(SharedStore&)> Run;
    };
    const Move moves[] = {
        {"record 4 deleted", [](SharedStore& s) { s.DeleteThroughB(4); }},
        {"a record inserted first", [](SharedStore& s) { s.InsertThroughBInFront(); }},
    };
    for (const bool cached : {false, true})
        for (const bool disabled : {false, true})
            for (const Move& m : moves) {
                SCOPED_TRACE(std::string(m.What) + (cached ? ", cached" : "") +
                             (disabled ? ", disabled" : ""));
                {
                    SharedStore s(cached);
                    if (disabled) s.A->DisableControls();
                    s.EditSeven();
                    m.Run(s);
                    EXPECT_EQ(s.Id(), 7) << "the edit still shows its record";
                    s.A->Post();
                    if (disabled) s.A->EnableControls();
                    EXPECT_EQ(s.Id(), 7);
                    EXPECT_EQ(s.NameOf(7), "edited");
                    EXPECT_EQ(s.NameOf(8), "n8");
                    EXPECT_EQ(s.NameOf(6), "n6");
                }
                {
                    SharedStore s(cached);
                    s.EditSeven();
                    m.Run(s);
                    s.A->Cancel();
                    EXPECT_EQ(s.Id(), 7) << "the cursor stays on the record";
                    EXPECT_EQ(s.NameOf(7), "n7");
                }
                {
                    // A record inserted in front of record 7 stays in front of it.
                    SharedStore s(cached);
                    ASSERT_TRUE(s.A->Locate(QStringLiteral("ID"), 7, {}));
                    s.A->Insert();
                    s.A->FieldByName(QStringLiteral("ID"))->SetAsInteger(70);
                    m.Run(s);
                    s.A->Post();
                    const std::vector<Variant> ids = Column(s.A.get(), "ID");
                    const auto at = std::find(ids.begin(), ids.end(), Variant(70));
                    ASSERT_NE(at, ids.end());
                    ASSERT_NE(at + 1, ids.end());
                    EXPECT_EQ(at[1].AsInteger(), 7);
                }
                {
                    SharedStore s(cached);
                    s.EditSeven();
                    m.Run(s);
                    s.A->Delete();
                    EXPECT_EQ(s.NameOf(7), "<gone>");
                    EXPECT_EQ(s.NameOf(8), "n8");
                    EXPECT_EQ(s.NameOf(6), "n6");
                }
            }
}

// A record the second table deleted while the first was editing it takes no post: the post is
// refused, the table stays in edit with the values written, and a cancel then leaves it. The
// other records keep their values. The same when the edit wrote nothing yet.
TEST(MemTableSharedStore, AnEditOfARecordDeletedMeanwhileIsRefused) {
    for (const bool cached : {false, true})
        for (const bool written : {true, false}) {
            SCOPED_TRACE(std::string(cached ? "cached" : "not cached") +
                         (written ? ", written" : ", unwritten"));
            SharedStore s(cached);
            ASSERT_TRUE(s.A->Locate(QStringLiteral("ID"), 7, {}));
            s.A->Edit();
            if (written) s.Name()->SetAsString(QStringLiteral("edited"));
            s.DeleteThroughB(7);
            EXPECT_EQ(s.Name()->AsString(), written ? "edited" : "n7");
            EXPECT_EQ(ErrorOf([&] { s.A->Post(); }), "Record not found");
            EXPECT_EQ(s.A->State(), dsEdit);
            EXPECT_EQ(s.Name()->AsString(), written ? "edited" : "n7");
            EXPECT_EQ(ErrorOf([&] { s.A->Delete(); }), "Record not found");
            s.A->Cancel();
            EXPECT_EQ(s.A->State(), dsBrowse);
            EXPECT_EQ(s.A->RecordCount(), 9);
            for (int id : {6, 8})
                EXPECT_EQ(s.NameOf(id), QStringLiteral("n%1").arg(id));
        }
}

// The first table edits record 7 (or inserts in front of it) while its rows stand otherwise:
// filtered, sorted the other way, or with controls off; the second table deletes and inserts in
// front, deletes the record after, empties the store or sorts it. The post reaches record 7 wherever it
// stands, or is refused once it is gone; a cancel leaves the table whole on a record of its own.
// Meanwhile a link holding a page of ten buffers reads every one of them.
TEST(MemTableSharedStore, AnEditKeepsItsRecordWhateverTheSecondTableDoesMeanwhile) {
    struct View {
        const char* What;
        std::function<void(TMemTableEh*)> Set;
    };
    const View views[] = {
        {"plain", [](TMemTableEh*) {}},
        {"filtered",
         [](TMemTableEh* t) {
             t->SetFilter(QStringLiteral("ID <> 5"));
             t->SetFiltered(true);
         }},
        {"sorted down", [](TMemTableEh* t) { t->SetSortOrder(QStringLiteral("ID DESC")); }},
        {"controls off", [](TMemTableEh* t) { t->DisableControls(); }},
    };
    struct Move {
        const char* What;
        bool Gone; // record 7 with it
        std::function<void(SharedStore&)> Run;
    };
    const Move moves[] = {
        {"4 deleted, two inserted first", false,
         [](SharedStore& s) {
             s.DeleteThroughB(4);
             s.InsertThroughBInFront();
             s.InsertThroughBInFront();
         }},
        {"8 and 9 deleted", false,
         [](SharedStore& s) {
             s.DeleteThroughB(8);
             s.DeleteThroughB(9);
         }},
        {"7 deleted", true, [](SharedStore& s) { s.DeleteThroughB(7); }},
        {"the store emptied", true, [](SharedStore& s) { s.B->EmptyTable(); }},
        {"the store sorted down", false,
         [](SharedStore& s) { s.B->SortByFields(QStringLiteral("ID DESC")); }},
    };
    for (const View& v : views)
        for (const Move& m : moves)
            for (const bool cancel : {false, true}) {
                SCOPED_TRACE(std::string(v.What) + ", " + m.What + (cancel ? ", cancelled" : ", posted"));
                SharedStore s(false);
                CompPtr<TDataSource> src(Create<TDataSource>(nullptr));
                src->SetDataSet(s.A.get());
                TDataLink page;
                page.SetDataSource(src.get());
                page.SetBufferCount(10);
                v.Set(s.A.get());
                s.EditSeven();
                m.Run(s);
                // Each buffer shows a record as it was read (one deleted meanwhile included), or
                // nothing; never another record's values.
                const int active = page.ActiveRecord();
                for (int i = 0; i < page.RecordCount(); ++i) {
                    page.SetActiveRecord(i);
                    TField* idField = s.A->FieldByName(QStringLiteral("ID"));
                    const QString name = s.Name()->AsString();
                    if (!idField->IsNull() || !name.isEmpty())
                        EXPECT_EQ(name, s.Id() == 7 && i == active ? QStringLiteral("edited")
                                                                   : QStringLiteral("n%1").arg(s.Id()))
                            << "buffer " << i;
                }
                page.SetActiveRecord(active);
                EXPECT_EQ(s.Name()->AsString(), "edited") << "the edit shows what was written";
                if (cancel) {
                    s.A->Cancel();
                } else if (m.Gone) {
                    EXPECT_EQ(ErrorOf([&] { s.A->Post(); }), "Record not found");
                    s.A->Cancel();
                } else {
                    s.A->Post();
                }
                if (s.A->ControlsDisabled()) s.A->EnableControls();
                EXPECT_EQ(s.A->State(), dsBrowse);
                EXPECT_EQ(s.NameOf(7), m.Gone ? "<gone>" : cancel ? "n7" : "edited");
                for (int id = 1; id <= 10; ++id)
                    if (id != 7 && s.NameOf(id) != "<gone>")
                        EXPECT_EQ(s.NameOf(id), QStringLiteral("n%1").arg(id));
                if (!m.Gone) EXPECT_EQ(s.Id(), 7) << "the cursor stays on the record";
                const std::vector<Variant> ids = Column(s.A.get(), "ID");
                EXPECT_EQ(int(ids.size()), s.A->RecordCount());
            }
}

// The first table browses record 7 (read by a link of one buffer, or of a page of ten whose
// reading left the cursor elsewhere); the second table inserts in front, deletes in front or
// after, or sorts the store. The first table stays on record 7, and its edit goes there.
TEST(MemTableSharedStore, TheCurrentRecordStaysWhenTheSecondTableChangesTheRows) {
    struct Move {
        const char* What;
        std::function<void(SharedStore&)> Run;
    };
    const Move moves[] = {
        {"a record inserted first", [](SharedStore& s) { s.InsertThroughBInFront(); }},
        {"record 4 deleted", [](SharedStore& s) { s.DeleteThroughB(4); }},
        {"record 9 deleted", [](SharedStore& s) { s.DeleteThroughB(9); }},
        {"the store sorted down", [](SharedStore& s) { s.B->SortByFields(QStringLiteral("ID DESC")); }},
        {"the store sorted by name", [](SharedStore& s) { s.B->SortByFields(QStringLiteral("Name")); }},
    };
    for (const int buffers : {1, 10})
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(m.What) + (buffers == 1 ? ", one buffer" : ", ten buffers"));
            SharedStore s(false);
            CompPtr<TDataSource> src(Create<TDataSource>(nullptr));
            src->SetDataSet(s.A.get());
            TDataLink page;
            page.SetDataSource(src.get());
            page.SetBufferCount(buffers);
            s.A->First();
            ASSERT_TRUE(s.A->Locate(QStringLiteral("ID"), 7, {}));
            m.Run(s);
            EXPECT_EQ(s.Id(), 7);
            s.A->Edit();
            s.Name()->SetAsString(QStringLiteral("edited"));
            s.A->Post();
            EXPECT_EQ(s.NameOf(7), "edited");
        }
}

// The same in a tree: the first table browses record 4, the child of 2; the second table deletes
// 2 (4 goes to the top), moves 2 under another parent or inserts a record in front. The first
// table stays on record 4, read by a link of one buffer or of a page.
TEST(MemTableSharedStore, TheCurrentRecordStaysInATreeWhenTheSecondTableMovesItsBranch) {
    struct Move {
        const char* What;
        std::function<void(TMemTableEh*)> Run;
    };
    const Move moves[] = {
        {"its parent deleted",
         [](TMemTableEh* B) {
             ASSERT_TRUE(B->Locate(QStringLiteral("ID"), 2, {}));
             B->Delete();
         }},
        {"its parent moved under 5",
         [](TMemTableEh* B) {
             ASSERT_TRUE(B->Locate(QStringLiteral("ID"), 2, {}));
             B->Edit();
             B->FieldByName(QStringLiteral("Parent"))->SetAsInteger(5);
             B->Post();
         }},
        {"a record inserted first",
         [](TMemTableEh* B) {
             B->First();
             B->Insert();
             B->FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
             B->Post();
         }},
    };
    for (const int buffers : {1, 10})
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(m.What) + (buffers == 1 ? ", one buffer" : ", ten buffers"));
            // 1 (2 (4), 3), 5 (6)
            auto A = ExpandedTree({{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 0}, {6, 5}});
            CompPtr<TMemTableEh> B(Create<TMemTableEh>(nullptr));
            B->SetExternalMemData(A.get());
            B->Open();
            CompPtr<TDataSource> src(Create<TDataSource>(nullptr));
            src->SetDataSet(A.get());
            TDataLink page;
            page.SetDataSource(src.get());
            page.SetBufferCount(buffers);
            ASSERT_TRUE(A->Locate(QStringLiteral("ID"), 4, {}));
            m.Run(B.get());
            EXPECT_EQ(A->FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
            A->Edit();
            A->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("edited"));
            A->Post();
            ASSERT_TRUE(B->Locate(QStringLiteral("ID"), 4, {}));
            EXPECT_EQ(B->FieldByName(QStringLiteral("Name"))->AsString(), "edited");
        }
}

// The first table browses record 4 of 1 (2 (4)), 3, 5 (6 (8)); the second table puts 4, or its
// parent 2, under a collapsed node, one or two levels deep. The first table then stands on the
// nearest shown ancestor of 4, as when a node over the current record is collapsed, never on
// the record that took 4's row; the collapsed nodes stay collapsed and an edit goes there.
TEST(MemTableSharedStore, ABrowsedTreeRecordMovedUnderACollapsedNodeLeavesTheCursorOnItsAncestor) {
    struct Move {
        const char* What;
        int Moved, NewParent;
        std::vector<int> Collapsed;
        int Shown;
    };
    const Move moves[] = {
        {"4 under collapsed 5", 4, 5, {5}, 5},
        {"4 under 8, 6 collapsed", 4, 8, {6}, 6},
        {"4 under 8, 5 and 6 collapsed", 4, 8, {6, 5}, 5},
        {"2 under collapsed 5", 2, 5, {5}, 5},
        {"2 under 8, 5 and 6 collapsed", 2, 8, {6, 5}, 5},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.What);
        auto A = ExpandedTree({{1, 0}, {2, 1}, {4, 2}, {3, 0}, {5, 0}, {6, 5}, {8, 6}});
        for (const int id : m.Collapsed) {
            ASSERT_TRUE(A->Locate(QStringLiteral("ID"), id, {}));
            A->SetTreeNodeExpanded(false);
        }
        CompPtr<TMemTableEh> B(Create<TMemTableEh>(nullptr));
        B->SetExternalMemData(A.get());
        B->Open();
        CompPtr<TDataSource> src(Create<TDataSource>(nullptr));
        src->SetDataSet(A.get());
        TDataLink page;
        page.SetDataSource(src.get());
        page.SetBufferCount(10);
        ASSERT_TRUE(A->Locate(QStringLiteral("ID"), 4, {}));
        ASSERT_TRUE(B->Locate(QStringLiteral("ID"), m.Moved, {}));
        B->Edit();
        B->FieldByName(QStringLiteral("Parent"))->SetAsInteger(m.NewParent);
        B->Post();
        EXPECT_EQ(A->FieldByName(QStringLiteral("ID"))->AsInteger(), m.Shown);
        EXPECT_FALSE(A->TreeNodeExpanded());
        A->Edit();
        A->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("edited"));
        A->Post();
        for (const int id : {1, 2, 3, 4, 5, 6, 8}) {
            ASSERT_TRUE(B->Locate(QStringLiteral("ID"), id, {}));
            EXPECT_EQ(B->FieldByName(QStringLiteral("Name"))->AsString(),
                      id == m.Shown ? QStringLiteral("edited") : QStringLiteral("n%1").arg(id))
                << "record " << id;
        }
    }
}

// A filter handler of the first table appends records through the second table (the store's
// list grows and moves) or deletes them all, while the first table is filtering. The filtering
// raises instead of reading the moved or freed records; the table shows no row, and shows them
// all again once the handler leaves the store alone.
TEST(MemTableSharedStore, AFilterHandlerThatAddsOrDeletesRecordsIsReported) {
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "deleting" : "appending");
        SharedStore s(false);
        int calls = 0;
        bool quiet = false;
        s.A->SetOnFilterRecord(TFilterRecordEvent::Callable([&](TDataSet*, bool& Accept) {
            Accept = true;
            if (quiet || ++calls != 2) return;
            if (deleting) {
                s.B->First();
                while (!s.B->Eof())
                    s.B->Delete();
            } else {
                for (int i = 0; i < 50; ++i)
                    AppendRow(s.B.get(), {100 + i, QStringLiteral("m")});
            }
        }));
        EXPECT_EQ(ErrorOf([&] { s.A->SetFiltered(true); }),
                  "Records were added or deleted while the view was being filtered");
        EXPECT_TRUE(s.A->Active());
        EXPECT_TRUE(Column(s.A.get(), "ID").empty());
        quiet = true;
        s.A->SetFiltered(false);
        EXPECT_EQ(s.A->RecordCount(), deleting ? 0 : 60);
        EXPECT_EQ(s.A->RecordCount(), s.B->RecordCount());
    }
}

// A filter handler deletes, through the second table, the very record it is asked about; the
// tests after it (an extra filter's text, the detail link's values) then read no freed record,
// and the filtering is reported as above.
TEST(MemTableSharedStore, AFilterHandlerThatDeletesItsRecordEndsTheTestsOfIt) {
    for (const bool extraItem : {false, true}) {
        SCOPED_TRACE(extraItem ? "an extra filter's handler" : "the table's handler");
        SharedStore s(false);
        TMemTableFilterItemEh* first = s.A->ExtraFilters()->Add();
        TMemTableFilterItemEh* second = s.A->ExtraFilters()->Add();
        second->SetFilter(QStringLiteral("Name <> 'none'"));
        second->SetActive(true);
        const auto handler = TFilterRecordEvent::Callable([&](TDataSet* ds, bool& Accept) {
            Accept = true;
            if (ds->FieldByName(QStringLiteral("ID"))->AsInteger() == 4) s.DeleteThroughB(4);
        });
        if (extraItem)
            first->SetOnFilterRecord(handler);
        else
            s.A->SetOnFilterRecord(handler);
        EXPECT_EQ(ErrorOf([&] {
                      if (extraItem)
                          first->SetActive(true);
                      else
                          s.A->SetFiltered(true);
                  }),
                  "Records were added or deleted while the view was being filtered");
        EXPECT_EQ(s.NameOf(4), "<gone>");
    }
}

// The first table edits record 4 of a tree, 1 (2 (4 (7))), 5; the second table moves 2 under 5
// or deletes it. The edited record still tells its place in the tree as it now is: its level
// and its child, to the table and to a reader of its row; its post leaves the cursor on it,
// under 5 (collapsed: 5 had no child when the tree was expanded) as at the top.
TEST(MemTableSharedStore, AnEditedTreeRecordKeepsItsNodeWhenTheSecondTableMovesItsBranch) {
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "parent deleted" : "parent moved under 5");
        auto A = ExpandedTree({{1, 0}, {2, 1}, {4, 2}, {7, 4}, {5, 0}});
        CompPtr<TMemTableEh> B(Create<TMemTableEh>(nullptr));
        B->SetExternalMemData(A.get());
        B->Open();
        ASSERT_TRUE(A->Locate(QStringLiteral("ID"), 4, {}));
        ASSERT_EQ(A->TreeNodeLevel(), 3);
        A->Edit();
        A->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("edited"));
        ASSERT_TRUE(B->Locate(QStringLiteral("ID"), 2, {}));
        if (deleting) {
            B->Delete();
        } else {
            B->Edit();
            B->FieldByName(QStringLiteral("Parent"))->SetAsInteger(5);
            B->Post();
        }
        const int level = deleting ? 1 : 3;
        EXPECT_EQ(A->TreeNodeLevel(), level);
        EXPECT_TRUE(A->TreeNodeHasChildren());
        A->InstantReadEnter(A->InstantReadViewRow());
        EXPECT_EQ(A->FieldByName(QStringLiteral("Name"))->AsString(), "edited");
        EXPECT_EQ(A->TreeNodeLevel(), level);
        A->InstantReadLeave();
        A->Post();
        EXPECT_EQ(A->FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
        EXPECT_EQ(A->TreeNodeLevel(), level);
    }
}

// The first table's rows have nodes (it has a calculated field) while it edits record 7 and a
// link holds a page of its buffers; the second table deletes or inserts in front, deletes record 7,
// sorts or empties the store. No buffer, the edited one included, hands out a node the view let
// go of: a buffer's node is its own record's, or there is none.
TEST(MemTableSharedStore, BuffersHandOutNoRowNodeTheViewLetGoOf) {
    struct Move {
        const char* What;
        std::function<void(TMemTableEh*)> Run;
    };
    auto deleteId = [](TMemTableEh* B, int Id) {
        ASSERT_TRUE(B->Locate(QStringLiteral("ID"), Id, {}));
        B->Delete();
    };
    const Move moves[] = {
        {"record 4 deleted", [&](TMemTableEh* B) { deleteId(B, 4); }},
        {"record 7 deleted", [&](TMemTableEh* B) { deleteId(B, 7); }},
        {"a record inserted first",
         [](TMemTableEh* B) {
             B->First();
             B->Insert();
             B->FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
             B->Post();
         }},
        {"the store sorted down", [](TMemTableEh* B) { B->SortByFields(QStringLiteral("ID DESC")); }},
        {"the store emptied", [](TMemTableEh* B) { B->EmptyTable(); }},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.What);
        CompPtr<TComponent> owner(Create<TComponent>(nullptr));
        auto* A = Create<TMemTableEh>(owner.get());
        auto add = [&](TField* f, const char* name, TFieldKind kind) {
            f->SetFieldName(QString::fromLatin1(name));
            f->SetFieldKind(kind);
            f->SetDataSet(A);
            return f;
        };
        TField* id = add(Create<TIntegerField>(owner.get()), "ID", fkData);
        TField* tens = add(Create<TIntegerField>(owner.get()), "Tens", fkCalculated);
        A->OnCalcFields =
            TDataSetNotifyEvent::Callable([&](TDataSet*) { tens->SetAsInteger(id->AsInteger() * 10); });
        A->CreateDataSet();
        for (int i = 1; i <= 10; ++i)
            AppendRow(A, {i});
        auto* B = Create<TMemTableEh>(owner.get());
        B->SetExternalMemData(A);
        B->Open();
        CompPtr<TDataSource> src(Create<TDataSource>(nullptr));
        src->SetDataSet(A);
        TDataLink page;
        page.SetDataSource(src.get());
        page.SetBufferCount(10);
        ASSERT_TRUE(A->Locate(QStringLiteral("ID"), 7, {}));
        A->Edit();
        id->SetAsInteger(77);
        m.Run(B);
        const int active = page.ActiveRecord();
        for (int i = 0; i < page.RecordCount(); ++i) {
            page.SetActiveRecord(i);
            TMemRecViewEh* node = A->RecView();
            if (node) EXPECT_EQ(node->Rec(), A->Rec()) << "buffer " << i;
        }
        page.SetActiveRecord(active);
        EXPECT_EQ(id->AsInteger(), 77);
        A->Cancel();
        EXPECT_EQ(A->State(), dsBrowse);
        if (TMemRecViewEh* node = A->RecView()) EXPECT_EQ(node->Rec(), A->Rec());
    }
}
