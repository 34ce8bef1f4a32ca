// Unicode facts the program needs about UTF-8 text: white space (the Unicode
// White_Space property), trimming and lower-casing. Bytes that are not valid
// UTF-8 are never white space, and trimming leaves them as they are.
// Pure functions backed by utf8proc's tables; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace varnholt::text {

bool IsWhiteSpace(char32_t code_point);

// True when text begins with a white space character.
bool StartsWithWhiteSpace(std::string_view text);

// Text without white space at either end.
std::string_view TrimWhiteSpace(std::string_view text);

// Every character mapped to its lower case. The result is always UTF-8: each
// byte that is not part of a valid character becomes U+FFFD, as the text's
// characters read one by one give it, so a message that shows the result
// never holds a raw byte.
std::string ToLower(std::string_view text);

// Unicode simple case folding, one code point to one: two code points fold to
// the same one exactly when they are the same letter but for case.
char32_t SimpleFold(char32_t code_point);

}  // namespace varnholt::text
