// List view columns added while the list view's window exists.

#include "UiTestUtil.h"

#include "platform/ui/ComCtrls.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The header is rebuilt from every column as soon as one is added: the new column must be
// whole by then (its caption and width were read before its constructor had run).
TEST(ListViewColumns, ColumnAddedToAShownListViewIsReadWhole) {
    auto* form = new TForm(nullptr);
    form->SetBounds(60, 60, 400, 300);
    auto* lv = new TListView(form);
    lv->SetParent(form);
    lv->SetViewStyle(vsReport);
    lv->Columns()->Add()->SetCaption(QStringLiteral("Name"));
    ShowAndActivate(form);
    auto* tree = qobject_cast<QTreeWidget*>(lv->Widget());
    ASSERT_TRUE(tree);
    TListColumn* size = lv->Columns()->Add();
    EXPECT_EQ(tree->columnCount(), 2);
    EXPECT_EQ(tree->headerItem()->text(1), QString());
    size->SetCaption(QStringLiteral("Size"));
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("Size"));
    form->Free();
    PumpEvents();
}

} // namespace
