#pragma once
// The text form of a component's stream, as a form file shows it: tests look for the lines a
// property writes.

#include "platform/classes/Classes.h"
#include "platform/classes/ComponentStreams.h"

inline String StreamText(TComponent* C) {
    TMemoryStream bin;
    WriteComponent(&bin, C);
    bin.SetPosition(0);
    TStringStream text;
    ObjectBinaryToText(&bin, &text);
    return text.DataString();
}
