// What reaches an edit's text besides typing: a mask that grows on a shown edit, and the X11
// middle-button paste and dropped text, which go through each control's own paste.

#include "X11EditorFixture.h"

#include "lib/tools/DBCtrlsEh.h"
#include "platform/rtl/SysUtils.h"

using namespace xinput;

namespace {

class X11EditInput : public X11EditorTest {};

} // namespace

// A date edit already shown, switched to date and time, shows the whole of its value.
TEST_F(X11EditInput, ShownDateEditSwitchedToDateAndTimeShowsItsWholeText) {
    auto* e = Editor<TDBDateTimeEditEh>();
    const TDateTime date = EncodeDate(2001, 1, 31), moment = date + EncodeTime(10, 0, 0, 0);
    e->SetValue(VarFromDateTime(date));
    Settle();
    const String dateText = e->Text();
    e->SetKind(dtkDateTimeEh);
    e->SetValue(VarFromDateTime(moment));
    Settle();
    EXPECT_EQ(e->Text().toStdString(),
              (dateText + QStringLiteral(" ") + FormatDateTime(QStringLiteral("hh:nn:ss"), moment)).toStdString());
    EXPECT_EQ(e->Value().AsDateTime(), moment);
}
