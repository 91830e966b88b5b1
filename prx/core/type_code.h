// A resource's type code, as archives store it and as people write it: the one grammar the
// command line's -t, the unpack manifest and the listings' "type_bytes" share. Every floor's
// word, given by the public face as prx/type_code.h.
//
// Written, a type is one to four bytes, each one itself or %XX (two hex digits, either case);
// a byte outside '!'..'~', and '%' itself, is written %XX; trailing zero bytes are left out, and a
// type of zero bytes only is written %00. Bytes after a zero byte are stored as they are, but no
// reader sees them, so a selection or a new record refuses them (TypeHasBytesAfterItsEnd).
#ifndef PRX_CORE_TYPE_CODE_H
#define PRX_CORE_TYPE_CODE_H

#include <array>
#include <string>

namespace prx {

// A type code as archives store it: up to four bytes, filled with zero bytes after the code.
using TypeBytes = std::array<char, 4>;

// The type `text` writes, zero bytes after the code. False, with a reason, for anything else
// (the caller names the text).
bool ParseTypeCode(const std::string& text, TypeBytes& type, std::string& why);
// The type's four bytes written down, which ParseTypeCode gives back exactly.
std::string FormatTypeCode(const TypeBytes& type);

}  // namespace prx

#endif
