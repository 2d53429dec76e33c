/*
 * Reads and writes components as a binary stream: a "TPF0" signature, then for each component an
 * optional flag prefix, its class name and name, a null-ended list of named property values and a
 * null-ended list of child components. Each value starts with a one-byte TValueType tag followed
 * by a little-endian payload of fixed size or by a length and bytes. TReader buffers input,
 * creates or finds components, sets published properties through type info, and queues component
 * references as fixups that are resolved, followed by Loaded calls, once the outermost component
 * is read. References to roots that do not exist yet wait in a global list. TWriter mirrors this
 * and leaves out values equal to a default or to an ancestor's.
 */
#include "platform/classes/ComponentStreams.h"

#include "platform/classes/ComponentStreamsValues.h"
#include "platform/rtl/Variant.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Bounds how deeply lists, collections and components may nest, so input nested past it raises
// EReadError instead of running the recursion out of stack.
constexpr int MaxNesting = 256; // lists, collections and components inside each other

// Converters between identifiers and integers for one integer type, registered by
// RegisterIntegerConsts and consulted when an integer property is read or written.
struct IntConsts {
    TIdentToInt IdentToInt;
    TIntToIdent IntToIdent;
};
std::map<PTypeInfo, IntConsts>& IntConstMap() {
    static std::map<PTypeInfo, IntConsts> m;
    return m;
}

// Names, identifiers and paths are compared without case throughout the reader and writer.
bool Same(const String& a, const String& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Counts nesting for the enclosing scope; on overflow the constructor undoes its own increment,
// because a destructor never runs for an object whose constructor threw.
struct DepthGuard {
    int& D;
    explicit DepthGuard(int& d, TReader* r) : D(d) {
        if (++D > MaxNesting) {
            --D;
            (void)r;
            throw EReadError(QStringLiteral("Invalid stream format"));
        }
    }
    ~DepthGuard() { --D; }
};

// Installed as the global component hooks by the TReader and TWriter constructors, so
// TComponent::ReadState and WriteState reach ReadData and WriteData.
void ReadDataProc(TReader* Reader, TComponent* Instance) {
    Reader->ReadData(Instance);
}
void WriteDataProc(TWriter* Writer, TComponent* Instance) {
    Writer->WriteData(Instance);
}

} // namespace

// A second registration for the same type replaces the first.
void RegisterIntegerConsts(PTypeInfo IntegerType, TIdentToInt IdentToInt, TIntToIdent IntToIdent) {
    IntConstMap()[IntegerType] = IntConsts{IdentToInt, IntToIdent};
}

// ---------------------------------------------------------------------------------------------
// Fixed-size values in the stream's byte order, and the 80-bit extended format.
void kvt_streams::EncodeExtended(long double v, uint8_t* out) {
    // Ten bytes: a 64-bit mantissa with its integer bit explicit, then a 16-bit word holding the
    // sign in its top bit and a 15-bit exponent, both little-endian. Zero leaves both fields 0
    // apart from the sign. E.g. 1.0: frexp gives 0.5 and e = 1, biased = 16383, mant = 0.5 * 2^64
    // = 2^63.
    uint16_t se = 0;
    uint64_t mant = 0;
    if (std::isnan(v)) {
        se = 0x7FFF;
        mant = 0xC000000000000000ull;
    } else if (std::isinf(v)) {
        se = 0x7FFF;
        mant = 0x8000000000000000ull;
    } else if (v != 0) {
        int e = 0;
        long double m = std::frexp(std::fabs(v), &e); // [0.5, 1)
        int biased = e - 1 + 16383;
        // Exponents too large for 15 bits are written as infinity.
        if (biased >= 0x7FFF) {
            se = 0x7FFF;
            mant = 0x8000000000000000ull;
        } else if (biased <= 0) {
            // Scaled so that DecodeExtended's zero-exponent branch, mant * 2^(1-16383-63), gives v
            // back.
            mant = uint64_t(std::ldexp(m, e + 16445)); // denormal
        } else {
            se = uint16_t(biased);
            // m lies in [0.5, 1), so the result lies in [2^63, 2^64) and has its top bit set.
            mant = uint64_t(std::ldexp(m, 64));
        }
    }
    // Taken from signbit, so -0.0 and negative infinity keep their sign.
    if (std::signbit(v)) se |= 0x8000;
    qToLittleEndian<quint64>(mant, out);
    qToLittleEndian<quint16>(se, out + 8);
}

// Reverses EncodeExtended: the maximum exponent gives infinity when the mantissa below the integer
// bit is zero and NaN otherwise, and other values are mant * 2^(exp-16383-63), e.g. exp 16383 with
// mant 2^63 gives 1.0.
long double kvt_streams::DecodeExtended(const uint8_t* in) {
    uint64_t mant = qFromLittleEndian<quint64>(in);
    uint16_t se = qFromLittleEndian<quint16>(in + 8);
    int exp = se & 0x7FFF;
    long double v;
    if (exp == 0x7FFF)
        v = (mant << 1) == 0 ? HUGE_VALL : std::numeric_limits<long double>::quiet_NaN();
    else if (exp == 0)
        v = std::ldexp((long double)mant, 1 - 16383 - 63);
    else
        v = std::ldexp((long double)mant, exp - 16383 - 63);
    return (se & 0x8000) ? -v : v;
}

// ---------------------------------------------------------------------------------------------
TFiler::TFiler(TStream* Stream, Integer BufSize) : FStream(Stream), FBuffer(size_t(std::max(BufSize, 16))) {}
TFiler::~TFiler() = default;

// ---------------------------------------------------------------------------------------------
// TReader
TReader::TReader(TStream* Stream, Integer BufSize) : TFiler(Stream, BufSize) {
    // Constructing a reader points the global read hook at ReadDataProc.
    ReadComponentDataProc = &ReadDataProc;
}

TReader::~TReader() {
    // Hands unread buffered bytes back to the stream; errors are kept inside the destructor.
    DestructorCleanup(nullptr, [this] { FlushBuffer(); });
}

// Seeks back over bytes buffered but not consumed, so the stream sits right after what was parsed;
// e.g. 4096 read and 100 used seeks back 3996.
void TReader::FlushBuffer() {
    if (FBufEnd > FBufPos) FStream->Seek(-Int64(FBufEnd - FBufPos), soCurrent);
    FBufPos = FBufEnd = 0;
}

// A read of zero or fewer bytes means the stream ran out, raised as EReadError, so every read past
// the end fails the same way.
void TReader::ReadBuffer() {
    FBufEnd = FStream->Read(FBuffer.data(), Integer(FBuffer.size()));
    FBufPos = 0;
    if (FBufEnd <= 0) {
        FBufEnd = 0;
        ReadError(QStringLiteral("Stream read error"));
    }
}

// Copies across as many refills as Count needs and raises if the stream ends first.
void TReader::Read(void* Buf, Integer Count) {
    auto* p = static_cast<uint8_t*>(Buf);
    while (Count > 0) {
        if (FBufPos == FBufEnd) ReadBuffer();
        Integer n = std::min(Count, FBufEnd - FBufPos);
        std::memcpy(p, FBuffer.data() + FBufPos, size_t(n));
        FBufPos += n;
        p += n;
        Count -= n;
    }
}

uint8_t TReader::ReadByte() {
    if (FBufPos == FBufEnd) ReadBuffer();
    return FBuffer[size_t(FBufPos++)];
}

// Leaves the byte in the buffer, so a following ReadValue can step past it with ++FBufPos.
uint8_t TReader::PeekByte() {
    if (FBufPos == FBufEnd) ReadBuffer();
    return FBuffer[size_t(FBufPos)];
}

// The logical position: the stream is ahead by the bytes still buffered.
Int64 TReader::Position() const {
    return FStream->Position() - (FBufEnd - FBufPos);
}

// Drops the buffer, whose contents no longer follow the new position.
void TReader::SetPosition(Int64 Value) {
    FStream->SetPosition(Value);
    FBufPos = FBufEnd = 0;
}

Int64 TReader::Remaining() {
    return FStream->Size() - Position();
}

void TReader::Skip(Int64 Count) {
    // A negative count or one past the end raises before anything moves; a skip inside the buffer
    // only advances the index.
    if (Count < 0 || Count > Remaining()) ReadError(QStringLiteral("Stream read error"));
    if (Count <= FBufEnd - FBufPos)
        FBufPos += Integer(Count);
    else
        SetPosition(Position() + Count);
}

