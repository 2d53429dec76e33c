#pragma once
// Text files the tool itself reads and writes (settings files, the language file).

#include "platform/rtl/SysUtils.h"

// A UTF-8 or UTF-16 byte-order mark decides; without one, text that is valid UTF-8 is UTF-8 and
// anything else Windows-1251 (DecodeText's rule). Unlike DecodeText, bytes after a mark that are
// not valid in its encoding are not replaced: the answer is false, with BadLine the line (from 1,
// lines ending at CR, LF or CR LF) that holds the first of them.
bool DecodeTextStrict(const QByteArray& Bytes, String& Text, int& BadLine);
// Text as Windows-1251 bytes when DecodeTextStrict reads those back as exactly Text; otherwise
// (a character outside the code page, or code-page bytes that happen to be valid UTF-8) as UTF-8
// after its byte-order mark.
QByteArray EncodeAnsiOrUtf8(const String& Text);
