// Hand-written JSON reader: no general-purpose library combines these rules (whole-body syntax
// check with the first kind mismatch reported last, case-folded keys, merging repeated keys,
// float32 straight from the decimal text), so it decodes straight into the records.
//
// One pass does both jobs. A syntax error stops the pass at once; a value of the wrong kind is
// validated, skipped and remembered, and the pass goes on. So a syntax error anywhere wins over
// any mismatch before it, and the first mismatch in document order is the one reported.
//
// Recursion follows only the record description (list, record, nested record, list of texts:
// a handful of frames). Everything the description does not name, however deep, is skipped by
// an iterative loop with its own stack on the heap, so a 10000-deep body needs no more machine
// stack than a flat one; no small-stack thread test is needed for that reason.
#include "tracers/phone_trace_decode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include <utf8proc.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnholt::tracers {
namespace {

constexpr int kMaxDepth = 10000;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Where a value goes, for the mismatch message. A chain of these lives on the machine stack
// and is turned into text only for the first mismatch.
struct Path {
  const Path* parent = nullptr;
  std::string_view field;  // empty for an element of a list
  std::size_t index = 0;   // the element's place when field is empty
};

template <typename T>
constexpr std::string_view TypeName() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return "list of strings";
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else {
    static_assert(DescribedRecord<T>, "a field kind the reader does not know");
    return "object";
  }
}

std::string_view KindOf(char c) {
  switch (c) {
    case '{': return "object";
    case '[': return "array";
    case '"': return "string";
    case 't':
    case 'f': return "bool";
    case 'n': return "null";
    default: return "number";
  }
}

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

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 2);
  } else if (cp < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 4);
  }
}

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the byte at p starts none:
// then that one byte is replaced and the next one is looked at afresh.
std::size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  auto cont = [&](std::size_t i, unsigned char lo, unsigned char hi) {
    return p + i < end && p[i] >= lo && p[i] <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;  // no encoded surrogates
    return cont(1, lo, hi) && cont(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// Decodes one code point of text that is known to be well-formed UTF-8 (keys after unescaping).
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  const std::size_t n = Utf8SequenceLength(p, reinterpret_cast<const unsigned char*>(text.data() + text.size()));
  if (n <= 1) {
    ++i;
    return n == 1 ? p[0] : 0xFFFD;
  }
  char32_t cp = p[0] & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  i += n;
  return cp;
}

// Simple case folding, one code point to one: upper then lower maps every member of a case
// orbit (k, K, KELVIN SIGN; s, S, LONG S) to the same code point, and never expands (no ß->ss).
// The two Turkic I's are the exception: upper then lower would take both to i, but simple
// folding leaves them alone.
char32_t Fold(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
  if (cp == 0x130 || cp == 0x131) return cp;
  const auto folded = utf8proc_tolower(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
  return static_cast<char32_t>(folded);
}

bool FoldEquals(std::string_view key, std::string_view json_key) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < key.size() && j < json_key.size()) {
    if (Fold(NextCodePoint(key, i)) != Fold(NextCodePoint(json_key, j))) return false;
  }
  return i == key.size() && j == json_key.size();
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// Skips eight bytes at a time while none of them is a quote, a backslash, a control byte or a
// non-ASCII byte; the caller looks at the bytes from the returned place one by one.
const char* SkipPlainAscii(const char* p, const char* end) {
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
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
    ++p;
  }
  return p;
}

// Where the top-level array stands between two of its elements.
enum class Next {
  kFirstElement,  // after '[': an element or ']'
  kElement,       // after ',': an element
  kEnd,           // after ']': white space only
};

// A point between two elements from which decoding can go on later, and what had been decoded
// up to it.
struct Resume {
  Next next = Next::kFirstElement;
  const char* at = nullptr;
  std::size_t records = 0;
  bool mismatch = false;  // the first mismatch had been found
};

// Decodes the bytes at hand, which start at offset base of the body; mismatch is the first one
// found before them. Running into the end of the bytes is reported like any syntax error, and
// RanOut() tells it apart: with more bytes to come, that attempt is simply made again later.
class Decoder {
 public:
  Decoder(std::string_view bytes, std::size_t base, std::string mismatch)
      : begin_(bytes.data()),
        p_(bytes.data()),
        end_(bytes.data() + bytes.size()),
        base_(base),
        mismatch_(std::move(mismatch)) {}

