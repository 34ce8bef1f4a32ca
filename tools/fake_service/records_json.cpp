/*
 * Turns a request body of lines into a JSON array with one record for each line, putting the text
 * together without a JSON library. The entry point at the end cuts the body at newlines and hands
 * each line to one of two paths. The tidy path appends straight to the output and takes its
 * varying fields from the line itself. The other two shapes first build a small tree of values,
 * most of them chosen by the record's place through a bit mixer, and then print it compact or
 * indented. No state outlives a call.
 */
#include "tools/fake_service/records_json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

namespace varnholt::tools {
namespace {

// ---- tidy: the shape the service is known to write ----

struct Country {
  std::string_view prefix, name, code, carrier, net, mcc, mnc, zone, region;
};
// Searched from the top, and the first prefix that fits wins, so a longer prefix must stand above
// a shorter one that it begins with. The last row must stay last: the search skips its empty
// prefix, and it serves the numbers that fit no other row.
constexpr Country kCountries[] = {
    {"7", "Russia", "RU", "MTS", "MTS", "250", "01", "Europe/Moscow", "Moscow"},
    {"1", "United States", "US", "Verizon", "Verizon Wireless", "310", "004", "America/New_York", "New York"},
    {"44", "United Kingdom", "GB", "Vodafone", "Vodafone UK", "234", "15", "Europe/London", "London"},
    {"49", "Germany", "DE", "Telekom", "T-Mobile", "262", "01", "Europe/Berlin", "Berlin"},
    {"", "Unknown", "ZZ", "Unknown", "Unknown", "001", "01", "Etc/UTC", "Unknown"},
};

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    // Where char is signed, a byte such as 0xD0 is negative and would be taken for a control byte
    // below.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The line goes into value as it came; the country, normalized and the flags depend on its digits
// alone. "+49 30" has the digits 4930: Germany, but invalid, as four digits fall short of ten, and
// whatsApp is true because the last digit is even. A line without digits gets the last country
// row, a bare "+" and false for every flag.
void AppendRecord(std::string& out, std::string_view number) {
  std::string digits;
  for (char c : number) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const Country* country = &kCountries[std::size(kCountries) - 1];
  for (const auto& candidate : kCountries) {
    if (!candidate.prefix.empty() && std::string_view(digits).starts_with(candidate.prefix)) {
      country = &candidate;
      break;
    }
  }
  bool valid = digits.size() >= 10 && digits.size() <= 15;
  const char* flag = valid ? "true" : "false";
  out += R"({"data":{"exist":)";
  out += flag;
  out += R"(,"valid":)";
  out += flag;
  out += R"(,"legit":)";
  out += flag;
  out += valid ? R"(,"status":["active","reachable"],"type":"mobile","value":)"
               : R"(,"status":["invalid"],"type":"unknown","value":)";
  AppendJsonString(out, number);
  out += R"(,"normalized":)";
  AppendJsonString(out, "+" + digits);
  out += R"(,"checkstamp":"2024-05-14T10:00:00Z","cost":0.015},"country":)";
  AppendJsonString(out, country->name);
  out += R"(,"country_code":)";
  AppendJsonString(out, country->code);
  out += R"(,"carrier":{"name":)";
  AppendJsonString(out, country->carrier);
  out += R"(,"net":)";
  AppendJsonString(out, country->net);
  out += R"(,"mcc":)";
  AppendJsonString(out, country->mcc);
  out += R"(,"mnc":)";
  AppendJsonString(out, country->mnc);
  out += R"(},"line_type":"mobile","time_zones":[)";
  AppendJsonString(out, country->zone);
  out += R"(],"region":)";
  AppendJsonString(out, country->region);
  out += R"(,"messengers":{"whatsApp":)";
  // The check for empty must come first, since back() on an empty string is undefined.
  out += (!digits.empty() && (digits.back() - '0') % 2 == 0) ? "true" : "false";
  out += "}}";
}

// ---- varied and pretty: texts as real data brings them ----

// Each text as it stands in the answer, JSON escapes and all.
constexpr std::string_view kStatusItems[] = {
    R"("active")",
    R"("ported")",
    R"("roaming, abroad")",
    R"("blocked \"fraud\"")",
    R"("\u0430\u043a\u0442\u0438\u0432\u0435\u043d")",  // активен
};
constexpr std::string_view kTypes[] = {R"("mobile")", R"("landline")", R"(" mobile")", R"("voip\t")", R"("mobile")"};
// A row is used whole, so the name, code, mcc and mnc of one record belong together. The record's
// place chooses the row, not the number's prefix.
constexpr struct {
  std::string_view name, code, mcc, mnc;
} kCountriesVaried[] = {
    {R"("\u0420\u043e\u0441\u0441\u0438\u044f")", R"("RU")", R"("250")", R"("01")"},  // Россия
    {R"("United States")", R"("US")", R"("310")", R"("004")"},
    {R"("C\u00f4te d'Ivoire")", R"("CI")", R"("612")", R"("02")"},
    {R"("Russia")", R"("RU")", R"("250")", R"("99")"},
    {R"("Germany")", R"("DE")", R"("262")", R"("01")"},
};
constexpr std::string_view kCarriers[] = {
    R"("MTS \"Moscow\"")",
    R"("Vodafone, UK")",
    R"("\u041c\u0435\u0433\u0430\u0424\u043e\u043d")",  // МегаФон
    R"("T-Mobile  ")",
    R"("\tBeeline")",
    R"("MTS")",
    R"("Beeline")",
};
constexpr std::string_view kNets[] = {
    R"("MTS\\Net")", R"("\\.")", R"("Line 1\r\nLine 2")", R"("Verizon\nWireless")", R"("A\rB")",
    R"("Tele2")",    R"("MTS")",
};
constexpr std::string_view kLineTypes[] = {R"("mobile")", R"("fixed line")", R"("mobile ")"};
constexpr std::string_view kZones[] = {R"("Europe/Moscow")", R"("Asia/Yekaterinburg")", R"("UTC+03:00")",
                                       R"("America/New_York")"};
constexpr std::string_view kRegions[] = {
    R"("\u041c\u043e\u0441\u043a\u043e\u0432\u0441\u043a\u0430\u044f \u043e\u0431\u043b.")",  // Московская обл.
    R"("New York, NY")",
    R"("\"Greater\" London")",
    R"(" Berlin ")",
    R"("\u041a\u0430\u0437\u0430\u043d\u044c")",  // Казань
    R"("Moscow")",
    R"("Texas")",
    R"("Bavaria")",
};

