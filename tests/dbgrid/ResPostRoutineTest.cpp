// The grid's shared resources are freed by a post routine inside Qt's application destructor:
// an error raised there is reported, never ends the program.

#include "lib/dbgrid/DBGridEhRes.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

TEST(ResPostRoutine, ErrorWhileFreedWithTheApplicationIsReported) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=ResPostRoutineChild.DISABLED_RaisingOnDestroy")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string err = child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(child.exitCode(), 0) << err;
    EXPECT_NE(err.find("reported: resources failed"), std::string::npos) << err;
}

// Run by the test above in a process of its own: the resources go when its main ends.
TEST(ResPostRoutineChild, DISABLED_RaisingOnDestroy) {
    InitForms();
    Application->OnException = TExceptionEvent::Callable(
        [](TObject*, Exception* E) { std::fprintf(stderr, "reported: %s\n", qUtf8Printable(E->Message())); });
    DBGridEhRes()->OnDestroy =
        TNotifyEvent::Callable([](TObject*) { throw Exception(QStringLiteral("resources failed")); });
}
