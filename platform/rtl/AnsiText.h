#pragma once
// Reading back text files the program writes in the ANSI code page.

#include "platform/rtl/SysUtils.h"

// A UTF-8 or UTF-16 BOM decides; without one every byte is Windows-1251, also when the bytes
// happen to be valid UTF-8 (DecodeText would take "В°", C2 B0, for "°").
String DecodeAnsiText(const QByteArray& bytes);
