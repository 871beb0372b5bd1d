#include "scanlet/products.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace scanlet {
namespace {

TEST(Products, CodesWithNamesAndWithout) {
  EXPECT_EQ(product_name(0), "Fido");
  EXPECT_EQ(product_name(12), "FrontDoor");
  EXPECT_EQ(product_name(58), "Welmat");
  EXPECT_EQ(product_name(63), "TosScan");
  for (int code : {35, 59, 60, 61, 62, 64, 128, 255})
    EXPECT_EQ(product_name(static_cast<uint8_t>(code)), std::nullopt) << code;
  for (int code = 0; code <= 58; ++code) {
    if (code == 35) continue;
    auto name = product_name(static_cast<uint8_t>(code));
    ASSERT_TRUE(name.has_value()) << code;
    EXPECT_FALSE(name->empty()) << code;
    EXPECT_LE(name->size(), 24u) << code;
  }
}

// The compiled table must agree with the product list it was made from, where that list is
// at hand beside the source tree.
TEST(Products, TableAgreesWithTheProductList) {
  const char* source = std::getenv("OMV_SOURCE");
  if (source == nullptr || *source == '\0') source = SCANLET_SOURCE_DIR;
  std::ifstream in;
  // Beside the source tree, or beside the folder of worktrees that holds it.
  for (const char* up : {"/..", "/../.."}) {
    in.open(std::string(source) + up + "/shared/data/ftsc-products.tsv");
    if (in) break;
  }
  if (!in) GTEST_SKIP() << "product list not beside the source tree";
  std::map<int, std::string> listed;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.starts_with("code\t")) continue;
    auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string name = line.substr(tab + 1);
    for (char& c : name)
      if (c == '_') c = ' ';
    listed[std::stoi(line.substr(0, tab))] = name;
  }
  EXPECT_EQ(listed.size(), 59u);
  for (int code = 0; code < 256; ++code) {
    auto it = listed.find(code);
    auto name = product_name(static_cast<uint8_t>(code));
    if (it == listed.end())
      EXPECT_EQ(name, std::nullopt) << code;
    else
      EXPECT_EQ(name, it->second) << code;
  }
}

}  // namespace
}  // namespace scanlet
