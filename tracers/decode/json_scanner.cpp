// Hand-written: the decoding rules of the answer (whole-body syntax check with
// the first kind mismatch reported last, case-folded keys, float32 straight
// from the decimal text, a resumable scan over bytes still arriving) are met
// together by no general-purpose JSON library, so the scanner is the
// program's own. Error texts follow Go's encoding/json wording.
#include "tracers/decode/json_scanner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/utf8.h"

namespace varnholt::tracers::decode {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// "'x'" for a printable byte, "'\xNN'" for any other, so the message stays plain ASCII.
std::string QuoteByte(unsigned char c) {
  if (c == '\'' || c == '\\') return std::string("'\\") + static_cast<char>(c) + "'";
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("'\\x") + kHex[c >> 4] + kHex[c & 15] + "'";
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsPlainAscii(unsigned char c) { return c != '"' && c != '\\' && c >= 0x20 && c < 0x80; }

// Skips bytes that need no decoding: neither a quote, a backslash, a control
// byte nor a non-ASCII byte. Strings are mostly such bytes, so this is where a
// scan spends its time: sixteen bytes a step where the processor allows.
const char* SkipPlainAscii(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const unsigned mask = NotPlainBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    const std::uint64_t special =
        ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | (w - kOnes * 0x20) | w;
    if (special & kHigh) break;
    p += 8;
  }
#endif
  while (p < end && IsPlainAscii(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace

const char* JsonScanner::SkipWhiteSpaceRun(const char* p, const char* end) {
  auto white = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
#if defined(__SSE2__)
  // Sixteen bytes a step: an indented answer's runs are a line feed and a few
  // spaces, a padded one's any length.
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i is_white = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
    if (const int mask = _mm_movemask_epi8(is_white); mask != 0xFFFF) {
      return p + __builtin_ctz(~static_cast<unsigned>(mask));
    }
    p += 16;
  }
#endif
  while (p < end && white(*p)) ++p;
  return p;
}

std::string JsonScanner::At(const char* where) const { return " at offset " + std::to_string(Offset(where)); }

bool JsonScanner::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool JsonScanner::SkipWhiteSpaceToMoreSlowly() {
  const char* run = p_;
  SkipWhiteSpace();
  if (p_ < end_) return true;
  FailEnd();
  if (run < end_) white_space_run_ = run;
  return false;
}

bool JsonScanner::FailEnd() {
  ran_out_ = true;
  white_space_run_ = nullptr;
  return Fail("unexpected end of JSON input" + At(p_));
}

bool JsonScanner::FailByte(std::string_view context) {
  if (p_ == end_) return FailEnd();
  return Fail("invalid character " + QuoteByte(static_cast<unsigned char>(*p_)) + " " + std::string(context) + At(p_));
}

bool JsonScanner::LiteralSlowly(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i, ++p_) {
    if (p_ == end_) return FailEnd();
    if (*p_ != word[i]) {
      return FailByte("in literal " + std::string(word) + " (expecting " +
                      QuoteByte(static_cast<unsigned char>(word[i])) + ")");
    }
  }
  return true;
}

bool JsonScanner::Digits(std::string_view context) {
  if (p_ == end_) return FailEnd();
  if (*p_ < '0' || *p_ > '9') return FailByte(context);
#if defined(__SSE2__)
  // Sixteen digits a step: a cost may have sixteen significant ones.
  while (end_ - p_ >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    if (const int mask = _mm_movemask_epi8(digit); mask != 0xFFFF) {
      p_ += __builtin_ctz(~static_cast<unsigned>(mask));
      return true;
    }
    p_ += 16;
  }
#endif
  while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
  return true;
}

bool JsonScanner::Number() {
  if (*p_ == '-') ++p_;
  if (p_ == end_) return FailEnd();
  if (*p_ == '0') {
    ++p_;
  } else if (!Digits("in numeric literal")) {
    return false;
  }
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (!Digits("after decimal point in numeric literal")) return false;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!Digits("in exponent of numeric literal")) return false;
  }
  return true;
}

bool JsonScanner::Hex4(char32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i, ++p_) {
    if (p_ == end_) return FailEnd();
    const int digit = HexValue(*p_);
    if (digit < 0) return FailByte("in \\u hexadecimal character escape");
    value = (value << 4) | static_cast<char32_t>(digit);
  }
  return true;
}

