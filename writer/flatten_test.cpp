/*
 * Checks that a record's column names and its row texts come out in the same order. The expected
 * headers and rows are written out in full, so a field added, moved or renamed in the record has
 * to be matched here. Small nested records test the joining of names, and a row vector used twice
 * shows that old texts are cleared.
 */
#include "writer/flatten.h"

#include <gtest/gtest.h>

namespace varnholt::writer {
namespace {

using record::PhoneTraceResponse;

TEST(FlattenTest, NineteenColumnsInRecordOrder) {
  std::vector<std::string> expected = {"Data_Exist",  "Data_Valid",  "Data_Legit",         "Data_Status",
                                       "Data_Type",   "Data_Value",  "Data_Normalized",    "Data_Checkstamp",
                                       "Data_Cost",   "Country",     "CountryCode",        "Carrier_Name",
                                       "Carrier_Net", "Carrier_MCC", "Carrier_MNC",        "LineType",
                                       "TimeZones",   "Region",      "Messengers_WhatsApp"};
  EXPECT_EQ(getHeaders<PhoneTraceResponse>(), expected);
}

// Three levels of nesting in miniature. In Middle the leaf B follows the nested Y, so the walk has
// to come back up and go on at the next index.
struct Inner {
  std::string Z;
  static constexpr auto Fields() { return std::tuple{record::Field{"Z", "z", &Inner::Z}}; }
};
struct Middle {
  Inner Y;
  bool B = false;
  static constexpr auto Fields() {
    return std::tuple{record::Field{"Y", "y", &Middle::Y}, record::Field{"B", "b", &Middle::B}};
  }
};
struct Outer {
  Middle X;
  static constexpr auto Fields() { return std::tuple{record::Field{"X", "x", &Outer::X}}; }
};

TEST(FlattenTest, NamesJoinAtEveryLevel) {
  EXPECT_EQ(getHeaders<Outer>(), (std::vector<std::string>{"X_Y_Z", "X_B"}));
  Outer outer;
  outer.X.Y.Z = "deep";
  std::vector<std::string> row;
  getRow(outer, getHeaders<Outer>(), row);
  EXPECT_EQ(row, (std::vector<std::string>{"deep", "false"}));
}

TEST(FlattenTest, ZeroRecordTexts) {
  std::vector<std::string> row;
  getRow(PhoneTraceResponse{}, getHeaders<PhoneTraceResponse>(), row);
  std::vector<std::string> expected = {"false", "false", "false", "[]", "", "", "",   "", "0",    "",
                                       "",      "",      "",      "",   "", "", "[]", "", "false"};
  EXPECT_EQ(row, expected);
}

TEST(FlattenTest, ListText) {
  EXPECT_EQ(sliceToString({}), "[]");
  EXPECT_EQ(sliceToString({"a"}), "[a]");
  EXPECT_EQ(sliceToString({"a", "b"}), "[a,b]");
  // Commas inside items stay bare. The bound is 2 + 1 + 4 + 1 = 8, less the spare comma 7, exactly
  // this text's length.
  EXPECT_EQ(sliceToString({"", "x,y", ""}), "[,x,y,]");
}

TEST(FlattenTest, ReusedRowTakesEveryValueAfresh) {
  PhoneTraceResponse first;
  first.Country = "a long country name that needs the heap";
  first.Data.Status = {"x"};
  std::vector<std::string> row;
  auto columns = getHeaders<PhoneTraceResponse>();
  getRow(first, columns, row);
  getRow(PhoneTraceResponse{}, columns, row);
  // Index 9 is Country and 3 is Data_Status, the two columns the first record filled.
  EXPECT_EQ(row[9], "");
  EXPECT_EQ(row[3], "[]");
}

}  // namespace
}  // namespace varnholt::writer
