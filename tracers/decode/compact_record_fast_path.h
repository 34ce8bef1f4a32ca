// A fast path for records written the way the lookup service writes them:
// compact JSON, every member of every object present once, in the order of
// the record description, each value of its field's kind (not null).
//
// Such a record decodes by matching the known bytes between the values
// (",\"country\":") instead of reading each key and looking it up, which is
// most of the cost of the general rules. Whatever departs from the shape in
// any way (white space, another order, an unknown or missing key, null, a
// value of another kind, a number that does not fit, the end of the bytes at
// hand) makes Record give up, and the caller decodes the element again from
// its start by the general rules (record_decoder.h). Both read strings and
// numbers with the same code, so a record that this path accepts comes out
// exactly as the general rules make it. One thread at a time.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "record/phone_trace_response.h"
#include "tracers/decode/json_scanner.h"
#include "tracers/decode/recent_numbers.h"

namespace varnholt::tracers::decode {

class CompactRecordFastPath {
 public:
  explicit CompactRecordFastPath(JsonScanner& scan) : scan_(scan) {}

  // At '{': sets every field of record and moves past its '}'; false as soon
  // as the bytes depart from the shape, leaving the scan anywhere and the
  // record part set.
  template <record::DescribedRecord R>
  bool Record(R& record) {
    static constexpr auto kFields = R::Fields();
    const bool members = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (Member<R, I>(record.*(std::get<I>(kFields).member)) && ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(kFields)>>());
    return members && scan_.Expect("}");
  }

 private:
  template <typename R, std::size_t I, typename T>
  bool Member(T& value) {
    // What stands before the value, "{\"key\":" for the first member and
    // ",\"key\":" for the others, is one look.
    static constexpr QuotedKey kHead(std::get<I>(R::Fields()).json_key, I == 0 ? '{' : ',');
    static_assert(kHead.size != 0, "a key too long to be matched in one look");
    return scan_.ExpectKey(kHead) && Value(value);
  }

  bool Value(bool& flag) {
    flag = !scan_.Expect("false");
    return !flag || scan_.Expect("true");
  }

  bool Value(std::string& text) { return !scan_.AtEnd() && scan_.Peek() == '"' && scan_.String(text); }

  bool Value(std::vector<std::string>& list) {
    if (!scan_.Expect("[")) return false;
    // The items go over those of the record before, which keep their memory
    // (and, where the same, their text).
    std::size_t count = 0;
    if (!scan_.Expect("]")) {
      do {
        if (count == list.size()) list.emplace_back();
        if (!Value(list[count++])) return false;
      } while (scan_.Expect(","));
      if (!scan_.Expect("]")) return false;
    }
    list.resize(count);
    return true;
  }

  bool Value(float& single) {
    if (scan_.AtEnd() || (scan_.Peek() != '-' && (scan_.Peek() < '0' || scan_.Peek() > '9'))) return false;
    const char* start = scan_.Here();
    if (!scan_.Number() || scan_.AtEnd()) return false;
    // Costs recur from record to record: a text read lately gives its value
    // without reading it again.
    if (recent_numbers_.Find(start, scan_.Here(), single)) return true;
    const auto [stop, error] = std::from_chars(start, scan_.Here(), single);
    if (error != std::errc() || stop != scan_.Here() || std::isinf(single)) return false;
    recent_numbers_.Keep(start, scan_.Here(), single);
    return true;
  }

  template <record::DescribedRecord Nested>
  bool Value(Nested& record) {
    return Record(record);
  }

  JsonScanner& scan_;
  RecentNumbers recent_numbers_;
};

}  // namespace varnholt::tracers::decode
