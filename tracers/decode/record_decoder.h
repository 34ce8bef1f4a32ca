// The binding half of reading the answer: JSON values into the fields of a
// record, by the record's own field description (phone_trace_response.h).
//
// Keys select fields exactly or, failing that, by Unicode simple case folding;
// unknown keys are skipped with their whole value. Members update only the
// fields they name, so a repeated key or nested object merges into what came
// before. null leaves a field as it is (a list becomes empty). A value of the
// wrong kind does not stop the scan: it is checked, skipped and remembered if
// it is the first, and the caller fails the whole decode with it once the
// body is through ("cannot decode string into field Data.Cost of record 3
// (float32) at offset 42"). Syntax is the scanner's. One thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tracers/decode/json_scanner.h"
#include "tracers/decode/phone_trace_response.h"

namespace varnholt::tracers {

// Where a value goes, for the mismatch message. A chain of these lives on the
// machine stack and becomes text only for the first mismatch.
struct FieldPath {
  const FieldPath* parent = nullptr;
  std::string_view field;  // empty for an element of a list
  std::size_t index = 0;   // the element's place when field is empty
};

template <typename T>
constexpr std::string_view KindName() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return "list of strings";
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else {
    static_assert(DescribedRecord<T>, "a field kind the decoder does not know");
    return "object";
  }
}

// Whether two keys are equal under simple case folding.
bool FoldedEquals(std::string_view key, std::string_view json_key);

// Whether two keys are the same bytes.
inline bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

// FindKey beyond its first guess.
std::size_t FindKeyAround(const std::string_view* keys, std::size_t count, std::string_view key, std::size_t start);

// The index of the field whose key is key: an exact match, looked for from
// start on round the list, else the first match under case folding; count
// when none matches.
inline std::size_t FindKey(const std::string_view* keys, std::size_t count, std::string_view key, std::size_t start) {
  if (start < count && SameKey(key, keys[start])) return start;
  return FindKeyAround(keys, count, key, start);
}

// Calls visit(field) for the index-th field of fields; gives back its result.
template <typename Fields, typename Visit>
bool VisitField(const Fields& fields, std::size_t index, Visit&& visit) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool result = false;
    (void)((I == index ? (result = visit(std::get<I>(fields)), true) : false) || ...);
    return result;
  }
  (std::make_index_sequence<std::tuple_size_v<Fields>>());
}

// Sets every field of record to its zero value, keeping the memory its texts
// and lists hold, so that a record reused for one element after another
// allocates nothing once it has seen the longest texts.
template <DescribedRecord Record>
void ResetRecord(Record& record) {
  ForEachField<Record>([&](const auto& field) {
    auto& value = record.*(field.member);
    using Member = std::remove_cvref_t<decltype(value)>;
    if constexpr (DescribedRecord<Member>) {
      ResetRecord(value);
    } else if constexpr (std::is_same_v<Member, std::string> || std::is_same_v<Member, std::vector<std::string>>) {
      value.clear();
    } else {
      value = Member{};
    }
  });
}

class RecordDecoder {
 public:
  // mismatch: the first mismatch found before the scanner's bytes, if any.
  RecordDecoder(JsonScanner& scan, std::string mismatch) : scan_(scan), mismatch_(std::move(mismatch)) {}

  bool HasMismatch() const { return !mismatch_.empty(); }
  std::string TakeMismatch() { return std::move(mismatch_); }

  // A value of the wrong kind at the scan: checked, skipped and remembered.
  bool WrongKind(std::string_view kind, const FieldPath* path) {
    const char* value = scan_.Here();
    if (!scan_.SkipValue()) return false;
    Mismatch(value, kind, path);
    return true;
  }

  // Fills record from the object at the scan.
  template <DescribedRecord Record>
  bool Members(Record& record, const FieldPath* path) {
    static constexpr auto kFields = Record::Fields();
    static constexpr auto kKeys = std::apply(
        [](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.json_key...}; },
        kFields);
    // Answers name the members of one kind of object in one order, so the
    // search starts after the field matched last and usually ends at once.
    std::size_t next = 0;
    return scan_.Members([&](std::string_view key) {
      const std::size_t index = FindKey(kKeys.data(), kKeys.size(), key, next);
      if (index == kKeys.size()) return scan_.SkipValue();
      next = index + 1;
      return VisitField(kFields, index, [&](const auto& field) {
        const FieldPath field_path{path, field.name, 0};
        return Value(record.*(field.member), &field_path);
      });
    });
  }

 private:
  void Mismatch(const char* value, std::string_view kind, const FieldPath* path, std::string_view detail = {});

  // Each is called with the scan at the value's first byte.
  bool Value(bool& flag, const FieldPath* path) {
    switch (scan_.Peek()) {
      case 't':
        if (!scan_.Literal("true")) return false;
        flag = true;
        return true;
      case 'f':
        if (!scan_.Literal("false")) return false;
        flag = false;
        return true;
      case 'n': return scan_.Literal("null");
      default: return WrongKind(KindName<bool>(), path);
    }
  }

  bool Value(std::string& text, const FieldPath* path) {
    if (scan_.Peek() == '"') return scan_.String(text);
    if (scan_.Peek() == 'n') return scan_.Literal("null");
    return WrongKind(KindName<std::string>(), path);
  }

  bool Value(std::vector<std::string>& list, const FieldPath* path) {
    if (scan_.Peek() == 'n') {
      if (!scan_.Literal("null")) return false;
      list.clear();
      return true;
    }
    if (scan_.Peek() != '[') return WrongKind(KindName<std::vector<std::string>>(), path);
    // A later array replaces the list whole; a null element is an empty text.
    list.clear();
    return scan_.Elements([&](std::size_t index) {
      std::string& text = list.emplace_back();
      if (scan_.Peek() == '"') return scan_.String(text);
      if (scan_.Peek() == 'n') return scan_.Literal("null");
      const FieldPath element{path, {}, index};
      return WrongKind(KindName<std::string>(), &element);
    });
  }

  bool Value(float& single, const FieldPath* path);

  template <DescribedRecord Record>
  bool Value(Record& record, const FieldPath* path) {
    if (scan_.Peek() == '{') return Members(record, path);
    if (scan_.Peek() == 'n') return scan_.Literal("null");
    return WrongKind(KindName<Record>(), path);
  }

  JsonScanner& scan_;
  std::string mismatch_;
};

}  // namespace varnholt::tracers
