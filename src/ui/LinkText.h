#pragma once
// The link-text format of link text items and of the encyclopedia's lists:
// "@12[Card]" is a link to the target 12 showing "Card", "_7[Old]" an
// inactive link; everything outside links shows as it stands.
//
// Parsing goes character by character (multi-byte aware: only one-byte
// characters are markup) through three states, outside, handle and text:
// '@' or '_' outside starts a link and is dropped (inside a link it is
// dropped too); digits in the handle state build the handle; '[' ends the
// handle and ']' the link's text, and both are dropped anywhere else; any
// other character shows, even in the handle state ("@5x[abc]" shows "xabc",
// the link being "abc"). A link that the text ends before its ']' records
// nothing and keeps its characters. The format keeps no escape: "a@b"
// shows "ab".
#include "host/Types.h"

#include <cstddef>
#include <string>
#include <vector>

// A handle has at most this many digits; one more fails the parse.
constexpr std::size_t kLinkHandleMaxDigits = 15;

struct LinkTextLink
{
    u32 handle = 0;         // the digits as a signed 32-bit decimal: 0 without digits
    std::size_t start = 0;  // byte offset of the link's text in the shown text
    std::size_t count = 0;  // characters of the link's text
    char marker = '@';      // '@' active, '_' inactive

    bool operator==(const LinkTextLink&) const = default;
};

struct LinkTextParse
{
    std::string shown;
    std::vector<LinkTextLink> links; // in the order of their texts
};

// The shown text and the links of `markup` (null reads as empty). False at a
// 16th digit of one handle, `out` then holding what was parsed before it.
bool ParseLinkText(const char* markup, LinkTextParse& out);

// A handle's digits (at most 15, so that they never overflow 64 bits) as the
// 32-bit signed conversion gives them: above 2,147,483,647 it gives
// 2,147,483,647.
u32 LinkHandleFromDigits(u64 value);
