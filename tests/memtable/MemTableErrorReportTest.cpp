// An error a memory table cannot pass on (its close while it goes) is never dropped: a program
// without an application object gets it on standard error, one with a handler in the handler.

#include "MemTableFixture.h"

#include <QStringList>

namespace {

TMemTableEh* OpenTable(TDataSource* Source) {
    auto* t = Create<TMemTableEh>(nullptr);
    t->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    t->CreateDataSet();
    t->AppendRecord({Variant(1)});
    Source->SetDataSet(t);
    Source->OnStateChange =
        TNotifyEvent::Callable([](TObject*) { throw Exception(QStringLiteral("state change failed")); });
    return t;
}

QStringList gHandled;

} // namespace

TEST(MemTableErrorReport, CloseErrorWhileGoingReachesStandardErrorOrTheHandler) {
    const struct {
        const char* Name;
        bool Delete;  // a plain delete rather than Free()
        bool Handler; // a data-set exception handler is installed (as an application does)
    } cases[] = {
        {"Free", false, false},
        {"delete", true, false},
        {"delete with a handler", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* source = Create<TDataSource>(nullptr);
        TMemTableEh* t = OpenTable(source);
        const auto saved = DBHandleExceptionProc;
        gHandled.clear();
        if (c.Handler)
            DBHandleExceptionProc = [](TObject*) {
                try {
                    throw;
                } catch (Exception& e) {
                    gHandled << e.Message();
                }
            };
        ::testing::internal::CaptureStderr();
        if (c.Delete)
            delete t;
        else
            EXPECT_NO_THROW(t->Free());
        const std::string err = ::testing::internal::GetCapturedStderr();
        DBHandleExceptionProc = saved;
        source->Free();
        if (c.Handler) {
            EXPECT_EQ(gHandled, QStringList{QStringLiteral("state change failed")});
            EXPECT_EQ(err.find("state change failed"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find("Exception: state change failed"), std::string::npos) << err;
        }
    }
}