// A record's place, stirred into bits from which its choices are taken.
std::uint64_t Stir(std::uint64_t x) {
  // These are the steps and constants of SplitMix64. Without the addition, place 0 would stay 0
  // through all the steps below.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// One JSON value of a record: a scalar's text as it stands, or an object's
// members (key, value) or an array's items (empty key, value) in order.
struct JsonItem;
// text counts only for a scalar, items only for the other two kinds. Scalar text is printed with
// no further escaping, so it must already be valid JSON, with its quotes if it is a string.
struct Json {
  enum class Kind { kScalar, kObject, kArray };
  Kind kind = Kind::kScalar;
  std::string text;
  std::vector<JsonItem> items;
};
struct JsonItem {
  // Not owned: the characters must outlive the tree, as string literals do.
  std::string_view key;
  Json value;
};

Json Scalar(std::string text) { return {Json::Kind::kScalar, std::move(text), {}}; }
Json Object(std::vector<JsonItem> members) { return {Json::Kind::kObject, {}, std::move(members)}; }
Json Array(std::vector<Json> values) {
  Json array{Json::Kind::kArray, {}, {}};
  for (auto& value : values) array.items.push_back({std::string_view(), std::move(value)});
  return array;
}

template <std::size_t N>
std::string Pick(const std::string_view (&texts)[N], std::uint64_t bits) {
  return std::string(texts[bits % N]);
}

// 0 to 2 items from texts (two in five lists are empty, one in five has two).
template <std::size_t N>
Json List(const std::string_view (&texts)[N], std::uint64_t bits) {
  std::vector<Json> items;
  // The remainder by 5 sets the count, and the quotient sets where picking starts, so two items
  // are neighbours in the table, wrapping at its end. Bits 14 leave the remainder 4, hence two
  // items, and the quotient 2, hence the entries at index 2 and 3.
  for (std::uint64_t i = 0, count = bits % 5 / 2; i < count; ++i) items.push_back(Scalar(Pick(texts, bits / 5 + i)));
  return Array(std::move(items));
}

// A cost as a service computes it: mostly up to 16 significant digits.
std::string Cost(std::uint64_t bits) {
  switch (bits % 8) {
    case 0: return "0.015";
    case 1: return "12";
    case 2: return "1.25e-3";
    default: {
      // At least 10^15 and below 10^16, so always 16 digits, the first not zero; dividing by 10
      // leaves 15. Bits 19 give 19 % 8 = 3, which leads here, and bits >> 8 = 0; 19 & 16 is set,
      // so the cost reads 0.1000000000000000. Built as text, it is never rounded by a double.
      const std::uint64_t digits = 1'000'000'000'000'000ULL + (bits >> 8) % 9'000'000'000'000'000ULL;
      return (bits & 16) != 0 ? "0." + std::to_string(digits) : "0.0" + std::to_string(digits / 10);
    }
  }
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  AppendJsonString(quoted, text);
  return quoted;
}

// Only value and normalized come from the number. All else hangs on the place, so the flags say
// nothing about the number's length. PrettyRecord reaches into the result by position: data must
// stay the first member.
Json VariedRecord(std::string_view number, std::size_t place) {
  std::string digits;
  for (char c : number) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::uint64_t a = Stir(place);
  const std::uint64_t b = Stir(a);
  const std::uint64_t c = Stir(b);
  char checkstamp[48];
  // The day stops at 28 so that the date exists in every month. With c = 40 the month is 40 % 12 +
  // 1 = 5 and the day 40 / 12 % 28 + 1 = 4, giving "2024-05-04".
  std::snprintf(checkstamp, sizeof checkstamp, "\"2024-%02u-%02u\"", unsigned(c % 12 + 1), unsigned(c / 12 % 28 + 1));
  const auto& country = kCountriesVaried[b / 7 % std::size(kCountriesVaried)];
  // The parameter takes all 64 bits: bit 45, passed for whatsApp, would be lost in a 32-bit int.
  auto flag = [](std::uint64_t bit) { return Scalar(bit != 0 ? "true" : "false"); };
  return Object({
      {"data", Object({
                   {"exist", flag(a & 1)},
                   {"valid", flag(a & 2)},
                   {"legit", flag(a & 4)},
                   {"status", List(kStatusItems, a >> 3)},
                   {"type", Scalar(Pick(kTypes, a >> 13))},
                   {"value", Scalar(Quoted(number))},
                   {"normalized", Scalar(Quoted("+" + digits))},
                   {"checkstamp", Scalar(checkstamp)},
                   {"cost", Scalar(Cost(b >> 11))},
               })},
      {"country", Scalar(std::string(country.name))},
      {"country_code", Scalar(std::string(country.code))},
      {"carrier", Object({
                      {"name", Scalar(Pick(kCarriers, a >> 17))},
                      {"net", Scalar(Pick(kNets, a >> 21))},
                      {"mcc", Scalar(std::string(country.mcc))},
                      {"mnc", Scalar(std::string(country.mnc))},
                  })},
      {"line_type", Scalar(Pick(kLineTypes, a >> 25))},
      {"time_zones", List(kZones, a >> 29)},
      {"region", Scalar(Pick(kRegions, a >> 37))},
      {"messengers", Object({{"whatsApp", flag(a & (1ULL << 45))}})},
  });
}

// Members a real service may add, which the program does not know.
Json UnknownMeta(std::size_t place) {
  return Object({
      {"source", Scalar(R"("hlr")")},
      {"attempts", Array({Scalar("2.5e1"), Object({{"ok", Scalar("true")}, {"code", Scalar("null")}})})},
      {"id", Scalar(std::to_string(place))},
  });
}

// The pretty answer's record: the varied one, members in reverse order at
// every level, with unknown members among them.
Json PrettyRecord(Json record, std::size_t place) {
  // Both additions count on the original order, so they must come before the reversal, which moves
  // data from first to last. meta lands between country_code and carrier.
  record.items.insert(record.items.begin() + 3, {"meta", UnknownMeta(place)});
  record.items[0].value.items.push_back({"score", Scalar("0.97")});
  auto reverse = [](Json& object, auto& self) -> void {
    // Arrays are left as they are, contents included: the order of a list is part of its value, so
    // turning it round would change what a decoder reads.
    if (object.kind != Json::Kind::kObject) return;
    std::reverse(object.items.begin(), object.items.end());
    for (auto& [key, value] : object.items) self(value, self);
  };
  reverse(record, reverse);
  return record;
}

void AppendCompact(std::string& out, const Json& value) {
  if (value.kind == Json::Kind::kScalar) {
    out += value.text;
    return;
  }
  const bool object = value.kind == Json::Kind::kObject;
  out += object ? '{' : '[';
  for (std::size_t i = 0; i < value.items.size(); ++i) {
    if (i > 0) out += ',';
    if (object) {
      out += '"';
      // Keys are written without escaping, so they must hold no quote, backslash or control
      // character.
      out += value.items[i].key;
      out += "\":";
    }
    AppendCompact(out, value.items[i].value);
  }
  out += object ? '}' : ']';
}

// Two spaces a level, each member and item on its own line, a space after a key's colon.
void AppendPretty(std::string& out, const Json& value, std::size_t depth) {
  if (value.kind == Json::Kind::kScalar) {
    out += value.text;
    return;
  }
  const bool object = value.kind == Json::Kind::kObject;
  out += object ? '{' : '[';
  // Without this exit an empty list would be spread over two lines.
  if (value.items.empty()) {
    out += object ? '}' : ']';
    return;
  }
  for (std::size_t i = 0; i < value.items.size(); ++i) {
    out += i > 0 ? ",\n" : "\n";
    // depth is the level of the value itself, so its members stand one level deeper and its
    // closing bracket returns to depth. The caller has already indented the opening bracket.
    out.append(2 * (depth + 1), ' ');
    if (object) {
      out += '"';
      out += value.items[i].key;
      out += "\": ";
    }
    AppendPretty(out, value.items[i].value, depth + 1);
  }
  out += '\n';
  out.append(2 * depth, ' ');
  out += object ? '}' : ']';
}

}  // namespace