// Four-byte little-endian length; a negative one is an invalid value, and one longer than what is
// left raises before any buffer is allocated for it.
Integer TReader::ReadLength() {
    uint8_t b[4];
    Read(b, 4);
    Integer n = qFromLittleEndian<qint32>(b);
    if (n < 0) PropValueError();
    if (n > Remaining()) ReadError(QStringLiteral("Stream read error"));
    return n;
}

void TReader::ReadError(const String& Message) {
    throw EReadError(Message);
}
void TReader::PropValueError() {
    ReadError(QStringLiteral("Invalid property value"));
}

// OnError may set handled, which lets ReadProperty skip the offending value and go on.
bool TReader::Error(const String& Message) {
    bool handled = false;
    if (OnError) OnError(this, Message, handled);
    return handled;
}

TValueType TReader::NextValue() {
    uint8_t b = PeekByte();
    // Tags above vaFMTBcd are no value type and raise without the byte being consumed.
    if (b > vaFMTBcd) PropValueError();
    return TValueType(b);
}

TValueType TReader::ReadValue() {
    TValueType v = NextValue();
    // NextValue's peek left the tag in the buffer, so stepping the index consumes it.
    ++FBufPos;
    return v;
}

void TReader::CheckValue(TValueType Value) {
    if (ReadValue() != Value) {
        // Steps back onto the tag so that SkipValue passes over the whole value, leaving the
        // stream after it, before raising.
        --FBufPos;
        SkipValue();
        PropValueError();
    }
}

// A raw look: a component header's prefix byte (0xF0 | flags) is not a value type.
bool TReader::EndOfList() {
    return PeekByte() == vaNull;
}
void TReader::ReadListBegin() {
    CheckValue(vaList);
}
void TReader::ReadListEnd() {
    CheckValue(vaNull);
}

// Accepts any signed integer tag and sign-extends it, e.g. vaInt8 with byte 0xFF gives -1; other
// tags step back and raise.
Int64 TReader::ReadInt64() {
    uint8_t b[8];
    switch (ReadValue()) {
    case vaInt8:
        Read(b, 1);
        return int8_t(b[0]);
    case vaInt16:
        Read(b, 2);
        return qFromLittleEndian<qint16>(b);
    case vaInt32:
        Read(b, 4);
        return qFromLittleEndian<qint32>(b);
    case vaInt64:
        Read(b, 8);
        return qFromLittleEndian<qint64>(b);
    default:
        --FBufPos;
        PropValueError();
    }
}

Integer TReader::ReadInteger() {
    TValueType t = NextValue();
    // Checks the tag before consuming it, so a vaInt64 is refused even when its value would fit.
    if (t != vaInt8 && t != vaInt16 && t != vaInt32) PropValueError();
    return Integer(ReadInt64());
}

bool TReader::ReadBoolean() {
    switch (ReadValue()) {
    case vaTrue:
        return true;
    case vaFalse:
        return false;
    default:
        --FBufPos;
        PropValueError();
    }
}

QChar TReader::ReadChar() {
    String s = ReadString();
    // A character is stored as a one-character string.
    if (s.size() != 1) PropValueError();
    return s[0];
}

// Float tags are decoded at their stored width, vaDate as a double, and integer tags are accepted
// and converted; vaCurrency holds an integer scaled by 10000, so 12345 reads as 1.2345.
Extended TReader::ReadFloat() {
    uint8_t b[10];
    switch (NextValue()) {
    case vaExtended:
        ReadValue();
        Read(b, 10);
        return kvt_streams::DecodeExtended(b);
    case vaDouble:
    case vaDate:
        ReadValue();
        Read(b, 8);
        return qFromLittleEndian<double>(b);
    case vaSingle:
        ReadValue();
        Read(b, 4);
        return qFromLittleEndian<float>(b);
    case vaCurrency:
        ReadValue();
        Read(b, 8);
        return (long double)qFromLittleEndian<qint64>(b) / 10000.0L;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
        return Extended(ReadInt64());
    default:
        PropValueError();
    }
}

Single TReader::ReadSingle() {
    // The exact tag is read at its own width; any other goes through ReadFloat and is converted.
    if (NextValue() == vaSingle) {
        uint8_t b[4];
        ReadValue();
        Read(b, 4);
        return qFromLittleEndian<float>(b);
    }
    return Single(ReadFloat());
}

Currency TReader::ReadCurrency() {
    if (NextValue() == vaCurrency) {
        uint8_t b[8];
        ReadValue();
        Read(b, 8);
        // Kept as the scaled integer, so the value is not rounded through a float.
        return Currency::FromScaled(qFromLittleEndian<qint64>(b));
    }
    return Currency(ReadFloat());
}

UInt64 TReader::ReadUInt64() {
    CheckValue(vaUInt64);
    uint8_t b[8];
    Read(b, 8);
    return qFromLittleEndian<quint64>(b);
}

// Tag, a one-byte length, then the number as Latin-1 text; text Decimal cannot parse, including a
// math error while parsing, is an invalid value.
Decimal TReader::ReadDecimal() {
    CheckValue(vaFMTBcd);
    const uint8_t n = ReadByte();
    QByteArray a(n, Qt::Uninitialized);
    Read(a.data(), n);
    Decimal d;
    bool ok = false;
    try {
        ok = Decimal::TryParse(QString::fromLatin1(a), d);
    } catch (const EMathError&) {
    }
    if (!ok) PropValueError();
    return d;
}

TDateTime TReader::ReadDate() {
    if (NextValue() == vaDate) {
        uint8_t b[8];
        ReadValue();
        Read(b, 8);
        return qFromLittleEndian<double>(b);
    }
    return TDateTime(ReadFloat());
}

// No tag: one length byte, then up to 255 bytes of UTF-8; names, identifiers and set members use
// this form.
String TReader::ReadStr() {
    uint8_t n = ReadByte();
    QByteArray a(n, Qt::Uninitialized);
    Read(a.data(), n);
    return QString::fromUtf8(a);
}

// The four words that WriteIdent stores as their own tags come back in this spelling.
String TReader::ReadIdent() {
    switch (ReadValue()) {
    case vaIdent:
        return ReadStr();
    case vaFalse:
        return QStringLiteral("False");
    case vaTrue:
        return QStringLiteral("True");
    case vaNil:
        return QStringLiteral("nil");
    case vaNull:
        return QStringLiteral("Null");
    default:
        --FBufPos;
        PropValueError();
    }
}

// vaString has a one-byte length and vaLString a four-byte one, both decoded as ANSI text;
// vaUTF8String is UTF-8; vaWString counts UTF-16 units, so its length is doubled before it is
// checked against what is left.
String TReader::ReadString() {
    switch (ReadValue()) {
    case vaString: {
        uint8_t n = ReadByte();
        QByteArray a(n, Qt::Uninitialized);
        Read(a.data(), n);
        return kvt_typinfo::AnsiToString(a);
    }
    case vaLString: {
        Integer n = ReadLength();
        QByteArray a(n, Qt::Uninitialized);
        Read(a.data(), n);
        return kvt_typinfo::AnsiToString(a);
    }
    case vaUTF8String: {
        Integer n = ReadLength();
        QByteArray a(n, Qt::Uninitialized);
        Read(a.data(), n);
        return QString::fromUtf8(a);
    }
    case vaWString: {
        uint8_t b[4];
        Read(b, 4);
        Integer n = qFromLittleEndian<qint32>(b);
        if (n < 0) PropValueError();
        if (Int64(n) * 2 > Remaining()) ReadError(QStringLiteral("Stream read error"));
        QByteArray a(n * 2, Qt::Uninitialized);
        Read(a.data(), n * 2);
        String s(n, Qt::Uninitialized);
        for (Integer i = 0; i < n; ++i)
            s[i] = QChar(qFromLittleEndian<quint16>(a.constData() + 2 * i));
        return s;
    }
    default:
        --FBufPos;
        PropValueError();
    }
}

