#pragma once
// Case-insensitive containment of a text in stored values, without decoding them first: bytes
// of the 8-bit code page, Latin-1 bytes (a Unicode text whose characters all fit a byte, as the
// memory table keeps it) and UTF-16 code units.
//
// QString::contains(Needle, Qt::CaseInsensitive) compares UTF-16 units after simple case
// folding. A single-byte form decodes every byte to one unit outside the surrogate range, so
// folding each byte's decoded character once gives a 256-entry table per form, and the needle
// is folded once per search. A needle with surrogates cannot be matched this way (Qt folds a
// surrogate pair as one character); Searchable() is then false and callers compare the decoded
// text as before. With a needle free of surrogates, a pair in a UTF-16 text folds to a pair
// again and never matches, so folding such a text unit by unit gives Qt's answer.

#include "platform/rtl/System.h"

#include <cstddef>
#include <vector>

class TTextFinderEh {
public:
    TTextFinderEh();
    // Prepares the search for Needle (a no-op when it is the needle already prepared).
    void SetNeedle(const String& Needle);
    const String& Needle() const { return FNeedle; }
    bool Searchable() const { return FSearchable; }
    // Whether the text decoded from the N code-page bytes at P contains the needle, ignoring
    // case as QString::contains does. The scans below are only valid when Searchable().
    bool ContainedIn(const char* P, size_t N) const;
    // The same for the text of at most N code-page bytes at P that ends at its first NUL byte.
    bool ContainedInUpToNul(const char* P, size_t N) const;
    // The same for at most N Latin-1 bytes at P, up to the first NUL.
    bool Latin1ContainedInUpToNul(const char* P, size_t N) const;
    // The same for at most N UTF-16 code units at P (in the machine's byte order, at any
    // address), up to the first U+0000.
    bool Utf16ContainedInUpToNul(const char* P, size_t N) const;

private:
    // What a scan of one single-byte form needs.
    struct TByteForm {
        // Each byte's folded character (a table shared by all finders).
        const char16_t* Fold = nullptr;
        // Some byte folds to each unit of the needle.
        bool Matchable = false;
        // ByteStop for byte 0, ByteFirst for the bytes that fold to the needle's first unit.
        unsigned char Class[256] = {};
        // When at most two bytes fold to the needle's first unit (its two case forms, as a rule),
        // the places where a match may start are looked for eight bytes at a time: the two
        // bytes (the same one twice when there is one).
        bool TwoBytes = false;
        unsigned char Byte1 = 0, Byte2 = 0;
    };
    void PrepareForm(TByteForm& Form, const char16_t* Fold);
    bool FormContainedInUpToNul(const TByteForm& Form, const char* P, size_t N) const;

    String FNeedle;
    bool FPrepared = false;
    bool FSearchable = false;
    // The needle folded.
    std::vector<char16_t> FFolded;
    // The needle holds U+0000, which a text ending at a NUL never contains.
    bool FHasNul = false;
    TByteForm FAnsi, FLatin1;
    // The units from U+0100 up that fold to the needle's first unit (few: its other case forms).
    std::vector<char16_t> FWideFirst;
    // As TwoBytes, for UTF-16: at most two units in all fold to the needle's first one.
    bool FTwoUnits = false;
    char16_t FUnit1 = 0, FUnit2 = 0;
};
