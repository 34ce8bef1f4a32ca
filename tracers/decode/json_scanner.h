// The syntax half of reading the lookup service's answer: a JSON scanner over
// the bytes at hand.
//
// It checks JSON syntax (RFC 8259) as it goes, reads strings (escapes decoded,
// each byte that is not UTF-8 replaced by U+FFFD) and numbers, and skips whole
// values of any depth without recursion: the open containers of a skipped
// value are kept on a heap stack, so a deeply nested body needs no more machine
// stack than a flat one. Nesting deeper than kMaxDepth fails.
//
// Every method is called with the scanner at the first byte of what it reads
// and returns false on the first failure, whose text names the byte offset in
// the whole body ("invalid character 'x' after object key at offset 42").
// Running into the end of the bytes at hand is a failure too; RanOut() tells
// it apart, so that a caller with more bytes to come can try again from an
// earlier point. What the record binding does with the values is in
// record_decoder.h. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnholt::tracers::decode {

// Whether n bytes at a and b are the same. Up to 16 bytes it compares two
// overlapping words, without a call into the C library: keys and the bytes
// between values are that short, and with n known when compiling this is a
// few instructions.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  auto same = [&]<typename Word>(Word) {
    Word a1, a2, b1, b2;
    std::memcpy(&a1, a, sizeof(Word));
    std::memcpy(&b1, b, sizeof(Word));
    std::memcpy(&a2, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b2, b + n - sizeof(Word), sizeof(Word));
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
  };
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) return same(std::uint64_t{});
  if (n >= 4) return same(std::uint32_t{});
  if (n >= 2) return same(std::uint16_t{});
  return n == 0 || *a == *b;
}

#if defined(__SSE2__)
// Of 16 bytes, those that end a run of plain text in a string, as a bit
// mask: a quote, a backslash, a control byte or a byte past ASCII (as signed
// bytes those are negative: below a blank, like the control bytes).
inline unsigned NotPlainBytes(__m128i bytes) {
  const __m128i special =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                   _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// A member's key and colon as they stand in compact JSON ("key":), or with
// the byte before them (,"key": after a value, {"key": opening an object),
// for a quick look at whether they stand next: at most 16 bytes, padded with
// zeros; size 0 for none, or a key too long, which never matches that way.
struct QuotedKey {
  char bytes[16] = {};
  std::uint32_t size = 0;

  constexpr QuotedKey() = default;
  constexpr explicit QuotedKey(std::string_view key, char before = 0) {
    const std::size_t lead = before != 0 ? 2 : 1;
    if (lead + key.size() + 2 > sizeof bytes) return;
    if (before != 0) bytes[0] = before;
    bytes[lead - 1] = '"';
    for (std::size_t i = 0; i < key.size(); ++i) bytes[lead + i] = key[i];
    bytes[lead + key.size()] = '"';
    bytes[lead + key.size() + 1] = ':';
    size = static_cast<std::uint32_t>(lead + key.size() + 2);
  }
};

class JsonScanner {
 public:
  static constexpr int kMaxDepth = 10000;

  // Bytes of the body left out of the bytes at hand: dropped bytes stood
  // just before the byte at `at`.
  struct Gap {
    std::size_t at;
    std::size_t dropped;
  };

  // bytes start at offset base of the body; gaps (sorted by at, outliving
  // the scanner) say which bytes of the body they leave out.
  JsonScanner(std::string_view bytes, std::size_t base, const std::vector<Gap>* gaps = nullptr) noexcept
      : begin_(bytes.data()), p_(bytes.data()), end_(bytes.data() + bytes.size()), base_(base), gaps_(gaps) {}

  // ---- where the scan stands ----

  const char* Here() const { return p_; }
  bool AtEnd() const { return p_ == end_; }
  // The byte at the scan; only when not AtEnd().
  char Peek() const { return *p_; }
  // Steps over a byte that the caller has looked at.
  void Advance() { ++p_; }
  // The bytes at hand from the scan on, and a step over count of them that
  // another reader has read.
  std::string_view Rest() const { return {p_, static_cast<std::size_t>(end_ - p_)}; }
  void Skip(std::size_t count) { p_ += count; }
  // The body offset of a place in the bytes at hand, and " at offset N".
  std::size_t Offset(const char* where) const {
    const auto at = static_cast<std::size_t>(where - begin_);
    std::size_t offset = base_ + at;
    if (gaps_ != nullptr) {
      for (const Gap& gap : *gaps_) {
        if (gap.at <= at) offset += gap.dropped;
      }
    }
    return offset;
  }
  std::string At(const char* where) const;
  // Containers open around the scan; a caller that starts inside one sets it.
  void SetDepth(int depth) { depth_ = depth; }
  // Goes back to an earlier place (where nothing but strings and numbers were
  // read since), forgetting a failure met after it.
  void Rewind(const char* at) {
    p_ = at;
    error_.clear();
    ran_out_ = false;
    white_space_run_ = nullptr;
  }
  // Moves past the N bytes at bytes if they stand next; the scan stays
  // otherwise. N is known when compiling, so the comparison is a few loads.
  template <std::size_t N>
  bool Expect(const char* bytes) {
    if (static_cast<std::size_t>(end_ - p_) < N || !SameBytes(p_, bytes, N)) return false;
    p_ += N;
    return true;
  }
  template <std::size_t M>
  bool Expect(const char (&literal)[M]) {
    return Expect<M - 1>(literal);
  }

  // ---- failure ----

  bool Fail(std::string text);
  // The bytes at hand ended where more were needed.
  bool FailEnd();
  // The byte at the scan does not belong there; context says what was expected.
  bool FailByte(std::string_view context);
  bool RanOut() const { return ran_out_; }
  // Where the run of white space between two tokens began that the scan ran
  // out in; null when it ran out elsewhere, or right after a token.
  const char* WhiteSpaceRunAtEnd() const { return white_space_run_; }
  std::string TakeError() { return std::move(error_); }

  // ---- tokens ----

  void SkipWhiteSpace() {
    // Every white space byte is at most a space; most bytes that follow are
    // not, and compact JSON has none at all.
    if (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ') p_ = SkipWhiteSpaceRun(p_, end_);
  }
  // Skips white space; fails at the end, where a value or a delimiter must follow.
  [[gnu::always_inline]] bool SkipWhiteSpaceToMore() {
    // Compact JSON has none.
    if (p_<end_&& static_cast<unsigned char>(*p_)> ' ') return true;
    return SkipWhiteSpaceToMoreSlowly();
  }
  // true, false or null; word is the one expected.
  bool Literal(std::string_view word) {
    // The whole word at once where the bytes allow; byte by byte to say what is wrong.
    if (static_cast<std::size_t>(end_ - p_) >= word.size() && std::memcmp(p_, word.data(), word.size()) == 0) {
      p_ += word.size();
      return true;
    }
    return LiteralSlowly(word);
  }
  // Checks a number and moves past it; its text is [start, Here()).
  bool Number();
  // A string at its opening quote; replaces out with the decoded text.
  bool String(std::string& out);
  // A string at its opening quote, its decoded text put at out without a
  // std::string in between: sixteen bytes a step, each step's bytes put
  // whole (so up to 16 bytes of garbage may follow the text), none at or
  // past limit. Returns the text's end, the scan past the closing quote.
  // Null, the scan where it was, for a text this way does not read: one
  // within 16 bytes of the end of the bytes at hand, with a byte that is
  // not UTF-8, a control byte, an escaped surrogate or a bad escape, or that
  // would reach limit. String reads any text.
  char* StringInto(char* out, char* limit);
  // Like String, but a key without escapes or non-ASCII bytes is handed back
  // as a view of the bytes, with no copy; valid until the next Key.
  bool Key(std::string_view& key);
  // Moves past key and its colon if they stand next, exactly as quoted; the
  // scan stays otherwise.
  [[gnu::always_inline]] bool ExpectKey(const QuotedKey& key) {
    if (key.size == 0) return false;
#if defined(__SSE2__)
    if (end_ - p_ >= 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
      const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.bytes));
      const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, want)));
      const std::uint32_t mask = (std::uint32_t{1} << key.size) - 1;
      if ((same & mask) != mask) return false;
      p_ += key.size;
      return true;
    }
