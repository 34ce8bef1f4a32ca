// The result record of one traced phone number, and the one description of its
// fields that every generic walk uses.
//
// Each record type lists its fields once, in order, in Fields(): the field's
// name (which makes the result file's column names), its key in the service's
// JSON answer, and the member it lives in. The JSON decoder and the CSV writer
// both walk this list, so names, keys and order live in exactly one place.
// A field's kind follows from its C++ type: bool is a flag, std::string a text,
// std::vector<std::string> a list of texts, float a single, and any type with
// its own Fields() a nested record. Records are plain values.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace varnholt::record {

template <typename Record, typename Member>
struct Field {
  std::string_view name;
  std::string_view json_key;
  Member Record::*member;
};

template <typename Record, typename Member>
Field(std::string_view, std::string_view, Member Record::*) -> Field<Record, Member>;

// A type whose fields can be walked: a nested record when it is a field.
template <typename T>
concept DescribedRecord = requires {
  T::Fields();
};

struct PhoneTraceData {
  bool Exist = false;
  bool Valid = false;
  bool Legit = false;
  std::vector<std::string> Status;
  std::string Type;
  std::string Value;
  std::string Normalized;
  std::string Checkstamp;
  float Cost = 0;

  static constexpr auto Fields() {
    using R = PhoneTraceData;
    return std::tuple{
        Field{"Exist", "exist", &R::Exist},
        Field{"Valid", "valid", &R::Valid},
        Field{"Legit", "legit", &R::Legit},
        Field{"Status", "status", &R::Status},
        Field{"Type", "type", &R::Type},
        Field{"Value", "value", &R::Value},
        Field{"Normalized", "normalized", &R::Normalized},
        Field{"Checkstamp", "checkstamp", &R::Checkstamp},
        Field{"Cost", "cost", &R::Cost},
    };
  }
  bool operator==(const PhoneTraceData&) const = default;
};

struct PhoneTraceCarrier {
  std::string Name;
  std::string Net;
  std::string MCC;  // a text: leading zeros matter
  std::string MNC;

  static constexpr auto Fields() {
    using R = PhoneTraceCarrier;
    return std::tuple{
        Field{"Name", "name", &R::Name},
        Field{"Net", "net", &R::Net},
        Field{"MCC", "mcc", &R::MCC},
        Field{"MNC", "mnc", &R::MNC},
    };
  }
  bool operator==(const PhoneTraceCarrier&) const = default;
};

struct PhoneTraceMessengers {
  bool WhatsApp = false;

  static constexpr auto Fields() {
    using R = PhoneTraceMessengers;
    return std::tuple{Field{"WhatsApp", "whatsApp", &R::WhatsApp}};  // sic: capital A
  }
  bool operator==(const PhoneTraceMessengers&) const = default;
};

struct PhoneTraceResponse {
  PhoneTraceData Data;
  std::string Country;
  std::string CountryCode;
  PhoneTraceCarrier Carrier;
  std::string LineType;
  std::vector<std::string> TimeZones;
  std::string Region;
  PhoneTraceMessengers Messengers;

  static constexpr auto Fields() {
    using R = PhoneTraceResponse;
    return std::tuple{
        Field{"Data", "data", &R::Data},
        Field{"Country", "country", &R::Country},
        Field{"CountryCode", "country_code", &R::CountryCode},
        Field{"Carrier", "carrier", &R::Carrier},
        Field{"LineType", "line_type", &R::LineType},
        Field{"TimeZones", "time_zones", &R::TimeZones},
        Field{"Region", "region", &R::Region},
        Field{"Messengers", "messengers", &R::Messengers},
    };
  }
  bool operator==(const PhoneTraceResponse&) const = default;
};

// Calls visit(field) for each field of Record, in declaration order.
template <DescribedRecord Record, typename Visit>
constexpr void ForEachField(Visit&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, Record::Fields());
}

}  // namespace varnholt::record
