// For tests: FormatDateTime's text made without the parsed forms it keeps.
#pragma once

#include "platform/rtl/SysUtils.h"

// The same text, with the format read letter by letter on this call instead of from the parsed
// form FormatDateTime keeps per format (to check one against the other).
String FormatDateTimeReadingEveryLetter(const String& format, TDateTime d, const TFormatSettings& fs);
