// Conversion between UTF-8 (narrow strings: SDK, JSON, SQL, log arguments)
// and UTF-16 (wide strings: UI texts, file paths).
#ifndef BASE_UTIL_UNICODE_CONVERSION_H_
#define BASE_UTIL_UNICODE_CONVERSION_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace vbase {

// Results of the chunk converters below.
enum ConversionResult {
  kConversionOk = 0,          // the whole input was converted
  kSourceIncomplete = 1,      // the input ends inside a sequence
  kTargetFull = 2,            // the output filled up; the input position stops
                              // before the unconverted sequence
  kSourceIllegal = 3,         // an ill-formed UTF-8 sequence was met
};

// Both converters advance *source and *target past what they converted.
ConversionResult DecodeUtf8ToUtf16(const uint8_t** source, const uint8_t* source_end,
                                   wchar_t** target, wchar_t* target_end);
// Unpaired surrogates are encoded by themselves (three bytes each); only a
// high surrogate as the very last unit gives kSourceIncomplete.
ConversionResult EncodeUtf16ToUtf8(const wchar_t** source, const wchar_t* source_end,
                                   uint8_t** target, uint8_t* target_end);
// True for a well-formed UTF-8 sequence of 1 to 4 bytes (the Unicode
// standard's table: no overlong forms, surrogates or values above 0x10FFFF).
bool IsLegalUtf8Sequence(const uint8_t* bytes, size_t length);

// Whole-string conversions: empty when the input is not well formed (or, for
// UTF-16, ends with an unpaired high surrogate), never a partial result.
std::wstring UTF8ToUTF16(const std::string& utf8);
std::wstring UTF8ToUTF16(const char* utf8, size_t length);
std::string UTF16ToUTF8(const std::wstring& utf16);
std::string UTF16ToUTF8(const wchar_t* utf16, size_t length);

}  // namespace vbase

#endif  // BASE_UTIL_UNICODE_CONVERSION_H_