  bool RanOut() const { return ran_out_; }
  std::string TakeError() { return std::move(error_); }
  std::string TakeMismatch() { return std::move(mismatch_); }

  // A top-level value that is no array (null, or any kind that is refused), with all that
  // follows it. p_ is at the first byte that is not white space, or at the end.
  bool OtherTopLevelValue() {
    if (end_ - p_ >= 3 && Offset(p_) == 0 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) {
      return Fail("byte order mark before the JSON text" + At(p_));
    }
    if (!SkipWhiteSpaceToMore()) return false;
    if (!(*p_ == 'n' ? Literal("null") : WrongKind("array", nullptr))) return false;
    return AfterTopLevelValue();
  }

  // The top-level array from p_ on, after its '['; resume says what comes next. Each element is
  // decoded into a new record at the end of records. Before each element resume is brought up
  // to date, so that when the bytes run out it tells where to take up again.
  bool ArrayElements(std::vector<PhoneTraceResponse>& records, Resume& resume) {
    depth_ = 1;
    for (;;) {
      resume.at = p_;
      resume.records = records.size();
      resume.mismatch = !mismatch_.empty();
      switch (resume.next) {
        case Next::kFirstElement:
          if (!SkipWhiteSpaceToMore()) return false;
          if (*p_ == ']') {
            ++p_;
            resume.next = Next::kEnd;
          } else {
            resume.next = Next::kElement;
          }
          continue;
        case Next::kElement: {
          if (!SkipWhiteSpaceToMore()) return false;
          const Path element{nullptr, {}, records.size()};
          PhoneTraceResponse& record = records.emplace_back();
          bool ok;
          if (*p_ == '{') {
            ok = RecordMembers(record, &element);
          } else if (*p_ == 'n') {
            ok = Literal("null");
          } else {
            ok = WrongKind(TypeName<PhoneTraceResponse>(), &element);
          }
          if (!ok || !SkipWhiteSpaceToMore()) return false;
          if (*p_ == ',') {
            ++p_;
          } else if (*p_ == ']') {
            ++p_;
            resume.next = Next::kEnd;
          } else {
            return FailByte("after array element");
          }
          continue;
        }
        case Next::kEnd:
          return AfterTopLevelValue();
      }
    }
  }

 private:
  // ---- failures ----------------------------------------------------------------------------

  std::size_t Offset(const char* where) const { return base_ + static_cast<std::size_t>(where - begin_); }
  std::string At(const char* where) const { return " at offset " + std::to_string(Offset(where)); }

  bool Fail(std::string text) {
    error_ = std::move(text);
    return false;
  }
  bool FailEnd() {
    ran_out_ = true;
    return Fail("unexpected end of JSON input" + At(p_));
  }
  // The byte at p_ does not belong where it stands; context says what was expected.
  bool FailByte(std::string_view context) {
    if (p_ == end_) return FailEnd();
    return Fail("invalid character " + QuoteByte(static_cast<unsigned char>(*p_)) + " " + std::string(context) +
                At(p_));
  }

  void Mismatch(const char* value, std::string_view type, const Path* path, std::string_view detail = {}) {
    if (!mismatch_.empty()) return;
    std::string where;
    if (path == nullptr) {
      where = "the record list";
    } else {
      // Field names from the innermost outwards, then the record's place in the list.
      std::string fields;
      const Path* node = path;
      for (; node->parent != nullptr; node = node->parent) {
        const bool dot = !node->field.empty() && !fields.empty() && fields[0] != '[';
        fields.insert(0, node->field.empty() ? "[" + std::to_string(node->index) + "]"
                                             : std::string(node->field) + (dot ? "." : ""));
      }
      where = fields.empty() ? "record " + std::to_string(node->index)
                             : "field " + fields + " of record " + std::to_string(node->index);
    }
    mismatch_ = "cannot decode " + std::string(KindOf(*value)) + (detail.empty() ? "" : " " + std::string(detail)) +
                " into " + where + " (" + std::string(type) + ")" + At(value);
  }