// Branches on the peeked tag and leaves the consuming to the typed readers, so each value keeps
// its stored type: vaWString becomes an OLE string, and integers keep their width.
Variant TReader::ReadVariant() {
    uint8_t b[8];
    switch (NextValue()) {
    case vaNil:
        ReadValue();
        return Variant();
    case vaNull:
        ReadValue();
        return Null();
    case vaInt8:
        return Variant((signed char)ReadInt64());
    case vaInt16:
        return Variant(short(ReadInt64()));
    case vaInt32:
        return Variant(int(ReadInt64()));
    case vaInt64:
        return Variant((long long)ReadInt64());
    case vaExtended:
    case vaDouble:
        return Variant(double(ReadFloat()));
    case vaSingle:
        return Variant(ReadSingle());
    case vaCurrency:
        return Variant(ReadCurrency());
    case vaUInt64:
        return Variant(ReadUInt64());
    case vaFMTBcd:
        return Variant(ReadDecimal());
    case vaDate:
        return Variant::FromDate(ReadDate());
    case vaFalse:
    case vaTrue:
        return Variant(ReadBoolean());
    case vaWString:
        return Variant::FromOleStr(ReadString());
    case vaString:
    case vaLString:
    case vaUTF8String:
        return Variant(ReadString());
    case vaList: {
        DepthGuard g(FDepth, this);
        ReadValue();
        std::vector<Variant> items;
        while (!EndOfList())
            items.push_back(ReadVariant());
        ReadListEnd();
        // A zero-based array of variants; an empty list gives bounds 0 to -1.
        Variant a = Variant::ArrayCreate({0, Integer(items.size()) - 1}, varVariant);
        for (size_t i = 0; i < items.size(); ++i)
            a.ArrayPut({Integer(i)}, items[i]);
        return a;
    }
    default:
        (void)b;
        PropValueError();
    }
}

// A set is a run of member names ended by an empty name, each mapped to its ordinal in the
// component type, so names with ordinals 0 and 2 give Bits 5. An unknown name or an ordinal above
// 31 skips the rest of the set before raising.
void TReader::ReadSet(PTypeInfo SetType, uint32_t& Bits) {
    // A set type is read through its component enumeration; any other type is taken as that
    // enumeration itself.
    PTypeInfo comp = SetType->Kind == tkSet ? SetType->CompType : SetType;
    if (ReadValue() != vaSet) {
        --FBufPos;
        SkipValue();
        PropValueError();
    }
    Bits = 0;
    for (;;) {
        String n = ReadStr();
        if (n.isEmpty()) break;
        Integer v = GetEnumValue(comp, n);
        if (v < 0 || v > 31) {
            SkipSetBody();
            PropValueError();
        }
        Bits |= uint32_t(1) << v;
    }
}

// Consumes names up to the empty one that ends the set.
void TReader::SkipSetBody() {
    while (!ReadStr().isEmpty()) {
    }
}

void TReader::SkipList() {
    DepthGuard g(FDepth, this);
    while (!EndOfList())
        SkipValue();
    ReadListEnd();
}

// Consumes one whole value of any tag, recursing into lists and collections, so an unusable value
// can be passed over; vaFMTBcd is skipped like a short string because it is stored as one.
void TReader::SkipValue() {
    switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        break;
    case vaList:
        SkipList();
        break;
    case vaInt8:
        Skip(1);
        break;
    case vaInt16:
        Skip(2);
        break;
    case vaInt32:
    case vaSingle:
        Skip(4);
        break;
    case vaExtended:
        Skip(10);
        break;
    case vaString:
    case vaIdent:
    case vaFMTBcd:
        Skip(ReadByte());
        break;
    case vaBinary:
    case vaLString:
    case vaUTF8String:
        Skip(ReadLength());
        break;
    case vaWString: {
        uint8_t b[4];
        Read(b, 4);
        Integer n = qFromLittleEndian<qint32>(b);
        if (n < 0) PropValueError();
        Skip(Int64(n) * 2);
        break;
    }
    case vaSet:
        SkipSetBody();
        break;
    // Each item may begin with an integer order value and then holds a property list; the
    // collection itself ends with a null.
    case vaCollection: {
        DepthGuard g(FDepth, this);
        while (!EndOfList()) {
            TValueType t = NextValue();
            if (t == vaInt8 || t == vaInt16 || t == vaInt32) SkipValue();
            CheckValue(vaList);
            while (!EndOfList())
                SkipProperty();
            ReadListEnd();
        }
        ReadListEnd();
        break;
    }
    case vaCurrency:
    case vaDate:
    case vaInt64:
    case vaUInt64:
    case vaDouble:
        Skip(8);
        break;
    }
}

// Name, then value.
void TReader::SkipProperty() {
    ReadStr();
    SkipValue();
}

// SkipHeader is false when the caller has already read the prefix, class name and name; properties
// and children follow, each list ended by a null.
void TReader::SkipComponent(bool SkipHeader) {
    DepthGuard g(FDepth, this);
    if (SkipHeader) {
        TFilerFlags f;
        Integer pos;
        ReadPrefix(f, pos);
        ReadStr();
        ReadStr();
    }
    while (!EndOfList())
        SkipProperty();
    ReadListEnd();
    while (!EndOfList())
        SkipComponent(true);
    ReadListEnd();
}

void TReader::ReadSignature() {
    char sig[4];
    Read(sig, 4);
    if (std::memcmp(sig, "TPF0", 4) != 0) ReadError(QStringLiteral("Invalid stream format"));
}

// A byte with its top four bits set is a prefix whose low bits are the flags; a child-position
// integer follows only with ffChildPos. Without a prefix the flags stay empty and the position 0.
void TReader::ReadPrefix(TFilerFlags& Flags, Integer& AChildPos) {
    Flags = TFilerFlags();
    AChildPos = 0;
    uint8_t b = PeekByte();
    if ((b & 0xF0) == 0xF0) {
        ++FBufPos;
        if (b & 1) Flags.Include(ffInherited);
        if (b & 2) Flags.Include(ffChildPos);
        if (b & 4) Flags.Include(ffInline);
        if (Flags.Contains(ffChildPos)) AChildPos = ReadInteger();
    }
}

// ---------------------------------------------------------------------------------------------
void TReader::DefineProperty(const String& Name, TReaderProc ReadData, TWriterProc, bool) {
    // Acts only for the property being read; clearing FPropName tells ReadProperty that the value
    // was consumed.
    if (ReadData && !FPropName.isEmpty() && Same(Name, FPropName)) {
        ReadData(this);
        FPropName.clear();
    }
}

void TReader::DefineBinaryProperty(const String& Name, TStreamProc ReadData, TStreamProc, bool) {
    if (!ReadData || FPropName.isEmpty() || !Same(Name, FPropName)) return;
    // Only a vaBinary value fits; any other is skipped, and handleable errors are allowed again
    // because the stream now sits after the value.
    if (NextValue() != vaBinary) {
        SkipValue();
        FCanHandleExcepts = true;
        PropValueError();
    }
    ReadValue();
    Integer n = ReadLength();
    // The bytes are copied into a memory stream at position 0, so the callback cannot read past
    // the value.
    TMemoryStream ms;
    ms.SetSize(n);
    Read(ms.Memory(), n);
    ms.SetPosition(0);
    // With the value fully consumed, an error from the callback can be handled by skipping.
    FCanHandleExcepts = true;
    ReadData(&ms);
    FPropName.clear();
}

// BeginUpdate and EndUpdate are paired on both paths; existing items are cleared only when the
// stream holds at least one item, so an empty list keeps them.
void TReader::ReadCollection(TCollection* Collection) {
    DepthGuard g(FDepth, this);
    Collection->BeginUpdate();
    try {
        if (!EndOfList()) Collection->Clear();
        while (!EndOfList()) {
            TValueType t = NextValue();
            if (t == vaInt8 || t == vaInt16 || t == vaInt32) ReadInteger(); // order value, unused
            TCollectionItem* item = Collection->Add();
            ReadListBegin();
            while (!EndOfList())
                ReadProperty(item);
            ReadListEnd();
        }
        ReadListEnd();
    } catch (...) {
        Collection->EndUpdate();
        throw;
    }
    Collection->EndUpdate();
}

