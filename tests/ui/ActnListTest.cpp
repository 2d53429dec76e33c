#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
class TRecordingLink : public TActionLink {
    KVT_CLASS(TRecordingLink, TActionLink)
public:
    using TActionLink::TActionLink;
    bool Enabled = true;
    String Hint;
    void SetEnabled(bool v) override { Enabled = v; }
    void SetHint(const String& v) override { Hint = v; }
};
} // namespace

TEST(Actions, PropertyChangesReachEveryLink) {
    TCustomAction action(nullptr);
    TRecordingLink a(nullptr), b(nullptr);
    a.SetAction(&action);
    b.SetAction(&action);
    int changes = 0;
    a.OnChange = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    action.SetEnabled(false);
    action.SetHint(QStringLiteral("hint"));
    action.SetHint(QStringLiteral("hint")); // unchanged: nothing pushed
    EXPECT_FALSE(a.Enabled);
    EXPECT_FALSE(b.Enabled);
    EXPECT_EQ(b.Hint, QStringLiteral("hint"));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(a.IsEnabledLinked());
}

namespace {
// A link that logs what it hears and may act while it hears it.
class TActingLink : public TActionLink {
    KVT_CLASS(TActingLink, TActionLink)
public:
    TActingLink(std::string Name, std::vector<std::string>& Log) : TActionLink(nullptr), FName(std::move(Name)), FLog(Log) {
        OnChange = TNotifyEvent::Callable([this](TObject*) { Hear("change"); });
    }
    std::function<void()> OnEnabled, OnChanged;
    void SetEnabled(bool) override { Hear("enabled"); }

private:
    void Hear(const char* What) {
        FLog.push_back(FName + ":" + What);
        auto& act = std::string(What) == "enabled" ? OnEnabled : OnChanged;
        if (act) std::exchange(act, nullptr)();
    }
    std::string FName;
    std::vector<std::string>& FLog;
};
} // namespace

// A link freed while the action tells its links (a control freed by a handler the change ran)
// is not told any more; one that joins hears the next change. A link that raises does not keep
// the change from the others: the first error reaches the caller.
TEST(Actions, LinksLeavingJoiningOrRaisingWhileTheActionTellsThem) {
    std::vector<std::string> log;
    TCustomAction action(nullptr);
    TActingLink a("a", log);
    auto* b = new TActingLink("b", log);
    TActingLink c("c", log);
    std::unique_ptr<TActingLink> d;
    for (TActingLink* l : {&a, b, &c})
        l->SetAction(&action);
    a.OnEnabled = [&] {
        delete b;
        d = std::make_unique<TActingLink>("d", log);
        d->SetAction(&action);
    };
    a.OnChanged = [&] { c.SetAction(nullptr); };
    action.SetEnabled(false);
    EXPECT_EQ(log, (std::vector<std::string>{"a:enabled", "c:enabled", "a:change", "d:change"}));

    log.clear();
    a.OnEnabled = [] { throw Exception("refused"); };
    EXPECT_THROW(action.SetEnabled(true), Exception);
    EXPECT_EQ(log, (std::vector<std::string>{"a:enabled", "d:enabled", "a:change", "d:change"}));
}