std::string RecordsJson(std::string_view body, std::vector<std::size_t>* record_ends, Shape shape) {
  std::string out = "[";
  // Only a first guess at the size, to spare most of the copying as the string grows; very short
  // lines need more than this.
  out.reserve(body.size() * (shape == Shape::kTidy ? 40 : 60) + 2);
  std::size_t place = 0;
  while (!body.empty()) {
    std::size_t end = body.find('\n');
    // Without a newline left, end is npos and substr takes the rest. An empty line between two
    // others still makes a record, while a newline at the very end adds none. A carriage return
    // before the newline stays in the number.
    std::string_view number = body.substr(0, end);
    if (place > 0) out += ',';
    switch (shape) {
      case Shape::kTidy: AppendRecord(out, number); break;
      case Shape::kVaried:
        out += '\n';
        AppendCompact(out, VariedRecord(number, place));
        break;
      case Shape::kPretty:
        out += "\n  ";
        // Depth 1, because the record sits inside the outer array; the two spaces just written are
        // its own indent.
        AppendPretty(out, PrettyRecord(VariedRecord(number, place), place), 1);
        break;
    }
    // Taken before the next comma or the closing newline is added, so the offset falls right
    // behind the brace.
    if (record_ends != nullptr) record_ends->push_back(out.size());
    ++place;
    body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
  }
  if (shape != Shape::kTidy) out += '\n';
  out += ']';
  return out;
}

}  // namespace varnholt::tools