void TReader::ReadProperty(TPersistent* AInstance) {
    // A dotted name walks through class-typed properties, e.g. "Font.Name" fetches Font's object
    // and sets Name on it; each step must yield a TPersistent.
    const String path = ReadStr();
    // Kept so a handled error can rewind here and skip the whole value.
    const Int64 valueStart = Position();
    try {
        FCanHandleExcepts = true;
        TPersistent* instance = AInstance;
        const QStringList parts = path.split(QLatin1Char('.'));
        for (int i = 0; i + 1 < parts.size(); ++i) {
            PPropInfo p = GetPropInfo(instance, parts[i]);
            TPersistent* next = nullptr;
            if (p && p->PropType->Kind == tkClass)
                next = dynamic_cast<TPersistent*>(GetObjectProp(instance, p));
            if (!next) {
                SkipValue();
                ReadError(QStringLiteral("Invalid property path"));
            }
            instance = next;
        }
        FPropName = parts.last();
        PPropInfo prop = GetPropInfo(instance, FPropName);
        if (prop) {
            ReadPropValue(instance, prop);
        } else {
            // Defined properties cannot be skipped reliably once they started reading.
            FCanHandleExcepts = false;
            // A name with no published property is offered to DefineProperties; a matching
            // DefineProperty clears FPropName.
            instance->DefineProperties(this);
            FCanHandleExcepts = true;
            if (!FPropName.isEmpty()) {
                SkipValue();
                ReadError(QStringLiteral("Property %1 does not exist").arg(FPropName));
            }
        }
        FPropName.clear();
    } catch (const Exception& e) {
        FPropName.clear();
        // Rethrows unless the error came while skipping was possible and OnError marked it
        // handled; then the value is skipped from its start and reading goes on with the next
        // property.
        if (!FCanHandleExcepts || !Error(e.Message())) throw;
        SetPosition(valueStart);
        SkipValue();
    }
}

void TReader::ReadPropValue(TPersistent* Instance, PPropInfo Prop) {
    const TTypeKind kind = Prop->PropType->Kind;
    // Read-only class properties pass here because a collection or nested object is filled in
    // place; a reference held in such a property is refused further down.
    if (!Prop->CanWrite() && kind != tkClass) {
        SkipValue();
        ReadError(QStringLiteral("Property is read-only"));
    }
    switch (kind) {
    case tkInteger:
        // An identifier is converted through the type's registered converter; a type without one
        // raises.
        if (NextValue() == vaIdent) {
            String ident = ReadIdent();
            auto it = IntConstMap().find(Prop->PropType);
            Integer v = 0;
            if (it == IntConstMap().end() || !it->second.IdentToInt(ident, v)) PropValueError();
            SetOrdProp(Instance, Prop, v);
        } else {
            SetOrdProp(Instance, Prop, ReadInt64());
        }
        break;
    case tkChar:
    case tkWChar:
        SetOrdProp(Instance, Prop, ReadChar().unicode());
        break;
    case tkEnumeration: {
        Integer v = GetEnumValue(Prop->PropType, ReadIdent());
        if (v < 0) PropValueError();
        SetOrdProp(Instance, Prop, v);
        break;
    }
    case tkSet: {
        uint32_t bits = 0;
        ReadSet(Prop->PropType, bits);
        SetOrdProp(Instance, Prop, bits);
        break;
    }
    case tkFloat:
        if (Prop->PropType->FloatType == TFloatType::ftCurr)
            SetCurrProp(Instance, Prop, ReadCurrency());
        else
            SetFloatProp(Instance, Prop, ReadFloat());
        break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        SetStrProp(Instance, Prop, ReadString());
        break;
    case tkInt64:
        SetInt64Prop(Instance, Prop, ReadInt64());
        break;
    case tkVariant:
        SetVariantProp(Instance, Prop, ReadVariant());
        break;
    case tkClass:
        // Nil clears the property, a collection is read into the object already there, and a name
        // becomes a fixup resolved once the outermost component has been read.
        switch (NextValue()) {
        case vaNil:
            ReadValue();
            SetObjectProp(Instance, Prop, nullptr);
            break;
        case vaCollection: {
            ReadValue();
            auto* coll = dynamic_cast<TCollection*>(GetObjectProp(Instance, Prop));
            if (!coll) {
                --FBufPos;
                SkipValue();
                PropValueError();
            }
            ReadCollection(coll);
            break;
        }
        default: {
            String name = ReadIdent();
            if (!Prop->CanWrite()) ReadError(QStringLiteral("Property is read-only"));
            // FReading records the component whose data is being read, kept with the fixup.
            FFixups.push_back(Fixup{Instance, Prop, name, FReading});
            break;
        }
        }
        break;
    case tkMethod: {
        // Handlers are named after published methods of the root being read.
        TComponent* root = FRoot ? FRoot : FOwner;
        String name;
        if (NextValue() == vaNil)
            ReadValue();
        else
            name = ReadIdent();
        try {
            SetMethodPropName(Instance, Prop, root, name);
        } catch (const EPropertyError& e) {
            // Reported as a read error with the same message.
            ReadError(e.Message());
        }
        break;
    }
    default:
        SkipValue();
        PropValueError();
    }
}

// ---------------------------------------------------------------------------------------------
TClass TReader::FindComponentClass(const String& ClassName) {
    TClass c = nullptr;
    // OnFindComponentClass may supply the class; otherwise the registered classes are searched,
    // and a class that does not inherit from TComponent is refused.
    if (OnFindComponentClass) OnFindComponentClass(this, ClassName, c);
    if (!c) c = FindClass(ClassName); // EClassNotFound "Class %s not found"
    if (!c->InheritsFrom(&TComponent::StaticClassInfo()))
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(ClassName));
    return c;
}

TComponent* TReader::FindAncestorComponent(const String& Name, TClass ComponentClass) {
    // Children are owned by the component reading them (GetChildOwner) or by the root.
    TComponent* c = FOwner ? FOwner->FindComponent(Name) : nullptr;
    // Next the lookup root itself, by name, or one of its components; last, OnAncestorNotFound may
    // supply one.
    if (!c && FLookupRoot)
        c = Same(FLookupRoot->Name(), Name) ? FLookupRoot : FLookupRoot->FindComponent(Name);
    if (!c && OnAncestorNotFound) OnAncestorNotFound(this, Name, ComponentClass, c);
    return c;
}

// OnCreateComponent may supply the instance, which the reader then does not track; otherwise the
// class factory builds it with FOwner, and it goes into FCreated so a failed read frees it.
TComponent* TReader::CreateComponent(TClass ComponentClass) {
    TComponent* c = nullptr;
    if (OnCreateComponent) OnCreateComponent(this, ComponentClass, c);
    if (c) return c;
    if (!ComponentClass->Factory)
        ReadError(QStringLiteral("Cannot create an instance of %1").arg(ComponentClass->ClassName()));
    TObject* o = ComponentClass->Factory(FOwner);
    c = dynamic_cast<TComponent*>(o);
    if (!c) {
        if (o) o->Free();
        ReadError(QStringLiteral("Invalid class type %1").arg(ComponentClass->ClassName()));
    }
    FCreated.push_back(c);
    return c;
}

TComponent* TReader::ReadComponent(TComponent* Component) {
    DepthGuard g(FDepth, this);
    // Outermost means no root and no enclosing ReadComponent; only then does this call run Finish.
    const bool outermost = FComponentDepth == 0 && !FRoot;
    TFilerFlags flags;
    Integer childPos = 0;
    ReadPrefix(flags, childPos);
    const String className = ReadStr();
    const String compName = ReadStr();
    // Sizes at entry, so a failure undoes only what this component and its children added.
    const size_t fixupMark = FFixups.size(), loadedMark = FLoaded.size(), createdMark = FCreated.size();
    TComponent* result = Component;
    ++FComponentDepth;
    try {
        if (!result) {
            TClass cls = FindComponentClass(className);
            // Inherited components already exist through the ancestor, so they are found rather
            // than created and keep their names.
            if (flags.Contains(ffInherited)) {
                result = FindAncestorComponent(compName, cls);
                if (!result) ReadError(QStringLiteral("Ancestor for '%1' not found").arg(compName));
            } else {
                result = CreateComponent(cls);
            }
        }
        result->FComponentState.Include(csLoading);
        if (!flags.Contains(ffInherited)) {
            result->FComponentState.Include(csReading);
            String name = compName;
            // OnSetName may change the name before SetName checks it.
            if (OnSetName) OnSetName(this, result, name);
            result->SetName(name);
        }
        if (flags.Contains(ffInline)) result->FComponentState.Include(csInline);
        // Each component is queued for Loaded once, even if it is read twice.
        if (std::find(FLoaded.begin(), FLoaded.end(), result) == FLoaded.end()) FLoaded.push_back(result);
        result->ReadState(this);
        result->FComponentState.Exclude(csReading);
        // The parent moves the child to the position the writer recorded because it differed from
        // the ancestor's order.
        if (flags.Contains(ffChildPos) && FParent) FParent->SetChildOrder(result, childPos);
    } catch (...) {
        --FComponentDepth;
        FFixups.resize(fixupMark);
        FLoaded.resize(std::min(FLoaded.size(), loadedMark));
        bool ownResult = false;
        // Frees, newest first, what this read created; if result was among them it is gone, so
        // only a component that already existed has its flags cleared.
        while (FCreated.size() > createdMark) {
            TComponent* c = FCreated.back();
            FCreated.pop_back();
            ownResult |= c == result;
            c->Free();
        }
        if (result && !ownResult) {
            result->FComponentState.Exclude(csReading);
            result->FComponentState.Exclude(csLoading);
        }
        if (outermost) Finish(false);
        throw;
    }
    --FComponentDepth;
    if (outermost) Finish(true);
    return result;
}