// A handler that frees the action it was called by, whatever route led there: nothing of the
// action (its links' list, its change notice, the handler's own closure) is used afterwards,
// and the links after the one that freed it are not told.
TEST(Actions, AnActionFreedByAHandlerItRanIsNotTouchedAfterwards) {
    struct Case {
        const char* What;
        // Arranges for Free to be called on the way and sets the action off.
        std::function<void(TCustomAction*& Action, std::vector<std::string>& Log, TActingLink& A,
                           std::unique_ptr<TActingLink>& B, const std::function<void()>& Free)>
            Run;
        std::vector<std::string> Heard;
    };
    const Case cases[] = {
        {"a link's client told of a property",
         [](TCustomAction*& act, auto&, TActingLink& a, auto&, const auto& free) {
             a.OnEnabled = free;
             act->SetEnabled(false);
         },
         {"a:enabled"}},
        {"the action's own change handler",
         [](TCustomAction*& act, auto&, auto&, auto&, const auto& free) {
             act->OnChange = TNotifyEvent::Callable([free](TObject*) { free(); });
             act->SetCaption(QStringLiteral("new"));
         },
         {}},
        {"a link's change handler",
         [](TCustomAction*& act, auto&, TActingLink& a, auto&, const auto& free) {
             a.OnChanged = free;
             act->SetHint(QStringLiteral("new"));
         },
         {"a:change"}},
        {"the execute handler through a link freed with its client",
         [](TCustomAction*& act, auto& log, auto&, std::unique_ptr<TActingLink>& b, const auto& free) {
             act->OnExecute = TNotifyEvent::Callable([&b, &log, free](TObject*) {
                 log.push_back("executed");
                 b.reset();
                 free();
             });
             TComponent target(nullptr);
             EXPECT_TRUE(b->Execute(&target));
         },
         {"executed"}},
        {"the execute handler through a link that stays",
         [](TCustomAction*& act, auto& log, auto&, std::unique_ptr<TActingLink>& b, const auto& free) {
             act->OnExecute = TNotifyEvent::Callable([&log, free](TObject*) {
                 free();
                 log.push_back("executed");
             });
             TComponent target(nullptr);
             EXPECT_TRUE(b->Execute(&target));
             EXPECT_EQ(b->Action(), nullptr);
         },
         {"executed"}},
        {"the update handler",
         [](TCustomAction*& act, auto& log, TActingLink& a, auto&, const auto& free) {
             act->OnUpdate = TNotifyEvent::Callable([&log, free](TObject*) {
                 free();
                 log.push_back("updated");
             });
             EXPECT_TRUE(a.Update());
         },
         {"updated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> log;
        auto* action = new TCustomAction(nullptr);
        TActingLink a("a", log);
        auto b = std::make_unique<TActingLink>("b", log);
        a.SetAction(action);
        b->SetAction(action);
        c.Run(action, log, a, b, [&action] { FreeAndNil(action); });
        EXPECT_EQ(action, nullptr);
        EXPECT_EQ(log, c.Heard);
        EXPECT_EQ(a.Action(), nullptr);
        if (b) {
            EXPECT_EQ(b->Action(), nullptr);
        }
    }
}

// A control takes over its action's properties when the action is set; a handler of the
// control that frees the action on the way ends the copy.
TEST(Actions, ControlTakingOverAnActionThatItsHandlerFrees) {
    auto* action = new TCustomAction(nullptr);
    action->SetCaption(QStringLiteral("Delete"));
    action->SetEnabled(false);
    TEdit edit(nullptr);
    edit.OnChange = TNotifyEvent::Callable([&](TObject*) { FreeAndNil(action); });
    edit.SetAction(action);
    EXPECT_EQ(action, nullptr);
    EXPECT_EQ(edit.Text(), QStringLiteral("Delete"));
    EXPECT_TRUE(edit.Enabled()); // the copy ended with the action
    EXPECT_EQ(edit.Action(), nullptr);
}

TEST(MessageQueue, PeekingLeavesPostedMessagesWaiting) {
    TForm form(nullptr);
    form.HandleNeeded();
    PostMessage(form.Handle(), WM_USER + 7, 1, 2);
    MSG m;
    // Two looks without removing: the message is still there for the second one.
    EXPECT_TRUE(PeekMessage(&m, form.Handle(), WM_USER + 7, WM_USER + 7, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessage(&m, form.Handle(), WM_USER + 7, WM_USER + 7, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessage(&m, form.Handle(), WM_USER + 7, WM_USER + 7, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(1));
    EXPECT_FALSE(PeekMessage(&m, form.Handle(), WM_USER + 7, WM_USER + 7, PM_NOREMOVE));
}
