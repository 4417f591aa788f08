#pragma once
// The multi-byte character functions of the C runtime that the text library
// steps through texts with, and the code pages behind them.
//
// One multi-byte code page is current for the process (_setmbcp; 1252 at
// start). The double-byte code pages are 932 (Shift-JIS), 936 (GBK), 949
// (Unified Hangul), 950 (Big5) and 1361 (Johab); every other code page is
// single-byte. A
// lead byte directly before the terminator is one character of one byte, so
// that nothing steps past the end of a text.
//
// The conversions between code-page bytes and Unicode go through iconv; a
// byte sequence that is no character of the code page converts to nothing.
#include "host/Types.h"

#include <cstddef>
#include <string>
#include <string_view>

// Makes `codePage` the current multi-byte code page; 0 on success, -1 (and
// nothing changed) for a code page that this port cannot convert.
int _setmbcp(int codePage);
int _getmbcp();
// Whether `c` is a lead byte of the current code page.
int _ismbblead(unsigned int c);
// The character after the one at `p`.
unsigned char* _mbsinc(const unsigned char* p);
// The character before `current`, found by walking from `start`; null when
// `current` is not after `start`.
unsigned char* _mbsdec(const unsigned char* start, const unsigned char* current);
// The bytes of the first `count` characters of `s` (fewer at its terminator).
std::size_t _mbsnbcnt(const unsigned char* s, std::size_t count);
// Compares at most `count` bytes without regard to ASCII letter case, a
// double-byte character as a whole; <0, 0 or >0.
int _mbsnbicmp(const unsigned char* a, const unsigned char* b, std::size_t count);

// Lead-byte test of any code page.
bool HostIsLeadByte(u32 codePage, u8 byte);
bool HostIsDoubleByteCodePage(u32 codePage);
// The code page of a GDI character set (0 ANSI: 1252, 128 Shift-JIS: 932,
// 204 Russian: 1251, 238 East European: 1250, ...); DEFAULT_CHARSET (1) and
// unknown sets give the current multi-byte code page.
u32 HostCodePageOfCharSet(u32 charSet);
// The character set of a code page (1252: 0, 932: 128, ...); 0 when unknown.
u32 HostCharSetOfCodePage(u32 codePage);

// The Unicode character of one character of the code page (one byte, or lead
// x 256 + trail); 0 when it is none.
char32_t HostCodeToUnicode(u32 codePage, u32 code);
// The bytes of `text` (UTF-16) in the code page; characters the code page
// lacks are left out.
std::string HostFromUnicode(u32 codePage, std::u16string_view text);
// `text` in the code page (double-byte pairs by its lead bytes) as UTF-8,
// character by character as HostCodeToUnicode reads them: a byte sequence
// that is no character of the code page (a lead byte at the end among them)
// is left out.
std::string HostToUtf8(u32 codePage, std::string_view text);