  // ---- lexical pieces -----------------------------------------------------------------------

  void SkipWhiteSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Skips white space and fails at the end of the body: a value or a delimiter must follow.
  bool SkipWhiteSpaceToMore() {
    SkipWhiteSpace();
    return p_ < end_ || FailEnd();
  }

  bool Literal(std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i, ++p_) {
      if (p_ == end_) return FailEnd();
      if (*p_ != word[i]) {
        return FailByte("in literal " + std::string(word) + " (expecting " +
                        QuoteByte(static_cast<unsigned char>(word[i])) + ")");
      }
    }
    return true;
  }

  bool Digits(std::string_view context) {
    if (p_ == end_) return FailEnd();
    if (*p_ < '0' || *p_ > '9') return FailByte(context);
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return true;
  }

  // Checks the number at p_ and moves past it.
  bool Number() {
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

  // Reads four hex digits after "\u"; p_ is at the first of them.
  bool Hex4(char32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      if (p_ == end_) return FailEnd();
      const int digit = HexValue(*p_);
      if (digit < 0) return FailByte("in \\u hexadecimal character escape");
      value = (value << 4) | static_cast<char32_t>(digit);
    }
    return true;
  }

  // p_ is at a backslash inside a string. Decodes the escape into out.
  bool Escape(std::string& out) {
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
    char32_t cp;
    if (!Hex4(cp)) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate counts only with a low one escaped right after it; otherwise it is
      // replaced and whatever follows is read on its own.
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
          AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
          return true;
        }
      }
      out.append(kReplacement, 3);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      out.append(kReplacement, 3);
    } else {
      AppendUtf8(out, cp);
    }
    return true;
  }

  // The rest of a string after its plain ASCII start: escapes, non-ASCII bytes, the closing quote.
  bool StringTail(std::string& out) {
    for (;;) {
      if (p_ == end_) return FailEnd();
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!Escape(out)) return false;
      } else if (c < 0x20) {
        return FailByte("in string literal");
      } else if (c < 0x80) {
        const char* run = p_;
        p_ = SkipPlainAscii(p_ + 1, end_);
        out.append(run, p_);
      } else {
        const std::size_t n = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p_),
                                                 reinterpret_cast<const unsigned char*>(end_));
        if (n == 0) {
          out.append(kReplacement, 3);
          ++p_;
        } else {
          out.append(p_, n);
          p_ += n;
        }
      }
    }
  }

  // p_ is at the opening quote. Replaces out with the decoded text.
  bool String(std::string& out) {
    const char* start = ++p_;
    p_ = SkipPlainAscii(start, end_);
    out.assign(start, p_);
    if (p_ < end_ && *p_ == '"') {
      ++p_;
      return true;
    }
    return StringTail(out);
  }

  // Like String, but a plain key is handed back as a view of the body, with no copy.
  bool Key(std::string_view& key) {
    const char* start = ++p_;
    p_ = SkipPlainAscii(start, end_);
    if (p_ < end_ && *p_ == '"') {
      key = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return true;
    }
    key_scratch_.assign(start, p_);
    if (!StringTail(key_scratch_)) return false;
    key = key_scratch_;
    return true;
  }

  // Checks a string without keeping it: bytes that are not UTF-8 are no syntax error.
  bool SkipString() {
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
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': ++p_; break;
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

  bool Open() {
    if (++depth_ > kMaxDepth) {
      return Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels" + At(p_));
    }
    ++p_;
    return SkipWhiteSpaceToMore();
  }

  // Checks one whole value at p_, of any kind and depth, and moves past it. Iterative: the
  // open containers are kept in stack_ ('[' or '{'), not in machine stack frames.
  bool SkipValue() {
    const std::size_t base = stack_.size();
    for (;;) {
      // p_ is at the start of a value.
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
      // After a value: close containers or move on to the next element or member.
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

  // p_ is where a member's key must start; checks the key and the colon and stops at the value.
  bool MemberKeyToValue() {
    if (*p_ != '"') return FailByte("looking for beginning of object key string");
    return SkipString() && ColonToValue();
  }

  // p_ is just after a member's key; checks the colon and stops at the value.
  bool ColonToValue() {
    if (!SkipWhiteSpaceToMore()) return false;
    if (*p_ != ':') return FailByte("after object key");
    ++p_;
    return SkipWhiteSpaceToMore();
  }

  // A value of the wrong kind: checked, skipped and remembered if it is the first.
  bool WrongKind(std::string_view type, const Path* path) {
    const char* value = p_;
    if (!SkipValue()) return false;
    Mismatch(value, type, path);
    return true;
  }

  // ---- containers ---------------------------------------------------------------------------

  // p_ is at '[' or '{'. Calls item(index) with p_ at each item's first byte, until close.
  template <typename Item>
  bool Items(char close, std::string_view after_item, Item&& item) {
    if (!Open()) return false;
    for (std::size_t index = 0;; ++index) {
      if (index == 0 && *p_ == close) break;
      if (!item(index)) return false;
      if (!SkipWhiteSpaceToMore()) return false;
      if (*p_ == close) break;
      if (*p_ != ',') return FailByte(after_item);
      ++p_;
      if (!SkipWhiteSpaceToMore()) return false;
    }
    ++p_;
    --depth_;
    return true;
  }

  // p_ is at '['. Calls element(index) with p_ at each element's first byte.
  template <typename Element>
  bool Elements(Element&& element) {
    return Items(']', "after array element", element);
  }

  // p_ is at '{'. Calls member(key) with p_ at each member value's first byte.
  template <typename Member>
  bool Members(Member&& member) {
    return Items('}', "after object key:value pair", [&](std::size_t) {
      if (*p_ != '"') return FailByte("looking for beginning of object key string");
      std::string_view key;
      return Key(key) && ColonToValue() && member(key);
    });
  }

  // ---- values by field kind ------------------------------------------------------------------
  // Each is called with p_ at the value's first byte. null leaves a value as it is (a list
  // becomes empty); any other kind that does not fit is a mismatch.

  bool Value(bool& flag, const Path* path) {
    switch (*p_) {
      case 't':
        if (!Literal("true")) return false;
        flag = true;
        return true;
      case 'f':
        if (!Literal("false")) return false;
        flag = false;
        return true;
      case 'n': return Literal("null");
      default: return WrongKind(TypeName<bool>(), path);
    }
  }

  bool Value(std::string& text, const Path* path) {
    if (*p_ == '"') return String(text);
    if (*p_ == 'n') return Literal("null");
    return WrongKind(TypeName<std::string>(), path);
  }

  bool Value(std::vector<std::string>& list, const Path* path) {
    if (*p_ == 'n') {
      if (!Literal("null")) return false;
      list.clear();
      return true;
    }
    if (*p_ != '[') return WrongKind(TypeName<std::vector<std::string>>(), path);
    // A later array replaces the list whole: a null element is an empty text here too.
    list.clear();
    return Elements([&](std::size_t index) {
      std::string& text = list.emplace_back();
      if (*p_ == '"') return String(text);
      if (*p_ == 'n') return Literal("null");
      const Path element{path, {}, index};
      return WrongKind(TypeName<std::string>(), &element);
    });
  }

  bool Value(float& single, const Path* path) {
    if (*p_ == 'n') return Literal("null");
    if (*p_ != '-' && (*p_ < '0' || *p_ > '9')) return WrongKind(TypeName<float>(), path);
    const char* start = p_;
    if (!Number()) return false;
    float value = 0;
    const auto [ptr, ec] = std::from_chars(start, p_, value);
    if (ec == std::errc() && ptr == p_ && !std::isinf(value)) {
      single = value;
    } else if (ec == std::errc::result_out_of_range && !AtLeastOne(start, p_)) {
      single = *start == '-' ? -0.0f : 0.0f;  // too small: rounds to zero, not a failure
    } else {
      // The number's text says why it does not fit; a huge one is shortened for the message only.
      std::string text(start, std::min<std::size_t>(static_cast<std::size_t>(p_ - start), 40));
      if (p_ - start > 40) text += "...";
      Mismatch(start, TypeName<float>(), path, text);
    }
    return true;
  }

  // Whether a well-formed JSON number's magnitude is 1 or more, judged from its text alone:
  // out of float32 range, that separates overflow from underflow.
  static bool AtLeastOne(const char* p, const char* end) {
    if (*p == '-') ++p;
    long long leading = 0;  // decimal exponent of the first non-zero digit
    bool found = false;
    const char* int_start = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    for (const char* d = int_start; d < p && !found; ++d) {
      if (*d != '0') {
        leading = (p - d) - 1;
        found = true;
      }
    }
    if (p < end && *p == '.') {
      ++p;
      const char* frac_start = p;
      while (p < end && *p >= '0' && *p <= '9') {
        if (!found && *p != '0') {
          leading = -((p - frac_start) + 1);
          found = true;
        }
        ++p;
      }
    }
    if (!found) return false;  // zero
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      const bool negative = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      for (; p < end; ++p) {
        if (exponent < 1'000'000'000'000LL) exponent = exponent * 10 + (*p - '0');  // saturates harmlessly
      }
      if (negative) exponent = -exponent;
    }
    return leading + exponent >= 0;
  }

  template <DescribedRecord Record>
  bool Value(Record& record, const Path* path) {
    if (*p_ == '{') return RecordMembers(record, path);
    if (*p_ == 'n') return Literal("null");
    return WrongKind(TypeName<Record>(), path);
  }

  // Fills record from the object at p_. Members update only the fields they name, so a
  // repeated nested object merges into what an earlier one set.
  template <DescribedRecord Record>
  bool RecordMembers(Record& record, const Path* path) {
    static constexpr auto kFields = Record::Fields();
    return Members([&](std::string_view key) {
      bool ok = true;
      auto try_field = [&](const auto& field, auto&& matches) {
        if (!matches(field.json_key)) return false;
        const Path field_path{path, field.name, 0};
        ok = Value(record.*(field.member), &field_path);
        return true;
      };
      const bool matched = std::apply(
          [&](const auto&... field) {
            auto exact = [&](std::string_view json_key) { return key == json_key; };
            auto folded = [&](std::string_view json_key) { return FoldEquals(key, json_key); };
            return (try_field(field, exact) || ...) || (try_field(field, folded) || ...);
          },
          kFields);
      return matched ? ok : SkipValue();
    });
  }

  // Only white space may follow the top-level value.
  bool AfterTopLevelValue() {
    SkipWhiteSpace();
    if (p_ != end_) return FailByte("after top-level value");
    return true;
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  const std::size_t base_;   // the body offset of begin_
  int depth_ = 0;
  std::string stack_;        // open containers of the value being skipped
  std::string key_scratch_;  // a key that needed unescaping
  std::string error_;        // the syntax error that stopped the pass
  std::string mismatch_;     // the first kind mismatch, reported once the pass is through
  bool ran_out_ = false;     // error_ is the end of the bytes at hand
};

// The record list of a large answer runs to hundreds of megabytes, and touching each fresh 4 KiB
// page of it for the first time costs a page fault, which together take longer than reading the
// JSON. Where the system offers it, the list's whole 2 MiB stretches are backed by huge pages,
// one fault each. Only advice: memory is the same, and nothing depends on it being taken.
void PreferHugePages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

// The array's elements are decoded as soon as each is complete. An attempt that runs into the
// end of the bytes at hand is undone back to the start of the element it was in (its record and
// any mismatch it found are dropped) and made again from there once more bytes have come. Up to
// that end the attempt read exactly the bytes the whole-body pass reads, so a syntax error found
// before it is the whole-body pass's error too, and final.
struct PhoneTraceResponseStream::State {
  enum class Phase {
    kStart,  // white space only so far
    kArray,  // inside or after the top-level array
    kOther,  // some other top-level value: kept whole for Finish
    kFailed,
  };

  // Decodes bytes, which follow everything decoded so far. With more to come, an element cut
  // off at their end is kept for the next attempt.
  void DecodeArray(std::string_view bytes, bool last) {
    Decoder decoder(bytes, offset, std::move(mismatch));
    Resume resume;
    resume.next = next;
    const bool ok = decoder.ArrayElements(records, resume);
    if (!ok && decoder.RanOut() && !last) {
      records.resize(resume.records);
      mismatch = resume.mismatch ? decoder.TakeMismatch() : std::string();
      next = resume.next;
      const auto done = static_cast<std::size_t>(resume.at - bytes.data());
      offset += done;
      if (bytes.data() == pending.data()) {
        pending.erase(0, done);
      } else {
        pending.assign(resume.at, bytes.size() - done);
      }
      // An element that is still cut off is looked at again only once the bytes kept have
      // doubled, so that a huge element arriving in small pieces costs linear time, not quadratic.
      retry_at = 2 * pending.size();
      return;
    }
    mismatch = decoder.TakeMismatch();
    if (!ok) return Fail(decoder.TakeError());
    next = Next::kEnd;
    offset += bytes.size();
    pending.clear();
  }

  void Fail(std::string text) {
    phase = Phase::kFailed;
    error = std::move(text);
    // Nothing of these can reach the caller any more.
    std::vector<PhoneTraceResponse>().swap(records);
    std::string().swap(pending);
  }

  void Feed(std::string_view bytes) {
    if (phase == Phase::kStart) {
      std::size_t i = 0;
      while (i < bytes.size() && IsWhiteSpace(bytes[i])) ++i;
      offset += i;
      bytes.remove_prefix(i);
      if (bytes.empty()) return;
      if (bytes[0] != '[') {
        phase = Phase::kOther;
      } else {
        phase = Phase::kArray;
        ++offset;
        bytes.remove_prefix(1);
        // A full record takes some 350 bytes of JSON, so one slot per 256 bytes holds a real
        // answer without moving records around as the list grows, and a reservation never
        // exceeds a small multiple of the body (pages never written cost no memory).
        try {
          records.reserve(std::max(expected, bytes.size()) / 256);
          PreferHugePages(records.data(), records.capacity() * sizeof(PhoneTraceResponse));
        } catch (...) {
          // A size that cannot be had up front (a server may declare any length): the list
          // grows as records come instead.
        }
      }
    }
    switch (phase) {
      case Phase::kStart:
      case Phase::kFailed:
        return;
      case Phase::kOther:
        pending.append(bytes);
        return;
      case Phase::kArray:
        if (bytes.empty()) return;
        if (pending.empty()) {
          DecodeArray(bytes, false);  // straight from the caller's bytes; only a cut-off tail is copied
        } else {
          pending.append(bytes);
          if (pending.size() >= retry_at) DecodeArray(pending, false);
        }
        return;
    }
  }

  ErrorOr<std::vector<PhoneTraceResponse>> Finish() {
    switch (phase) {
      case Phase::kStart:
      case Phase::kOther: {
        Decoder decoder(pending, offset, std::string());
        const bool ok = decoder.OtherTopLevelValue();
        mismatch = decoder.TakeMismatch();
        if (!ok) Fail(decoder.TakeError());
        break;
      }
      case Phase::kArray:
        DecodeArray(pending, true);
        break;
      case Phase::kFailed:
        break;
    }
    if (phase == Phase::kFailed) return Error(std::move(error));
    if (!mismatch.empty()) return Error(std::move(mismatch));
    return std::move(records);
  }

  Phase phase = Phase::kStart;
  Next next = Next::kFirstElement;
  std::size_t offset = 0;    // the body offset of pending's first byte
  std::string pending;       // bytes received but not yet decoded
  std::size_t retry_at = 0;  // how many bytes pending needs before the next attempt
  std::size_t expected = 0;
  std::vector<PhoneTraceResponse> records;
  std::string mismatch;      // the first kind mismatch so far
  std::string error;         // the syntax error, once phase is kFailed
};

PhoneTraceResponseStream::PhoneTraceResponseStream() : state_(std::make_unique<State>()) {}
PhoneTraceResponseStream::~PhoneTraceResponseStream() = default;

void PhoneTraceResponseStream::ExpectBytes(std::size_t body_size) { state_->expected = body_size; }

void PhoneTraceResponseStream::Feed(std::string_view bytes) { state_->Feed(bytes); }

ErrorOr<std::vector<PhoneTraceResponse>> PhoneTraceResponseStream::Finish() { return state_->Finish(); }

ErrorOr<std::vector<PhoneTraceResponse>> DecodePhoneTraceResponses(std::string_view body) {
  PhoneTraceResponseStream stream;
  stream.Feed(body);
  return stream.Finish();
}

}  // namespace varnholt::tracers
