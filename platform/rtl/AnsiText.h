#pragma once
// Text files the tool itself reads and writes (settings files, the language file).

#include "platform/rtl/SysUtils.h"

// Why DecodeTextStrict refused a file.
enum class TTextFault {
    BadBytes,      // bytes that UTF-8 after its byte-order mark does not allow
    NotText,       // NUL bytes that do not read as UTF-16 text: no text file at all
    OddLength,     // UTF-16 cut to an odd number of bytes: its last character is half there
    LoneSurrogate, // UTF-16: one half of a surrogate pair without the other
    NulCharacter,  // a NUL character inside the text
};

// A UTF-8 or UTF-16 byte-order mark decides (a second mark after it is text); without one
// DecodeText's rule holds (NUL bytes mean UTF-16 in the byte order whose reading holds up, else
// valid UTF-8 is UTF-8, a sequence cut at the very end left out, else Windows-1251). Unlike
// DecodeText, nothing is replaced or guessed: bytes not valid in the mark's encoding, UTF-16 cut
// to an odd length or holding a lone surrogate, NUL bytes that are no UTF-16 and NUL characters
// answer false, with BadLine the line (from 1, lines ending at CR, LF or CR LF) that holds the
// first of them (for a cut file, the line cut) and Fault why.
bool DecodeTextStrict(const QByteArray& Bytes, String& Text, int& BadLine, TTextFault* Fault = nullptr);
// Text as Windows-1251 bytes when DecodeText reads those back as exactly Text; otherwise
// (a character outside the code page, or code-page bytes that happen to be valid UTF-8) as UTF-8
// after its byte-order mark.
QByteArray EncodeAnsiOrUtf8(const String& Text);
