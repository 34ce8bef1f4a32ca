// The result file's row of one element of the answer, made straight from the
// element's bytes when it is in the shape the lookup service writes (compact
// JSON, every member present once in the record's order, each value of its
// field's kind: the decoder's fast path's shape,
// tracers/decode/compact_record_fast_path.h).
//
// The row is byte for byte the one that decoding the element and writing its
// record (csv_row.h) gives, without the record in between. A short text of
// plain ASCII, most of them, goes from the answer into the row as it stands,
// found, checked and moved in one 16-byte look; any other text, a list and a
// number are read by the decoder's own scanner and written by the row's own
// writers (a text with escapes decoded into room kept for it, not into a
// string). Whatever departs from the shape, or a row that would pass the
// room it is given, makes Write give up; the element is then decoded the
// usual way. One thread at a time.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "record/phone_trace_response.h"
#include "tracers/decode/json_scanner.h"
#include "tracers/decode/recent_numbers.h"
#include "writer/csv_field.h"
#include "writer/csv_row.h"
#include "writer/field_text.h"

namespace varnholt::writer {

class CompactRow {
 public:
  // At an element's '{': writes its row (line feed and all) at out, without
  // reaching limit, and moves the scan past the element's '}'; returns the
  // row's end. Null when the element departs from the shape or its row would
  // reach limit: the scan is then anywhere, and what lies at out is garbage.
  char* Write(tracers::decode::JsonScanner& scan, char* out, char* limit) {
    out_ = out;
    limit_ = limit;
    first_ = true;
    if (!Record<record::PhoneTraceResponse>(scan) || limit_ - out_ < 1) return nullptr;
    *out_++ = '\n';
    return out_;
  }

 private:
  // Room enough before any field for its comma and a flag, a number's text
  // or a short plain text, with the garbage their writers may put past them.
  static constexpr std::ptrdiff_t kLeafRoom = 1 + kFloatTextBound + kCsvFieldOverrun;
  // The most items of a list written as they stand.
  static constexpr std::size_t kPlainItems = 4;

  template <record::DescribedRecord R>
  bool Record(tracers::decode::JsonScanner& scan) {
    const bool members = [&]<std::size_t... I>(std::index_sequence<I...>) { return (Member<R, I>(scan) && ...); }
    (std::make_index_sequence<std::tuple_size_v<decltype(R::Fields())>>());
    return members && scan.Expect("}");
  }

  // The I-th member: its key (with the '{' or ',' before it) as one look, then its value.
  template <typename R, std::size_t I>
  bool Member(tracers::decode::JsonScanner& scan) {
    static constexpr auto kField = std::get<I>(R::Fields());
    static constexpr tracers::decode::QuotedKey kHead(kField.json_key, I == 0 ? '{' : ',');
    static_assert(kHead.size != 0, "a key too long to be matched in one look");
    if (!scan.ExpectKey(kHead)) return false;
    using Member = std::remove_cvref_t<decltype(std::declval<R&>().*(kField.member))>;
    if constexpr (record::DescribedRecord<Member>) {
      return Record<Member>(scan);
    } else {
      if (limit_ - out_ < kLeafRoom) return false;
      if (!first_) *out_++ = ',';
      first_ = false;
      return Leaf(scan, static_cast<Member*>(nullptr));
    }
  }

  bool Leaf(tracers::decode::JsonScanner& scan, bool*) {
    const bool value = !scan.Expect("false");
    if (value && !scan.Expect("true")) return false;
    out_ = WriteBoolText(out_, value);
    return true;
  }

  // A text that is plain ASCII as it stands in the answer: no escape, no
  // control or non-ASCII byte. Its bytes are the decoded text, and its field
  // needs quotes only for a comma or a leading blank, since the other bytes
  // that call for them cannot be among its own.
  struct PlainText {
    const char* bytes;
    std::size_t size;
    bool comma;
  };

  // At an opening quote: the text up to the closing quote if it is plain,
  // read sixteen bytes a step (so at least that many must be at hand past
  // every step's start, which the row's copy then relies on).
  static bool ReadPlain(std::string_view rest, PlainText& text) {
#if defined(__SSE2__)
    const char* const start = rest.data() + 1;
    const char* const end = rest.data() + rest.size();
    unsigned commas = 0;
    for (const char* p = start; end - p >= 16; p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const auto comma = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
      const unsigned mask = tracers::decode::NotPlainBytes(bytes);
      if (mask == 0) {
        commas |= comma;
        continue;
      }
      const auto size = static_cast<unsigned>(__builtin_ctz(mask));
      if (p[size] != '"') return false;
      commas |= comma & ((1u << size) - 1);
      text = {start, static_cast<std::size_t>(p - start) + size, commas != 0};
      return true;
    }
#endif
    (void)rest;
    (void)text;
    return false;
  }

