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
//
// An element's record is not cleared before it is read: the decoder notes
// which leaf fields its members set and gives every other one its zero value
// at the end, which comes to the same. A record reused for element after
// element so keeps its texts' memory, and a text of the same length as the
// one before is written over in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "record/phone_trace_response.h"
#include "tracers/decode/json_scanner.h"
#include "tracers/decode/recent_numbers.h"

namespace varnholt::tracers::decode {

// Where a value goes, for the mismatch message. A chain of these lives on the
// machine stack and becomes text only for the first mismatch.
struct FieldPath {
  const FieldPath* parent = nullptr;
  std::string_view field;  // empty for an element of a list
  std::size_t index = 0;   // the element's place when field is empty
};

// A field of the record at path: its name for the mismatch message (made
// into a FieldPath only where one is needed), and its first leaf's place
// among the element's leaf fields.
struct FieldOf {
  const FieldPath* record;
  std::string_view name;
  std::size_t leaf;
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
    static_assert(record::DescribedRecord<T>, "a field kind the decoder does not know");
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

// The place of each field's first leaf among the record's leaf fields (flags,
// texts, lists, singles, and those of its nested records), and last the
// number of its leaves.
template <record::DescribedRecord Record>
constexpr auto LeafOffsets() {
  std::array<std::size_t, std::tuple_size_v<decltype(Record::Fields())> + 1> offsets{};
  std::size_t i = 0;
  record::ForEachField<Record>([&](const auto& field) {
    using Member = std::remove_cvref_t<decltype(std::declval<Record&>().*(field.member))>;
    if constexpr (record::DescribedRecord<Member>) {
      offsets[i + 1] = offsets[i] + LeafOffsets<Member>().back();
    } else {
      offsets[i + 1] = offsets[i] + 1;
    }
    ++i;
  });
  return offsets;
}

template <record::DescribedRecord Record>
constexpr std::size_t LeafCount() {
  return LeafOffsets<Record>().back();
}

// Sets every leaf field of record whose bit in set (counted from first) is
// clear to its zero value, keeping the memory its texts and lists hold, so
// that a record reused for one element after another allocates nothing once
// it has seen the longest texts.
template <record::DescribedRecord Record>
void ZeroUnset(Record& record, std::uint64_t set, std::size_t first = 0) {
  [[maybe_unused]] static constexpr auto kOffsets = LeafOffsets<Record>();  // GCC 12 sees no use in the lambda
  std::size_t i = 0;
  record::ForEachField<Record>([&](const auto& field) {
    auto& value = record.*(field.member);
    using Member = std::remove_cvref_t<decltype(value)>;
    const std::size_t leaf = first + kOffsets[i++];
    if constexpr (record::DescribedRecord<Member>) {
      ZeroUnset(value, set, leaf);
    } else if (((set >> leaf) & 1) == 0) {
      if constexpr (std::is_same_v<Member, std::string> || std::is_same_v<Member, std::vector<std::string>>) {
        value.clear();
      } else {
        value = Member{};
      }
    }
  });
}

// Sets every field of record to its zero value.
template <record::DescribedRecord Record>
void ResetRecord(Record& record) {
  ZeroUnset(record, 0);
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
  bool WrongKind(std::string_view kind, FieldOf field) {
    const FieldPath path{field.record, field.name, 0};
    return WrongKind(kind, &path);
  }

  // Fills record, an element of the answer, from the object at the scan:
  // every field its members do not set gets its zero value.
  template <record::DescribedRecord Record>
  bool Element(Record& record, const FieldPath* path) {
    static_assert(LeafCount<Record>() <= 64, "a record of more leaf fields than the set of those set holds");
    set_ = 0;
    if (!Members(record, path, 0)) return false;
    if (set_ != kAllLeaves<Record>) ZeroUnset(record, set_);
    return true;
  }

 private:
  // Fills record, whose first leaf is the element's first-th, from the object at the scan.
  template <record::DescribedRecord Record>
  bool Members(Record& record, const FieldPath* path, std::size_t first) {
    if (!scan_.Open()) return false;
    if (scan_.Close('}')) return true;
    // Answers name the members of one kind of object in one order: the
    // record's own order is expected member by member, each read where it
    // stands, and from a member that departs from it on, any order.
    bool more = true;
    std::size_t next = 0;
    if (!InOrder(record, path, first, more, next)) return false;
    while (more) {
      if (!AnyMember(record, path, first, next) || !scan_.Next<'}'>(more)) return false;
    }
    return true;
  }

  template <record::DescribedRecord Record>
  static constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(Record::Fields())>;
  template <record::DescribedRecord Record>
  static constexpr std::uint64_t kAllLeaves = ~std::uint64_t{0} >> (64 - LeafCount<Record>());

  // The members from the record's first field on, as long as each stands
  // next in order; next is where that stopped, with more members to come.
  // One function for the whole object: each member is a few instructions
  // before its value is read.
  template <record::DescribedRecord Record>
  bool InOrder(Record& record, const FieldPath* path, std::size_t first, bool& more, std::size_t& next) {
    bool failed = false;
    bool after_value = false;
    next = kFieldCount<Record>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (InOrderMember<Record, I>(record, path, first, more, next, after_value, failed) && ...);
    }
    (std::make_index_sequence<kFieldCount<Record>>());
    if (failed) return false;
    return !after_value || scan_.Next<'}'>(more);
  }

