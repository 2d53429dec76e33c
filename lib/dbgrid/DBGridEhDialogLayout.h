// Laying out the grid's own dialogs (find, simple filter) in code: each control named, put on
// its parent and given its bounds in one call. Private to those dialogs' files.

#pragma once

#include "platform/ui/StdCtrls.h"

namespace DialogLayoutEh {

template <class T> T* Place(T* Control, TWinControl* Parent, const char* Name, int L, int T_, int W, int H) {
    Control->SetName(QString::fromLatin1(Name));
    Control->SetParent(Parent);
    Control->SetBounds(L, T_, W, H);
    return Control;
}

// A label sized to its caption at (L, T_).
inline TLabel* MakeLabel(TWinControl* Parent, const char* Name, const char* Caption, int L, int T_) {
    auto* label = Place(new TLabel(Parent), Parent, Name, L, T_, 0, 0);
    label->SetAutoSize(true);
    label->SetCaption(QString::fromUtf8(Caption));
    return label;
}

} // namespace DialogLayoutEh