  // Copies a plain text's bytes sixteen a step, as ReadPlain read them: up
  // to 15 bytes of garbage go past them.
  static char* PutPlain(char* out, const PlainText& text) {
    for (std::size_t at = 0; at < text.size; at += 16) std::memcpy(out + at, text.bytes + at, 16);
    return out + text.size;
  }

  bool Leaf(tracers::decode::JsonScanner& scan, std::string*) {
    if (scan.AtEnd() || scan.Peek() != '"') return false;
    if (PlainText text; ReadPlain(scan.Rest(), text)) {
      if (limit_ - out_ < static_cast<std::ptrdiff_t>(text.size + 2 + kCsvFieldOverrun)) return false;
      const bool quoted = text.comma || (text.size > 0 && text.bytes[0] == ' ');
      if (quoted) *out_++ = '"';
      out_ = PutPlain(out_, text);
      if (quoted) *out_++ = '"';
      scan.Skip(text.size + 2);
      return true;
    }
    // Any other text decoded into the room kept for it, or, when it does
    // not fit there or holds what only the scanner's general reading reads,
    // into a string.
    std::string_view decoded;
    if (char* end = scan.StringInto(decoded_.data(), decoded_.data() + decoded_.size())) {
      decoded = {decoded_.data(), static_cast<std::size_t>(end - decoded_.data())};
    } else if (scan.String(text_)) {
      decoded = text_;
    } else {
      return false;
    }
    if (limit_ - out_ < static_cast<std::ptrdiff_t>(CsvFieldBound(decoded.size()) + kCsvFieldOverrun)) return false;
    out_ = WriteCsvFieldPadded(out_, decoded);
    return true;
  }

  bool Leaf(tracers::decode::JsonScanner& scan, std::vector<std::string>*) {
    const char* list = scan.Here();
    if (!scan.Expect("[")) return false;
    // Lists are short, and their items mostly plain: written as they stand.
    PlainText plain[kPlainItems];
    std::size_t count = 0;
    bool all_plain = true;
    if (!scan.Expect("]")) {
      do {
        if (count == kPlainItems || scan.AtEnd() || scan.Peek() != '"' || !ReadPlain(scan.Rest(), plain[count])) {
          all_plain = false;
          break;
        }
        scan.Skip(plain[count++].size + 2);
      } while (scan.Expect(","));
      if (all_plain && !scan.Expect("]")) return false;
    }
    if (all_plain) {
      // The list's text needs quotes for the comma between two items, or one in its only item.
      std::size_t size = 2;
      for (std::size_t i = 0; i < count; ++i) size += plain[i].size + 1;
      if (limit_ - out_ < static_cast<std::ptrdiff_t>(size + 2 + kCsvFieldOverrun)) return false;
      const bool quoted = count >= 2 || (count == 1 && plain[0].comma);
      if (quoted) *out_++ = '"';
      *out_++ = '[';
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) *out_++ = ',';
        out_ = PutPlain(out_, plain[i]);
      }
      *out_++ = ']';
      if (quoted) *out_++ = '"';
      return true;
    }
    // Any other list: its items decoded, the list written by the row's own writer.
    scan.Rewind(list + 1);
    count = 0;
    if (!scan.Expect("]")) {
      do {
        if (count == items_.size()) items_.emplace_back();
        if (scan.AtEnd() || scan.Peek() != '"' || !scan.String(items_[count++])) return false;
      } while (scan.Expect(","));
      if (!scan.Expect("]")) return false;
    }
    items_.resize(count);
    if (limit_ - out_ < static_cast<std::ptrdiff_t>(CsvListBound(items_) + kCsvFieldOverrun)) return false;
    out_ = WriteCsvList(out_, items_);
    return true;
  }

  bool Leaf(tracers::decode::JsonScanner& scan, float*) {
    if (scan.AtEnd() || (scan.Peek() != '-' && (scan.Peek() < '0' || scan.Peek() > '9'))) return false;
    const char* start = scan.Here();
    // A number that runs to the end of the bytes may go on in the next ones.
    if (!scan.Number() || scan.AtEnd()) return false;
    float value;
    if (!recent_numbers_.Find(start, scan.Here(), value)) {
      // One that does not fit a single (too large, or too small to be told
      // from zero) is the general rules' to judge.
      const auto [stop, error] = std::from_chars(start, scan.Here(), value);
      if (error != std::errc() || stop != scan.Here() || std::isinf(value)) return false;
      recent_numbers_.Keep(start, scan.Here(), value);
    }
    out_ = WriteNumberText(out_, value, scratch_);
    return true;
  }

  char* out_ = nullptr;
  char* limit_ = nullptr;
  bool first_ = true;
  std::array<char, 4096> decoded_{};  // a text that is not plain, decoded
  std::string text_;                  // one that StringInto leaves to String
  std::vector<std::string> items_;    // a list's items, decoded
  tracers::decode::RecentNumbers recent_numbers_;
  CsvRowScratch scratch_;
};

}  // namespace varnholt::writer