// At a backslash inside a string: decodes the escape onto out.
bool JsonScanner::Escape(std::string& out) {
  ++p_;
  if (p_ == end_) return FailEnd();
  const char c = *p_++;
  switch (c) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: --p_; return FailByte("in string escape code");
  }
  char32_t code_point;
  if (!Hex4(code_point)) return false;
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    // A high surrogate counts only with a low one escaped right after it;
    // otherwise it is replaced and whatever follows is read on its own.
    if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
      char32_t low = 0;
      bool hex = true;
      for (int i = 2; i < 6 && hex; ++i) {
        const int digit = HexValue(p_[i]);
        hex = digit >= 0;
        low = (low << 4) | static_cast<char32_t>(hex ? digit : 0);
      }
      if (hex && low >= 0xDC00 && low <= 0xDFFF) {
        p_ += 6;
        text::AppendUtf8(out, 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00));
        return true;
      }
    }
    out.append(kReplacement, 3);
  } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
    out.append(kReplacement, 3);
  } else {
    text::AppendUtf8(out, code_point);
  }
  return true;
}

namespace {

// The byte a two-character escape stands for, by the character after the
// backslash; 0 where that is no such escape ('u' included).
constexpr auto kEscaped = [] {
  std::array<char, 256> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

// A hexadecimal digit's value; 0x10 for any other byte.
constexpr auto kHexDigit = [] {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = 0x10;
  for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<std::uint8_t>(c);
  for (int c = 0; c < 6; ++c) table['a' + c] = table['A' + c] = static_cast<std::uint8_t>(10 + c);
  return table;
}();

// The four hexadecimal digits at p as a code unit, or a value above 0xFFFF
// when one of them is not a digit.
std::uint32_t HexUnit(const char* p) {
  auto digit = [&](int i) { return std::uint32_t{kHexDigit[static_cast<unsigned char>(p[i])]}; };
  const std::uint32_t d0 = digit(0), d1 = digit(1), d2 = digit(2), d3 = digit(3);
  return ((d0 | d1 | d2 | d3) & 0x10) != 0 ? 0x10000 : (d0 << 12) | (d1 << 8) | (d2 << 4) | d3;
}

#if defined(__SSE2__)
// Whether the 16 bytes at p begin with two \u escapes of code units that are
// no surrogates ("\u0420\u043e"), and those units then: a script other than
// Latin comes as runs of them, read two a step.
bool TwoEscapedUnits(const char* p, std::uint32_t& first, std::uint32_t& second) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i shape = _mm_setr_epi8('\\', 'u', 0, 0, 0, 0, '\\', 'u', 0, 0, 0, 0, 0, 0, 0, 0);
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, shape)) & 0xC3) != 0xC3) return false;
  // A digit's value, and a letter's (either case) less ten; each a hexadecimal
  // digit exactly when it is at most 9, or 5.
  const __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  if ((_mm_movemask_epi8(_mm_or_si128(is_digit, is_letter)) & 0x0F3C) != 0x0F3C) return false;
  const __m128i nibbles =
      _mm_or_si128(_mm_and_si128(is_digit, digit), _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  // Each pair of digits into its byte, in the low byte of its 16-bit lane.
  const __m128i pairs =
      _mm_and_si128(_mm_or_si128(_mm_slli_epi16(nibbles, 4), _mm_srli_epi16(nibbles, 8)), _mm_set1_epi16(0xFF));
  const auto lane = [&]<int kLane>() { return static_cast<std::uint32_t>(_mm_extract_epi16(pairs, kLane)); };
  first = (lane.template operator()<1>() << 8) | lane.template operator()<2>();
  second = (lane.template operator()<4>() << 8) | lane.template operator()<5>();
  return (first & 0xF800) != 0xD800 && (second & 0xF800) != 0xD800;
}
#endif

// Whether a \u escape's unit (0x10000 for a bad digit) stands for itself: no surrogate.
bool IsPlainUnit(std::uint32_t unit) { return unit < 0xD800 || (unit > 0xDFFF && unit <= 0xFFFF); }

// At a backslash with 6 bytes at hand: puts at put what the escapes there
// stand for, one short escape or a run of \u escapes of units that are no
// surrogates (text in another script comes as such runs, read two a step),
// while put is at most put_last (an escape puts at most 6 bytes). Returns
// where the scan goes on; null, nothing put, for an escape it leaves to the
// caller: a surrogate or a bad one.
[[gnu::always_inline]] inline const char* PutEscapes(const char* p, const char* end, char*& put, const char* put_last) {
  if (const char escaped = kEscaped[static_cast<unsigned char>(p[1])]; escaped != 0) {
    *put++ = escaped;
    return p + 2;
  }
  if (p[1] != 'u') return nullptr;
  const char* const start = p;
#if defined(__SSE2__)
  std::uint32_t first, second;
  while (end - p >= 16 && put <= put_last && TwoEscapedUnits(p, first, second)) {
    put = text::EncodeUtf8(text::EncodeUtf8(put, first), second);
    p += 12;
  }
#endif
  std::uint32_t unit;
  while (end - p >= 6 && p[0] == '\\' && p[1] == 'u' && put <= put_last && IsPlainUnit(unit = HexUnit(p + 2))) {
    put = text::EncodeUtf8(put, unit);
    p += 6;
  }
  return p == start ? nullptr : p;
}