// Properties are read with FReading pointing at this instance; children follow, owned by
// GetChildOwner or else the root and parented by GetChildParent. Each field is restored on both
// the normal and the raising path, so enclosing reads find their context again.
void TReader::ReadData(TComponent* Instance) {
    {
        TComponent* outer = FReading;
        FReading = Instance;
        try {
            while (!EndOfList())
                ReadProperty(Instance);
        } catch (...) {
            FReading = outer;
            throw;
        }
        FReading = outer;
    }
    ReadListEnd();
    TComponent* oldParent = FParent;
    TComponent* oldOwner = FOwner;
    FParent = Instance->GetChildParent();
    FOwner = Instance->GetChildOwner();
    if (!FOwner) FOwner = FRoot;
    try {
        while (!EndOfList())
            ReadComponent(nullptr);
        ReadListEnd();
    } catch (...) {
        FParent = oldParent;
        FOwner = oldOwner;
        throw;
    }
    FParent = oldParent;
    FOwner = oldOwner;
}

namespace {

// Follows parts[from..] downwards through FindComponent; a missing link anywhere gives null.
TComponent* FindPath(TComponent* c, const QStringList& parts, int from) {
    for (int i = from; c && i < parts.size(); ++i)
        c = c->FindComponent(parts[i]);
    return c;
}

// A reference to another root that did not exist yet when its reader finished.
struct GlobalFixup {
    TComponent* Root;
    TComponent* Component;
    TPersistent* Instance;
    PPropInfo Prop;
    String Name;
};

std::vector<GlobalFixup>& PendingFixups() {
    static std::vector<GlobalFixup> v;
    return v;
}

std::vector<TFindGlobalComponent>& FindGlobalProcs() {
    static std::vector<TFindGlobalComponent> v;
    return v;
}

} // namespace

// Null and duplicate procs are ignored.
void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc) {
    auto& v = FindGlobalProcs();
    if (Proc && std::find(v.begin(), v.end(), Proc) == v.end()) v.push_back(Proc);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc) {
    auto& v = FindGlobalProcs();
    v.erase(std::remove(v.begin(), v.end(), Proc), v.end());
}

// Later registered procs are asked first, and data modules by name come last.
TComponent* FindGlobalComponent(const String& Name) {
    if (Name.isEmpty()) return nullptr;
    const auto& procs = FindGlobalProcs();
    for (auto it = procs.rbegin(); it != procs.rend(); ++it)
        if (TComponent* c = (*it)(Name)) return c;
    return FindDataModule(Name);
}

void GlobalFixupReferences() {
    auto& pending = PendingFixups();
    // Setting a property may run code that reads or frees components: work on a copy and
    // check each entry is still pending before using it.
    std::vector<GlobalFixup> todo = pending;
    for (const GlobalFixup& f : todo) {
        auto it = std::find_if(pending.begin(), pending.end(), [&](const GlobalFixup& g) {
            return g.Instance == f.Instance && g.Prop == f.Prop && g.Name == f.Name;
        });
        // An entry that a property setter has already resolved or removed is passed over.
        if (it == pending.end()) continue;
        const QStringList parts = f.Name.split(QLatin1Char('.'));
        TComponent* target = FindPath(FindGlobalComponent(parts[0]), parts, 1);
        // Targets still missing stay pending for a later call.
        if (!target) continue;
        pending.erase(it);
        SetObjectProp(f.Instance, f.Prop, target);
    }
}

// TComponent's teardown calls this, so no pending entry outlives the objects it names.
void RemoveFixupReferences(TPersistent* Object) {
    auto& pending = PendingFixups();
    if (pending.empty() || !Object) return;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [Object](const GlobalFixup& f) {
                                     return f.Instance == Object || f.Root == Object ||
                                            f.Component == Object;
                                 }),
                  pending.end());
}

// "Owner" or the root's own name starts at the root, so "Owner" alone is the root; any other first
// part is a component of the root, e.g. "Panel1.Label1" is Label1 inside Panel1.
TComponent* TReader::FindFixupTarget(const String& Name) {
    const QStringList parts = Name.split(QLatin1Char('.'));
    if (!FLookupRoot) return nullptr;
    if (Same(parts[0], QStringLiteral("Owner")) || Same(parts[0], FLookupRoot->Name()))
        return FindPath(FLookupRoot, parts, 1);
    if (TComponent* c = FLookupRoot->FindComponent(parts[0])) return FindPath(c, parts, 1);
    return nullptr;
}

// The list is swapped out, leaving FFixups empty while properties are set. Local names are tried
// first; a dotted name not found locally is tried as "Module.Component" across roots and queued
// globally if that root is absent. An undotted name found nowhere is dropped.
void TReader::FixupReferences() {
    std::vector<Fixup> fixups;
    fixups.swap(FFixups);
    for (const Fixup& f : fixups) {
        if (TComponent* target = FindFixupTarget(f.Name)) {
            SetObjectProp(f.Instance, f.Prop, target);
            continue;
        }
        // "Module.Component": another root, now or once it exists.
        if (!f.Name.contains(QLatin1Char('.'))) continue;
        const QStringList parts = f.Name.split(QLatin1Char('.'));
        if (TComponent* target = FindPath(FindGlobalComponent(parts[0]), parts, 1)) {
            SetObjectProp(f.Instance, f.Prop, target);
            continue;
        }
        PendingFixups().push_back(GlobalFixup{FLookupRoot, f.Component, f.Instance, f.Prop, f.Name});
    }
}

// On failure only the bookkeeping is cleared and the caller frees what was created; on success
// references are fixed before Loaded runs, so each component's Loaded, in queue order, sees them
// set.
void TReader::Finish(bool Ok) {
    if (!Ok) {
        FFixups.clear();
        FLoaded.clear();
        FCreated.clear();
        return;
    }
    FCreated.clear();
    FixupReferences();
    std::vector<TComponent*> loaded;
    loaded.swap(FLoaded);
    for (TComponent* c : loaded)
        c->Loaded();
    // A root that others were waiting for may have just been read.
    GlobalFixupReferences();
}

