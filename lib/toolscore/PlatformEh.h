#pragma once
// The library's thin layer over the platform: the format-settings proxy, a memory stream with a
// configurable growth step, locale-aware text comparison, and small data-set, variant, rectangle
// and message helpers. Everything in this library reaches those platform services through here.
//
// The window-system wrappers (Sys*, cursor position, bitmap resources) draw on the window layer
// and so live one library up, in lib/tools/PlatformEhSys.h.

#include "platform/classes/Classes.h"
#include "platform/db/DBTypes.h"
#include "platform/rtl/System.h"
#include "platform/rtl/Variant.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

#include <bitset>
#include <vector>

struct TFormatSettings;
class TDataSet;
struct TPropInfo;

// ---------------------------------------------------------------------------------------------
// Format settings

// Reads and writes the process-wide format settings: a write changes how the whole process
// formats numbers and dates.
class TFormatSettingsProxyEh : public TObject {
    KVT_CLASS(TFormatSettingsProxyEh, TObject)
public:
    const TFormatSettings& Settings() const;

    QChar DecimalSeparator() const;
    void SetDecimalSeparator(QChar Value);
    QChar DateSeparator() const;
    void SetDateSeparator(QChar Value);
    QChar TimeSeparator() const;
    void SetTimeSeparator(QChar Value);
    Byte CurrencyDecimals() const;
    void SetCurrencyDecimals(Byte Value);
    QChar ThousandSeparator() const;
    void SetThousandSeparator(QChar Value);
    String ShortDateFormat() const;
    void SetShortDateFormat(const String& Value);
    String LongDateFormat() const;
    void SetLongDateFormat(const String& Value);
    String LongTimeFormat() const;
    void SetLongTimeFormat(const String& Value);
};
TFormatSettingsProxyEh& FormatSettingsProxy();

// ---------------------------------------------------------------------------------------------
// A memory stream whose capacity grows in steps of 2 × HalfMemoryDelta (8 KiB by default), so that
// repeated small writes do not reallocate each time. A request equal to the data size is taken
// exactly, so trimming a stream to its own size leaves no slack.
class TMemoryStreamEh : public TMemoryStream {
    KVT_CLASS(TMemoryStreamEh, TMemoryStream)
public:
    TMemoryStreamEh() = default;
    ~TMemoryStreamEh() override;

    Integer HalfMemoryDelta() const { return FHalfMemoryDelta; }
    // A value below 1 leaves capacities unrounded.
    void SetHalfMemoryDelta(Integer Value) { FHalfMemoryDelta = Value; }

    void* Realloc(Int64& NewCapacity) override;

private:
    Integer FHalfMemoryDelta = 4096;
};

// ---------------------------------------------------------------------------------------------
// Data sets

// The data set's own comparison of two bookmarks: negative, zero or positive in record order.
int CompareRecordBookmarks(TDataSet* DataSet, const TBookmark& Bookmark1, const TBookmark& Bookmark2);
// The data set of a data source held in a published object property of Component; nullptr when
// the property is missing, not an object, empty, not a data source, or cannot be read.
TDataSet* DataSetFromSourceProperty(TObject* Component, const TPropInfo* PropInfo);

// ---------------------------------------------------------------------------------------------
// Variants

// Null gives the empty text; anything else its text in the ANSI code page.
AnsiString VariantToAnsiText(const Variant& Value);
// Object references travel in variants at full pointer width.
void ObjectToVariant(TObject* Obj, Variant& Value);
TObject* VariantToObject(const Variant& Value);
// Changes the upper bound of a one-dimensional variant array, keeping its elements.
void RedimVariantArray(Variant& Value, int HighBound);

// ---------------------------------------------------------------------------------------------
// Text
using TSysCharSet = std::bitset<256>;
// True when Ch is below 256 and its 8-bit value is in CharSet.
bool IsCharInSet(QChar Ch, const TSysCharSet& CharSet);
String LocaleUpperCase(const String& S);
String LocaleLowerCase(const String& S);
int LocaleCompareStr(const String& S1, const String& S2);
int LocaleCompareText(const String& S1, const String& S2);
// Compares at most Count characters of each text (0: the whole texts) in the user's locale,
// optionally ignoring case. Answers -1, 0 or 1; -2 would mean the comparison failed, which
// Qt's collation never does. A Count beyond a text's length stops at its end.
int LocaleCompareStrN(const AnsiString& S1, const AnsiString& S2, int Count, bool IgnoreCase);
int LocaleCompareWideStrN(const String& S1, const String& S2, int Count, bool IgnoreCase);
// Copies the zero-terminated Source into Dest, which holds DestSize characters; the copy is cut
// to fit and always terminated. Answers Dest.
QChar* CopyWideChars(QChar* Dest, int DestSize, const QChar* Source);

// ---------------------------------------------------------------------------------------------
// Rectangles, points and messages
inline void MakeEmptyRect(TRect& R) {
    R = TRect(0, 0, 0, 0);
}
inline bool RectIsEmpty(const TRect& R) {
    return !(R.Left < R.Right && R.Top < R.Bottom);
}
inline void CopyMessageRecord(const TMessage& Source, TMessage& Dest) {
    Dest.Msg = Source.Msg;
    Dest.WParam = Source.WParam;
    Dest.LParam = Source.LParam;
    Dest.Result = Source.Result;
}
// A key message is a message read through the key view (TWMKey): the copy is the same record.
inline void CopyMessageToKeyRecord(const TMessage& Source, TMessage& Dest) {
    CopyMessageRecord(Source, Dest);
}
// Pointer-sized pass-throughs: a packed point, a message LPARAM and a pointer keep every bit.
inline LPARAM SmallPointAsLParam(const TSmallPoint& P) {
    return LPARAM(MAKELPARAM(Word(P.x), Word(P.y)));
}
inline TSmallPoint LParamAsSmallPoint(LPARAM LParam) {
    return TSmallPoint{SmallInt(LoWord(uintptr_t(LParam))), SmallInt(HiWord(uintptr_t(LParam)))};
}
inline WPARAM PointerAsWParam(const void* P) {
    return WPARAM(reinterpret_cast<uintptr_t>(P));
}
