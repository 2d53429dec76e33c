#pragma once
// Text files the tool itself reads and writes (settings files, the language file).

#include "platform/rtl/SysUtils.h"

// Why DecodeTextStrict refused a file.
enum class TTextFault {
    BadBytes, // bytes that the encoding its byte-order mark names does not allow
    NotText,  // NUL bytes: without a mark no UTF-16 text, after one a NUL character
};

// A UTF-8 or UTF-16 byte-order mark decides; without one DecodeText's rule holds (NUL bytes mean
// UTF-16, else valid UTF-8 is UTF-8, a sequence cut at the very end left out, else
// Windows-1251). Unlike DecodeText, nothing is replaced or guessed: bytes not valid in the mark's
// encoding, NUL bytes that are no UTF-16 and NUL characters answer false, with BadLine the line
// (from 1, lines ending at CR, LF or CR LF) that holds the first of them and Fault why.
bool DecodeTextStrict(const QByteArray& Bytes, String& Text, int& BadLine, TTextFault* Fault = nullptr);
// Text as Windows-1251 bytes when DecodeText reads those back as exactly Text; otherwise
// (a character outside the code page, or code-page bytes that happen to be valid UTF-8) as UTF-8
// after its byte-order mark.
QByteArray EncodeAnsiOrUtf8(const String& Text);