  // The I-th field's member, if it stands next; whether the one after it
  // may. The scan stands at its key, or right after the value before it
  // (after_value), where compact JSON has the comma and key as one look.
  template <record::DescribedRecord Record, std::size_t I>
  [[gnu::always_inline]] bool InOrderMember(Record& record, const FieldPath* path, std::size_t first, bool& more,
                                            std::size_t& next, bool& after_value, bool& failed) {
    static constexpr auto kField = std::get<I>(Record::Fields());
    static constexpr std::size_t kLeaf = LeafOffsets<Record>()[I];
    static constexpr QuotedKey kKey(kField.json_key);
    static constexpr QuotedKey kCommaKey(kField.json_key, ',');
    if (!after_value || !scan_.ExpectKey(kCommaKey)) {
      if (after_value) {
        after_value = false;
        if (!scan_.Next<'}'>(more)) {
          failed = true;
          return false;
        }
        if (!more) return false;
      }
      if (!scan_.ExpectKey(kKey)) {
        next = I;
        return false;
      }
    }
    if (!scan_.SkipWhiteSpaceToMore() || !Value(record.*(kField.member), FieldOf{path, kField.name, first + kLeaf})) {
      failed = true;
      return false;
    }
    after_value = true;
    return true;
  }

  // One member in any order, the scan at its key. The field after the one
  // matched last (next) is looked for first, as it stands; any other key is
  // read and searched for from there on.
  template <record::DescribedRecord Record>
  bool AnyMember(Record& record, const FieldPath* path, std::size_t first, std::size_t& next) {
    static constexpr auto kFields = Record::Fields();
    [[maybe_unused]] static constexpr auto kLeaves = LeafOffsets<Record>();  // GCC 12 sees no use in the lambda
    static constexpr auto kKeys = std::apply(
        [](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.json_key...}; },
        kFields);
    static constexpr auto kQuotedKeys = std::apply(
        [](const auto&... field) {
          return std::array<QuotedKey, sizeof...(field) + 1>{QuotedKey(field.json_key)..., QuotedKey()};
        },
        kFields);
    if (scan_.Peek() != '"') return scan_.FailByte("looking for beginning of object key string");
    std::size_t index = next;
    if (scan_.ExpectKey(kQuotedKeys[next])) {
      if (!scan_.SkipWhiteSpaceToMore()) return false;
    } else {
      std::string_view key;
      if (!scan_.Key(key) || !scan_.ColonToValue()) return false;
      index = FindKey(kKeys.data(), kKeys.size(), key, next);
      if (index == kKeys.size()) return scan_.SkipValue();
    }
    next = index + 1;
    return VisitField(kFields, index, [&](const auto& field) {
      return Value(record.*(field.member), FieldOf{path, field.name, first + kLeaves[index]});
    });
  }

  void Mismatch(const char* value, std::string_view kind, const FieldPath* path, std::string_view detail = {});

  // A leaf field's value is set.
  void Set(FieldOf field) { set_ |= std::uint64_t{1} << field.leaf; }

  // Each is called with the scan at the value's first byte.
  [[gnu::always_inline]] bool Value(bool& flag, FieldOf path) {
    if (scan_.Expect("true")) {
      flag = true;
      Set(path);
      return true;
    }
    if (scan_.Expect("false")) {
      flag = false;
      Set(path);
      return true;
    }
    switch (scan_.Peek()) {
      case 't':
      case 'f': return scan_.Literal(scan_.Peek() == 't' ? "true" : "false") && false;  // not whole: fails, saying why
      case 'n': return scan_.Literal("null");
      default: return WrongKind(KindName<bool>(), path);
    }
  }

  [[gnu::always_inline]] bool Value(std::string& text, FieldOf path) {
    if (scan_.Peek() == '"') {
      Set(path);
      return scan_.String(text);
    }
    if (scan_.Peek() == 'n') return scan_.Literal("null");
    return WrongKind(KindName<std::string>(), path);
  }

  bool Value(std::vector<std::string>& list, FieldOf path) {
    if (scan_.Peek() == 'n') {
      if (!scan_.Literal("null")) return false;
      list.clear();
      Set(path);
      return true;
    }
    if (scan_.Peek() != '[') return WrongKind(KindName<std::vector<std::string>>(), path);
    // A later array replaces the list whole; a null element is an empty
    // text. The items go over those the list held, which keep their memory.
    Set(path);
    if (!scan_.Open()) return false;
    std::size_t count = 0;
    for (bool more = !scan_.Close(']'); more;) {
      if (count == list.size()) list.emplace_back();
      std::string& text = list[count++];
      if (scan_.Peek() == '"') {
        if (!scan_.String(text)) return false;
      } else if (scan_.Peek() == 'n') {
        if (!scan_.Literal("null")) return false;
        text.clear();
      } else {
        const FieldPath whole{path.record, path.name, 0};
        const FieldPath element{&whole, {}, count - 1};
        if (!WrongKind(KindName<std::string>(), &element)) return false;
      }
      if (!scan_.Next<']'>(more)) return false;
    }
    list.resize(count);
    return true;
  }

  bool Value(float& single, FieldOf path);

  template <record::DescribedRecord Record>
  bool Value(Record& record, FieldOf path) {
    if (scan_.Peek() == '{') {
      const FieldPath nested{path.record, path.name, 0};
      return Members(record, &nested, path.leaf);
    }
    if (scan_.Peek() == 'n') return scan_.Literal("null");
    return WrongKind(KindName<Record>(), path);
  }

  JsonScanner& scan_;
  std::string mismatch_;
  RecentNumbers recent_numbers_;
  std::uint64_t set_ = 0;  // the element's leaf fields that its members set
};

}  // namespace varnholt::tracers::decode