// Makes text hold the size bytes at bytes. The decoder reuses one record for
// element after element, and a field's text often has the length of the one
// before (or is the same): it is then written over in place, without a call.
[[gnu::always_inline]] inline void PutText(std::string& text, const char* bytes, std::size_t size) {
  if (text.size() != size) {
    text.clear();
    text.append(bytes, size);
    return;
  }
  char* out = text.data();
  // Two moves of one word size that overlap in the middle cover any size from
  // that word's up to twice it.
  auto move = [&]<typename Word>(Word) {
    Word head, tail;
    std::memcpy(&head, bytes, sizeof(Word));
    std::memcpy(&tail, bytes + size - sizeof(Word), sizeof(Word));
    std::memcpy(out, &head, sizeof(Word));
    std::memcpy(out + size - sizeof(Word), &tail, sizeof(Word));
  };
  if (size > 16) {
    std::memcpy(out, bytes, size);
  } else if (size >= 8) {
    move(std::uint64_t{});
  } else if (size >= 4) {
    move(std::uint32_t{});
  } else if (size >= 2) {
    move(std::uint16_t{});
  } else if (size == 1) {
    out[0] = bytes[0];
  }
}

}  // namespace

// The rest of a string whose plain start, from start on, has been skipped:
// escapes, non-ASCII bytes, the closing quote. Decoded bytes gather in a
// small buffer, so an escape or a character costs a few stores; a text that
// fits goes to out at once at the end, a longer one in batches. Whatever is
// not plainly right (the end of the bytes in an escape, a bad escape) goes the
// careful way, Escape, which also words the failure.
bool JsonScanner::StringTail(std::string& out, const char* start) {
  constexpr std::size_t kBatch = 256;
  char batch[kBatch + 16];
  char* put = batch;
  bool batches = false;  // out holds the text up to the buffer's bytes
  auto flush = [&] {
    if (!batches) out.clear();
    batches = true;
    out.append(batch, static_cast<std::size_t>(put - batch));
    put = batch;
  };
  // Bytes of the body as they stand.
  auto copy = [&](const char* from, std::size_t count) {
    if (count > kBatch - static_cast<std::size_t>(put - batch)) {
      flush();
      if (count > kBatch) {
        out.append(from, count);
        return;
      }
    }
    // Most runs are short: one 16-byte move where the bytes reach that far
    // (the buffer has 16 bytes to spare past kBatch).
    if (count <= 16 && end_ - from >= 16) {
      std::memcpy(put, from, 16);
    } else {
      std::memcpy(put, from, count);
    }
    put += count;
  };
  copy(start, static_cast<std::size_t>(p_ - start));
  for (;;) {
    if (put - batch > static_cast<std::ptrdiff_t>(kBatch)) flush();
    if (p_ == end_) return FailEnd();
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      if (batches) {
        flush();
      } else {
        PutText(out, batch, static_cast<std::size_t>(put - batch));
      }
      return true;
    }
    if (c == '\\') {
      if (end_ - p_ >= 6) {
        if (const char* next = PutEscapes(p_, end_, put, batch + kBatch)) {
          p_ = next;
          continue;
        }
      }
      // A surrogate, a bad escape or one cut short: read one at a time.
      flush();
      if (!Escape(out)) return false;
    } else if (c < 0x20) {
      return FailByte("in string literal");
    } else if (c < 0x80) {
      const char* run = p_;
      p_ = SkipPlainAscii(p_ + 1, end_);
      copy(run, static_cast<std::size_t>(p_ - run));
    } else {
      // A run of well-formed characters, plain ASCII ones among them, is
      // copied as it stands; a byte that is not UTF-8 becomes a replacement.
      const char* run = p_;
      while (p_ < end_) {
        const auto b = static_cast<unsigned char>(*p_);
        if (b < 0x80) {
          if (!IsPlainAscii(b)) break;
          ++p_;
        } else if (const std::size_t length = text::Utf8Length(p_, end_); length != 0) {
          p_ += length;
        } else {
          break;
        }
      }
      copy(run, static_cast<std::size_t>(p_ - run));
      if (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x80) {
        std::memcpy(put, kReplacement, 3);
        put += 3;
        ++p_;
      }
    }
  }
}

bool JsonScanner::String(std::string& out) {
  const char* start = ++p_;
#if defined(__SSE2__)
  // Most strings are plain and shorter than 16 bytes: one look finds the
  // closing quote.
  if (end_ - start >= 16) {
    if (const unsigned mask = NotPlainBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(start))); mask != 0) {
      const int length = __builtin_ctz(mask);
      if (start[length] == '"') {
        PutText(out, start, static_cast<std::size_t>(length));
        p_ = start + length + 1;
        return true;
      }
    }
  }