#endif
    if (static_cast<std::size_t>(end_ - p_) < key.size || std::memcmp(p_, key.bytes, key.size) != 0) return false;
    p_ += key.size;
    return true;
  }
  // After a member's key: the colon, then the scan stops at the value.
  bool ColonToValue() {
    // Compact JSON has the value right after the colon.
    if (end_ - p_ >= 2 && p_[0] == ':' && static_cast<unsigned char>(p_[1]) > ' ') {
      p_ += 1;
      return true;
    }
    return ColonToValueSlowly();
  }
  // One whole value of any kind and depth.
  bool SkipValue();
  // Only white space may follow the top-level value.
  bool AfterTopLevelValue();

  // ---- containers ----

  // At '[' or '{': one level deeper, past it and any white space, to the
  // first item or the closing byte.
  bool Open() {
    if (++depth_ > kMaxDepth) return FailDepth();
    ++p_;
    return SkipWhiteSpaceToMore();
  }
  // Past close, ']' or '}', if it stands at the scan: the container ends.
  bool Close(char close) {
    if (*p_ != close) return false;
    ++p_;
    --depth_;
    return true;
  }
  // After an item of the container that close ends: past the ',' and any
  // white space to the next item (more), or past close.
  template <char kClose>
  [[gnu::always_inline]] bool Next(bool& more) {
    // Compact JSON has the next item right after the comma, and most items
    // (keys, texts) are strings.
    if (end_ - p_ >= 2 && p_[0] == ',' && p_[1] == '"') {
      ++p_;
      more = true;
      return true;
    }
    if (!SkipWhiteSpaceToMore()) return false;
    if (*p_ == ',') {
      ++p_;
      more = true;
      return SkipWhiteSpaceToMore();
    }
    if (Close(kClose)) {
      more = false;
      return true;
    }
    return FailByte(kClose == '}' ? "after object key:value pair" : "after array element");
  }

 private:
  // Past the white space from p on: a few bytes as they come, a long run
  // sixteen bytes a step.
  static const char* SkipWhiteSpaceRun(const char* p, const char* end);
  bool SkipWhiteSpaceToMoreSlowly();
  bool LiteralSlowly(std::string_view word);
  bool FailDepth();
  bool Digits(std::string_view context);
  bool Hex4(char32_t& value);
  bool Escape(std::string& out);
  bool StringTail(std::string& out, const char* start);
  bool SkipString();
  bool MemberKeyToValue();
  bool ColonToValueSlowly();

  const char* const begin_;
  const char* p_;
  const char* const end_;
  const std::size_t base_;
  const std::vector<Gap>* const gaps_;
  int depth_ = 0;
  std::string stack_;        // open containers of the value being skipped, '[' or '{'
  std::string key_scratch_;  // a key that needed decoding
  std::string error_;
  bool ran_out_ = false;
  const char* white_space_run_ = nullptr;
};

}  // namespace varnholt::tracers::decode