// The root's class is found with FindClass alone and built without an owner; a designing root
// keeps its own name, and FLoaded starts with the root, so its Loaded runs first.
TComponent* TReader::ReadRootComponent(TComponent* Root) {
    ReadSignature();
    TFilerFlags flags;
    Integer childPos;
    ReadPrefix(flags, childPos);
    const String className = ReadStr();
    const String name = ReadStr();
    TComponent* result = Root;
    bool created = false;
    // Keeps nested ReadComponent calls from counting as outermost, so only this method runs
    // Finish.
    ++FComponentDepth;
    try {
        if (!result) {
            TClass cls = FindClass(className);
            TObject* o = cls->Factory ? cls->Factory(nullptr) : nullptr;
            result = dynamic_cast<TComponent*>(o);
            if (!result) {
                if (o) o->Free();
                throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
            }
            created = true;
        }
        result->FComponentState.Include(csLoading);
        result->FComponentState.Include(csReading);
        if (!result->ComponentState().Contains(csDesigning)) result->SetName(name);
        FRoot = result;
        FLookupRoot = result;
        FOwner = result;
        FLoaded.assign(1, result);
        result->ReadState(this);
        result->FComponentState.Exclude(csReading);
        --FComponentDepth;
        Finish(true);
    } catch (...) {
        // The depth is already back at zero when Finish was the step that raised.
        if (FComponentDepth > 0) --FComponentDepth;
        FFixups.clear();
        FLoaded.clear();
        while (!FCreated.empty()) {
            TComponent* c = FCreated.back();
            FCreated.pop_back();
            c->Free();
        }
        if (result) {
            result->FComponentState.Exclude(csReading);
            result->FComponentState.Exclude(csLoading);
            if (created) result->Free();
        }
        // The reader keeps no pointer to a root that may just have been freed.
        FRoot = FLookupRoot = FOwner = nullptr;
        throw;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TWriter
TWriter::TWriter(TStream* Stream, Integer BufSize) : TFiler(Stream, BufSize) {
    // Constructing a writer points the global write hook at WriteDataProc.
    WriteComponentDataProc = &WriteDataProc;
}

TWriter::~TWriter() {
    DestructorCleanup(nullptr, [this] { FlushBuffer(); });
}

// FBufPos is reset before the stream write, so a raising write leaves the buffer empty instead of
// sending the same bytes again on the next flush.
void TWriter::WriteBuffer() {
    if (FBufPos > 0) {
        Integer n = FBufPos;
        FBufPos = 0;
        FStream->WriteBuffer(FBuffer.data(), n);
    }
}

void TWriter::FlushBuffer() {
    WriteBuffer();
}

// Counts bytes still buffered as already written.
Int64 TWriter::Position() const {
    return FStream->Position() + FBufPos;
}

// Flushes only when the buffer is full, so data larger than the buffer spans several flushes.
void TWriter::Write(const void* Buf, Integer Count) {
    auto* p = static_cast<const uint8_t*>(Buf);
    while (Count > 0) {
        if (FBufPos == Integer(FBuffer.size())) WriteBuffer();
        Integer n = std::min(Count, Integer(FBuffer.size()) - FBufPos);
        std::memcpy(FBuffer.data() + FBufPos, p, size_t(n));
        FBufPos += n;
        p += n;
        Count -= n;
    }
}

void TWriter::WriteValue(TValueType Value) {
    uint8_t b = uint8_t(Value);
    Write(&b, 1);
}

// Uses the narrowest tag that holds the value: 100 takes vaInt8 and 2 bytes, 200 takes vaInt16 and
// 3, and 70000 takes vaInt32 and 5.
void TWriter::WriteInteger(Int64 Value) {
    uint8_t b[9];
    if (Value >= -128 && Value <= 127) {
        b[0] = vaInt8;
        b[1] = uint8_t(int8_t(Value));
        Write(b, 2);
    } else if (Value >= -32768 && Value <= 32767) {
        b[0] = vaInt16;
        qToLittleEndian<qint16>(qint16(Value), b + 1);
        Write(b, 3);
    } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
        b[0] = vaInt32;
        qToLittleEndian<qint32>(qint32(Value), b + 1);
        Write(b, 5);
    } else {
        b[0] = vaInt64;
        qToLittleEndian<qint64>(Value, b + 1);
        Write(b, 9);
    }
}

void TWriter::WriteChar(QChar Value) {
    WriteString(String(Value));
}

// Always the 10-byte extended form plus its tag, whatever the property's float type.
void TWriter::WriteFloat(Extended Value) {
    uint8_t b[11];
    b[0] = vaExtended;
    kvt_streams::EncodeExtended(Value, b + 1);
    Write(b, 11);
}

void TWriter::WriteDouble(Double Value) {
    uint8_t b[9];
    b[0] = vaDouble;
    qToLittleEndian<double>(Value, b + 1);
    Write(b, 9);
}

void TWriter::WriteSingle(Single Value) {
    uint8_t b[5];
    b[0] = vaSingle;
    qToLittleEndian<float>(Value, b + 1);
    Write(b, 5);
}

void TWriter::WriteCurrency(const Currency& Value) {
    uint8_t b[9];
    b[0] = vaCurrency;
    qToLittleEndian<qint64>(Value.Scaled(), b + 1);
    Write(b, 9);
}

void TWriter::WriteUInt64(UInt64 Value) {
    // Values that fit a signed 64-bit integer go as ordinary integers; only larger ones need
    // vaUInt64.
    if (Value <= UInt64(INT64_MAX)) {
        WriteInteger(Int64(Value));
        return;
    }
    uint8_t b[9];
    b[0] = vaUInt64;
    qToLittleEndian<quint64>(Value, b + 1);
    Write(b, 9);
}

// Fixed-point text at the value's own scale, as a short string after the tag.
void TWriter::WriteDecimal(const Decimal& Value) {
    WriteValue(vaFMTBcd);
    WriteStr(Value.ToFixed(Value.Scale()));
}

void TWriter::WriteDate(TDateTime Value) {
    uint8_t b[9];
    b[0] = vaDate;
    qToLittleEndian<double>(Value, b + 1);
    Write(b, 9);
}

// The four reserved words, matched without case, get their own tags; ReadIdent returns its own
// spelling, so "TRUE" reads back as "True".
void TWriter::WriteIdent(const String& Ident) {
    if (Same(Ident, QStringLiteral("False")))
        WriteValue(vaFalse);
    else if (Same(Ident, QStringLiteral("True")))
        WriteValue(vaTrue);
    else if (Same(Ident, QStringLiteral("Null")))
        WriteValue(vaNull);
    else if (Same(Ident, QStringLiteral("nil")))
        WriteValue(vaNil);
    else {
        WriteValue(vaIdent);
        WriteStr(Ident);
    }
}

void TWriter::WriteStr(const String& Value) {
    QByteArray a = Value.toUtf8();
    // The length is a single byte, so text over 255 UTF-8 bytes cannot be stored.
    if (a.size() > 255) throw EWriteError(QStringLiteral("Stream write error"));
    uint8_t n = uint8_t(a.size());
    Write(&n, 1);
    Write(a.constData(), n);
}

// Any character above 127 sends the text down the wide path; plain ASCII goes as vaString up to
// 255 bytes and as vaLString beyond.
void TWriter::WriteString(const String& Value) {
    for (QChar c : Value)
        if (c.unicode() > 127) {
            WriteWideString(Value);
            return;
        }
    QByteArray a = Value.toLatin1();
    if (a.size() <= 255) {
        uint8_t h[2] = {uint8_t(vaString), uint8_t(a.size())};
        Write(h, 2);
    } else {
        uint8_t h[5];
        h[0] = vaLString;
        qToLittleEndian<qint32>(qint32(a.size()), h + 1);
        Write(h, 5);
    }
    Write(a.constData(), Integer(a.size()));
}

// UTF-8 where it is shorter; a text holding half of a surrogate pair (as a reader gives for
// bytes that were no UTF-8) has no UTF-8 form and goes as its UTF-16 units.
void TWriter::WriteWideString(const String& Value) {
    // E.g. a five-character word with one accented letter is 6 UTF-8 bytes against 10 in UTF-16,
    // so it goes as UTF-8; three CJK characters are 9 bytes against 6, so they go as UTF-16.
    QByteArray utf8 = Value.toUtf8();
    if (utf8.size() < Value.size() * 2 && Value.isValidUtf16()) {
        WriteUTF8Str(Value);
        return;
    }
    uint8_t h[5];
    h[0] = vaWString;
    qToLittleEndian<qint32>(qint32(Value.size()), h + 1);
    Write(h, 5);
    QByteArray a(Value.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < Value.size(); ++i)
        qToLittleEndian<quint16>(Value[i].unicode(), a.data() + 2 * i);
    Write(a.constData(), Integer(a.size()));
}

void TWriter::WriteUTF8Str(const String& Value) {
    QByteArray utf8 = Value.toUtf8();
    uint8_t h[5];
    h[0] = vaUTF8String;
    qToLittleEndian<qint32>(qint32(utf8.size()), h + 1);
    Write(h, 5);
    Write(utf8.constData(), Integer(utf8.size()));
}

// Arrays go as a list of their first dimension's elements, varDouble is widened to the extended
// form, and kinds not listed raise.
void TWriter::WriteVariant(const Variant& Value) {
    if (Value.IsArray()) {
        WriteListBegin();
        for (Integer i = Value.ArrayLowBound(1); i <= Value.ArrayHighBound(1); ++i)
            WriteVariant(Value[i]);
        WriteListEnd();
        return;
    }
    switch (Value.VType() & varTypeMask) {
    case varEmpty:
        WriteValue(vaNil);
        break;
    case varNull:
        WriteValue(vaNull);
        break;
    case varOleStr:
        WriteWideString(Value.AsString());
        break;
    case varString:
    case varUString:
        WriteString(Value.AsString());
        break;
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
    case varInt64:
        WriteInteger(Value.AsInt64());
        break;
    case varUInt64:
        WriteUInt64(Value.AsUInt64());
        break;
    case varFMTBcd:
        WriteDecimal(Value.AsDecimal());
        break;
    case varSingle:
        WriteSingle(Value.AsSingle());
        break;
    case varDouble:
        WriteFloat(Value.AsDouble());
        break;
    case varCurrency:
        WriteCurrency(Value.AsCurrency());
        break;
    case varDate:
        WriteDate(Value.AsDateTime());
        break;
    case varBoolean:
        WriteBoolean(Value.AsBoolean());
        break;
    default:
        throw EWriteError(QStringLiteral("Unsupported property variant type"));
    }
}

// Writes the name for each set bit's ordinal in ascending order, then the empty name that ends the
// set; Bits 5 writes ordinals 0 and 2.
void TWriter::WriteSet(PTypeInfo SetType, uint32_t Bits) {
    PTypeInfo comp = SetType->Kind == tkSet ? SetType->CompType : SetType;
    WriteValue(vaSet);
    for (int i = 0; i < 32; ++i)
        if (Bits & (uint32_t(1) << i)) WriteStr(GetEnumName(comp, i));
    WriteStr(String());
}

void TWriter::WriteBinary(const QByteArray& Bytes) {
    uint8_t h[5];
    h[0] = vaBinary;
    qToLittleEndian<qint32>(qint32(Bytes.size()), h + 1);
    Write(h, 5);
    Write(Bytes.constData(), Integer(Bytes.size()));
}

void TWriter::WriteSignature() {
    Write("TPF0", 4);
}

// Empty flags write no byte at all; ReadPrefix recognises a prefix by its top four bits.
void TWriter::WritePrefix(TFilerFlags Flags, Integer AChildPos) {
    if (Flags.Empty()) return;
    uint8_t b = 0xF0;
    if (Flags.Contains(ffInherited)) b |= 1;
    if (Flags.Contains(ffChildPos)) b |= 2;
    if (Flags.Contains(ffInline)) b |= 4;
    Write(&b, 1);
    if (Flags.Contains(ffChildPos)) WriteInteger(AChildPos);
}

// FPropPath carries the nested object names, e.g. "Font." before "Name".
void TWriter::WritePropName(const String& PropName) {
    WriteStr(FPropPath + PropName);
}

void TWriter::DefineProperty(const String& Name, TReaderProc, TWriterProc WriteData, bool HasData) {
    // With HasData false nothing is written, not even the name.
    if (!HasData || !WriteData) return;
    WritePropName(Name);
    WriteData(this);
}

void TWriter::DefineBinaryProperty(const String& Name, TStreamProc, TStreamProc WriteData, bool HasData) {
    if (!HasData || !WriteData) return;
    WritePropName(Name);
    TMemoryStream ms;
    WriteData(&ms);
    // The callback writes into a memory stream whose contents then go as one length-prefixed
    // binary value.
    WriteBinary(QByteArray(static_cast<const char*>(ms.Memory()), int(ms.Size())));
}

// ---------------------------------------------------------------------------------------------
namespace {

QByteArray CollectionBytes(TCollection* c) {
    TMemoryStream ms;
    {
        // A throwaway writer in its own scope, flushed into the memory stream before the bytes are
        // taken.
        TWriter w(&ms, 1024);
        w.WriteCollection(c);
        w.FlushBuffer();
    }
    return QByteArray(static_cast<const char*>(ms.Memory()), int(ms.Size()));
}

// Equal when they are the same object, or when class, count and serialised bytes all match.
bool CollectionsEqual(TCollection* a, TCollection* b) {
    if (a == b) return true;
    if (!a || !b || a->ClassType() != b->ClassType() || a->Count() != b->Count()) return false;
    return CollectionBytes(a) == CollectionBytes(b);
}

} // namespace

// With an ancestor, a value is default when it equals the ancestor's. Without one, ordinals
// compare with the declared default and are always written under NoDefault; Int64 treats NoDefault
// as 0; floats and currency compare with zero, strings with empty, variants with clear.
bool TWriter::IsDefaultValue(TPersistent* Instance, PPropInfo Prop, TPersistent* Anc) {
    const PTypeInfo t = Prop->PropType;
    switch (t->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet: {
        Int64 v = GetOrdProp(Instance, Prop);
        if (Anc) return v == GetOrdProp(Anc, Prop);
        if (Prop->Default == NoDefault) return false;
        // Sets and unsigned 32-bit ordinals compare on their low 32 bits, so a value and default
        // that differ only in sign extension still match.
        if (t->Kind == tkSet || t->OrdType == otULong) return uint32_t(v) == uint32_t(Prop->Default);
        return v == Prop->Default;
    }
    case tkInt64: {
        Int64 v = GetInt64Prop(Instance, Prop);
        if (Anc) return v == GetInt64Prop(Anc, Prop);
        return v == (Prop->Default == NoDefault ? 0 : Prop->Default);
    }
    case tkFloat: {
        if (t->FloatType == TFloatType::ftCurr) {
            const Int64 v = GetCurrProp(Instance, Prop).Scaled();
            return v == (Anc ? GetCurrProp(Anc, Prop).Scaled() : 0);
        }
        Extended v = GetFloatProp(Instance, Prop);
        return v == (Anc ? GetFloatProp(Anc, Prop) : 0);
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
        String v = GetStrProp(Instance, Prop);
        return Anc ? v == GetStrProp(Anc, Prop) : v.isEmpty();
    }
    case tkVariant: {
        Variant v = GetVariantProp(Instance, Prop);
        return Anc ? VarSameValue(v, GetVariantProp(Anc, Prop)) : VarIsClear(v);
    }
    default:
        return false;
    }
}

// The root is written as "Owner", a component of the root by its name, and a component of another
// named owner as its owner's name, a dot and its own name, e.g. "Module1.Table1"; FindFixupTarget
// and the global fixups read these forms back.
String TWriter::ComponentReferenceName(TComponent* Value) {
    if (Value == FLookupRoot) return QStringLiteral("Owner");
    if (Value->Owner() && Value->Owner() == FLookupRoot) return Value->Name();
    if (Value->Owner() && !Value->Owner()->Name().isEmpty() && !Value->Name().isEmpty())
        return Value->Owner()->Name() + QLatin1Char('.') + Value->Name();
    return Value->Name();
}

void TWriter::WriteProperty(TPersistent* Instance, PPropInfo Prop) {
    TPersistent* anc = nullptr;
    // The ancestor applies only to an instance of the same class or to the root.
    if (FAncestor && (FAncestor->ClassType() == Instance->ClassType() || Instance == FRoot)) anc = FAncestor;
    const PTypeInfo t = Prop->PropType;
    switch (t->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet: {
        if (IsDefaultValue(Instance, Prop, anc)) return;
        Int64 v = GetOrdProp(Instance, Prop);
        WritePropName(Prop->Name);
        if (t->Kind == tkInteger) {
            auto it = IntConstMap().find(t);
            String ident;
            if (it != IntConstMap().end() && it->second.IntToIdent(Integer(v), ident))
                WriteIdent(ident);
            else
                WriteInteger(v);
        } else if (t->Kind == tkEnumeration)
            WriteIdent(GetEnumName(t, v));
        else if (t->Kind == tkSet)
            WriteSet(t, uint32_t(v));
        else
            WriteChar(QChar(char16_t(v)));
        return;
    }
    case tkInt64:
        if (IsDefaultValue(Instance, Prop, anc)) return;
        WritePropName(Prop->Name);
        WriteInteger(GetInt64Prop(Instance, Prop));
        return;
    case tkFloat: {
        if (IsDefaultValue(Instance, Prop, anc)) return;
        if (t->FloatType == TFloatType::ftCurr) {
            const Currency c = GetCurrProp(Instance, Prop);
            WritePropName(Prop->Name);
            WriteCurrency(c);
            return;
        }
        Extended v = GetFloatProp(Instance, Prop);
        WritePropName(Prop->Name);
        // The TDateTime type is stored as vaDate rather than as a plain float.
        if (t == TypeInfoDateTime())
            WriteDate(TDateTime(v));
        else if (t->FloatType == TFloatType::ftSingle)
            WriteSingle(Single(v));
        else
            WriteFloat(v);
        return;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        if (IsDefaultValue(Instance, Prop, anc)) return;
        WritePropName(Prop->Name);
        WriteString(GetStrProp(Instance, Prop));
        return;
    case tkVariant:
        if (IsDefaultValue(Instance, Prop, anc)) return;
        WritePropName(Prop->Name);
        WriteVariant(GetVariantProp(Instance, Prop));
        return;
    case tkClass: {
        TObject* obj = GetObjectProp(Instance, Prop);
        TObject* ancObj = anc ? GetObjectProp(anc, Prop) : nullptr;
        // A nil property is written only to clear an ancestor's object.
        if (!obj) {
            if (ancObj) {
                WritePropName(Prop->Name);
                WriteValue(vaNil);
            }
            return;
        }
        auto* comp = dynamic_cast<TComponent*>(obj);
        // A reference to a separate component goes by name; it is left out when the ancestor
        // refers to a component of the same name, or when no name can be formed.
        if (comp && !comp->ComponentStyle().Contains(csSubComponent)) {
            auto* ancComp = dynamic_cast<TComponent*>(ancObj);
            if (anc && ancComp && Same(ancComp->Name(), comp->Name())) return;
            String name = ComponentReferenceName(comp);
            if (name.isEmpty()) return;
            WritePropName(Prop->Name);
            WriteIdent(name);
            return;
        }
        auto* per = dynamic_cast<TPersistent*>(obj);
        if (!per) return;
        if (auto* coll = dynamic_cast<TCollection*>(per)) {
            // A collection is written whole unless it matches the ancestor's byte for byte.
            if (anc && CollectionsEqual(coll, dynamic_cast<TCollection*>(ancObj))) return;
            WritePropName(Prop->Name);
            WriteCollection(coll);
            return;
        }
        // Any other persistent is written inline as its own properties under a dotted prefix, with
        // the ancestor's matching object as ancestor; prefix and ancestor are restored on both
        // paths.
        String oldPath = FPropPath;
        TPersistent* oldAnc = FAncestor;
        FPropPath += Prop->Name + QLatin1Char('.');
        FAncestor = dynamic_cast<TPersistent*>(ancObj);
        try {
            WriteProperties(per);
        } catch (...) {
            FPropPath = oldPath;
            FAncestor = oldAnc;
            throw;
        }
        FPropPath = oldPath;
        FAncestor = oldAnc;
        return;
    }
    case tkMethod: {
        // A handler is written as the name the lookup root publishes it under; one without a
        // name there (bound in code to another object) cannot be stored and is left out.
        const bool ancAssigned = anc && MethodPropAssigned(anc, Prop);
        // An unassigned handler is written as nil only when the ancestor has one.
        if (!MethodPropAssigned(Instance, Prop)) {
            if (ancAssigned) {
                WritePropName(Prop->Name);
                WriteValue(vaNil);
            }
            return;
        }
        const String name = GetMethodPropName(Instance, Prop, FLookupRoot);
        if (name.isEmpty()) return;
        // Left out when the ancestor has a handler of the same name, looked up in the root
        // ancestor where there is one.
        if (ancAssigned &&
            Same(name, GetMethodPropName(anc, Prop, FRootAncestor ? FRootAncestor : FLookupRoot)))
            return;
        WritePropName(Prop->Name);
        WriteIdent(name);
        return;
    }
    default:
        return; // other kinds have no stream form here
    }
}

void TWriter::WriteProperties(TPersistent* Instance) {
    for (PPropInfo p : GetPropList(Instance)) {
        // Unreadable and unstored properties are skipped, and so are read-only ones unless
        // class-typed, whose objects are written in place; DefineProperties then adds data that
        // has no published property.
        if (!p->CanRead() || !IsStoredProp(Instance, p)) continue;
        if (!p->CanWrite() && p->PropType->Kind != tkClass) continue;
        WriteProperty(Instance, p);
    }
    Instance->DefineProperties(this);
}

// Items have no ancestor and no path prefix, each item is a property list, and no order value is
// written; the caller's ancestor and prefix are restored on both paths.
void TWriter::WriteCollection(TCollection* Value) {
    WriteValue(vaCollection);
    TPersistent* oldAnc = FAncestor;
    String oldPath = FPropPath;
    FAncestor = nullptr;
    FPropPath.clear();
    try {
        if (Value)
            for (int i = 0; i < Value->Count(); ++i) {
                WriteListBegin();
                WriteProperties(Value->Items(i));
                WriteListEnd();
            }
    } catch (...) {
        FAncestor = oldAnc;
        FPropPath = oldPath;
        throw;
    }
    FAncestor = oldAnc;
    FPropPath = oldPath;
    WriteListEnd();
}

// Sets the root and its ancestor and writes the signature before the root component.
void TWriter::WriteDescendent(TComponent* Root, TComponent* AAncestor) {
    FRootAncestor = AAncestor;
    FAncestor = AAncestor;
    FRoot = Root;
    FLookupRoot = Root;
    WriteSignature();
    WriteComponent(Root);
}

void TWriter::WriteComponent(TComponent* Component) {
    TPersistent* oldAnc = FAncestor;
    Integer oldPos = FChildPos;
    FChildPos = -1;
    // Children look up their ancestor by name among the ancestor's children that WriteData lists.
    // When the match sits at another index than the child's place, the place is recorded: ancestor
    // children A, B written as B first give B child position 0.
    if (Component != FRoot) {
        TComponent* anc = nullptr;
        for (size_t i = 0; i < FAncestorList.size(); ++i)
            if (Same(FAncestorList[i]->Name(), Component->Name())) {
                anc = FAncestorList[i];
                if (Integer(i) != FAncestorPos) FChildPos = FAncestorPos;
                break;
            }
        // OnFindAncestor may replace the ancestor and the root ancestor.
        if (OnFindAncestor) {
            TComponent* rootAnc = FRootAncestor;
            OnFindAncestor(this, Component, Component->Name(), anc, rootAnc);
            FRootAncestor = rootAnc;
        }
        FAncestor = anc;
        // Without an ancestor no child position is written.
        if (!anc) FChildPos = -1;
        ++FAncestorPos;
    }
    // csWriting is cleared afterwards only if this call set it.
    const bool wasWriting = Component->ComponentState().Contains(csWriting);
    Component->FComponentState.Include(csWriting);
    try {
        Component->WriteState(this);
    } catch (...) {
        if (!wasWriting) Component->FComponentState.Exclude(csWriting);
        FAncestor = oldAnc;
        FChildPos = oldPos;
        throw;
    }
    if (!wasWriting) Component->FComponentState.Exclude(csWriting);
    FAncestor = oldAnc;
    FChildPos = oldPos;
}

void TWriter::WriteData(TComponent* Instance) {
    TFilerFlags flags;
    // ffChildPos is used only for inherited components; a non-inherited one takes its place from
    // the order of writing.
    if (FAncestor) flags.Include(ffInherited);
    if (Instance->ComponentState().Contains(csInline)) flags.Include(ffInline);
    if (FChildPos >= 0 && flags.Contains(ffInherited)) flags.Include(ffChildPos);
    WritePrefix(flags, FChildPos);
    WriteStr(Instance->ClassName());
    WriteStr(Instance->Name());
    WriteProperties(Instance);
    WriteListEnd();

    // The ancestor's children are gathered into FAncestorList for WriteComponent to match by name;
    // each level gets its own list and position, restored afterwards on both paths.
    std::vector<TComponent*> oldList;
    oldList.swap(FAncestorList);
    const int oldPos = FAncestorPos;
    FAncestorPos = 0;
    auto restore = [&] {
        FAncestorList.swap(oldList);
        FAncestorPos = oldPos;
    };
    try {
        if (!FIgnoreChildren) {
            if (auto* anc = dynamic_cast<TComponent*>(FAncestor))
                anc->GetChildren([this](TComponent* c) { FAncestorList.push_back(c); }, FRootAncestor);
            Instance->GetChildren([this](TComponent* c) { WriteComponent(c); }, FRoot);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    WriteListEnd();
}

// ---------------------------------------------------------------------------------------------
void WriteComponent(TStream* Stream, TComponent* Instance) {
    // With no ancestor, every value that differs from its default is written.
    WriteDescendent(Stream, Instance, nullptr);
}

void WriteDescendent(TStream* Stream, TComponent* Instance, TComponent* Ancestor) {
    TWriter w(Stream, 4096);
    w.WriteDescendent(Instance, Ancestor);
    // Flushes so every buffered byte reaches the stream before the writer goes away.
    w.FlushBuffer();
}

TComponent* ReadComponent(TStream* Stream, TComponent* Instance) {
    TReader r(Stream, 4096);
    TComponent* result = r.ReadRootComponent(Instance);
    r.FlushBuffer(); // the stream ends up right after the component
    return result;
}
