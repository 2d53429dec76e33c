#pragma once
// Integers typed by the user or read from a settings file: an optional sign and the digits 0 to 9,
// nothing else. The platform's own conversion also takes "$1F", "0x10" and "x700" as hexadecimal,
// which would send a typo to the device as a different number.

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <limits>

// An optional sign and at least one digit 0 to 9, whatever the number's size.
inline bool IsDecimalForm(const String& Text) {
    const qsizetype start = !Text.isEmpty() && (Text[0] == u'-' || Text[0] == u'+') ? 1 : 0;
    if (start >= Text.size()) return false;
    for (qsizetype i = start; i < Text.size(); ++i)
        if (Text[i] < u'0' || Text[i] > u'9') return false;
    return true;
}

inline bool ReadDecimal(const String& Text, int32_t& Value) {
    qsizetype i = 0;
    const bool negative = !Text.isEmpty() && Text[0] == u'-';
    if (!Text.isEmpty() && (Text[0] == u'-' || Text[0] == u'+')) i = 1;
    if (i >= Text.size()) return false;
    int64_t v = 0;
    for (; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return false;
    Value = int32_t(v);
    return true;
}

// The value of a decimal text, or Default when the text is not one.
inline int32_t DecimalOr(const String& Text, int32_t Default) {
    int32_t v = 0;
    return ReadDecimal(Text, v) ? v : Default;
}