#endif
  p_ = SkipPlainAscii(start, end_);
  if (p_ < end_ && *p_ == '"') {
    PutText(out, start, static_cast<std::size_t>(p_ - start));
    ++p_;
    return true;
  }
  return StringTail(out, start);
}

char* JsonScanner::StringInto(char* out, char* limit) {
#if defined(__SSE2__)
  const char* p = p_ + 1;
  char* put = out;
  for (;;) {
    // Every step, whatever it meets, has 16 bytes to read and to put.
    if (end_ - p < 16 || limit - put < 16) return nullptr;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(put), bytes);
    const unsigned mask = NotPlainBytes(bytes);
    if (mask == 0) {
      p += 16;
      put += 16;
      continue;
    }
    const auto run = static_cast<unsigned>(__builtin_ctz(mask));
    p += run;
    put += run;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      p_ = p + 1;
      return put;
    }
    // What follows reads and puts at most 6 bytes.
    if (end_ - p < 16 || limit - put < 16) return nullptr;
    if (c >= 0x80) {
      // A character of more than one byte, as it stands.
      const std::size_t length = text::Utf8Length(p, end_);
      if (length == 0) return nullptr;
      std::memcpy(put, p, text::kMaxUtf8Length);
      p += length;
      put += length;
      continue;
    }
    if (c != '\\') return nullptr;
    const char* next = PutEscapes(p, end_, put, limit - 16);
    if (next == nullptr) return nullptr;
    p = next;
  }
#else
  (void)out;
  (void)limit;
  return nullptr;
#endif
}

bool JsonScanner::Key(std::string_view& key) {
  const char* start = ++p_;
  p_ = SkipPlainAscii(start, end_);
  if (p_ < end_ && *p_ == '"') {
    key = std::string_view(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    return true;
  }
  if (!StringTail(key_scratch_, start)) return false;
  key = key_scratch_;
  return true;
}

// Checks a string without keeping it: bytes that are not UTF-8 are no syntax error.
bool JsonScanner::SkipString() {
  ++p_;
  for (;;) {
    p_ = SkipPlainAscii(p_, end_);
    if (p_ == end_) return FailEnd();
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      ++p_;
      if (p_ == end_) return FailEnd();
      if (*p_ == 'u') {
        ++p_;
        char32_t unused;
        if (!Hex4(unused)) return false;
      } else {
        switch (*p_) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't': ++p_; break;
          default: return FailByte("in string escape code");
        }
      }
    } else if (c < 0x20) {
      return FailByte("in string literal");
    } else {
      ++p_;
    }
  }
}

bool JsonScanner::FailDepth() { return Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels" + At(p_)); }

bool JsonScanner::MemberKeyToValue() {
  if (*p_ != '"') return FailByte("looking for beginning of object key string");
  return SkipString() && ColonToValue();
}

bool JsonScanner::ColonToValueSlowly() {
  if (!SkipWhiteSpaceToMore()) return false;
  if (*p_ != ':') return FailByte("after object key");
  ++p_;
  return SkipWhiteSpaceToMore();
}

bool JsonScanner::SkipValue() {
  const std::size_t base = stack_.size();
  for (;;) {
    // At the start of a value.
    switch (*p_) {
      case '{':
      case '[': {
        const char open = *p_;
        if (!Open()) return false;
        if (*p_ == (open == '{' ? '}' : ']')) {
          ++p_;
          --depth_;
          break;
        }
        stack_ += open;
        if (open == '{' && !MemberKeyToValue()) return false;
        continue;
      }
      case '"':
        if (!SkipString()) return false;
        break;
      case 't':
        if (!Literal("true")) return false;
        break;
      case 'f':
        if (!Literal("false")) return false;
        break;
      case 'n':
        if (!Literal("null")) return false;
        break;
      default:
        if (*p_ != '-' && (*p_ < '0' || *p_ > '9')) return FailByte("looking for beginning of value");
        if (!Number()) return false;
        break;
    }
    // After a value: close containers, or move on to the next element or member.
    for (;;) {
      if (stack_.size() == base) return true;
      if (!SkipWhiteSpaceToMore()) return false;
      const char container = stack_.back();
      if (*p_ == ',') {
        ++p_;
        if (!SkipWhiteSpaceToMore()) return false;
        if (container == '{' && !MemberKeyToValue()) return false;
        break;
      }
      if (*p_ == (container == '[' ? ']' : '}')) {
        ++p_;
        --depth_;
        stack_.pop_back();
        continue;
      }
      return FailByte(container == '[' ? "after array element" : "after object key:value pair");
    }
  }
}

bool JsonScanner::AfterTopLevelValue() {
  SkipWhiteSpace();
  if (p_ != end_) return FailByte("after top-level value");
  return true;
}

}  // namespace varnholt::tracers::decode
