// SPDX-License-Identifier: Apache-2.0
// Readable names for parameterised tests. A case struct prints itself with
// operator<< (so a failure names the row) and the suite names each test by
// the case, never by a dump of the parameter's bytes:
//
//   INSTANTIATE_TEST_SUITE_P(Cases, MyTest, ::testing::ValuesIn(kCases), varno::test::CaseName{});
//
// CaseName takes the case's `name` member, or the parameter itself when it
// is a string, and makes a valid test name of it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <type_traits>

namespace varno::test {

// Letters and digits kept, every run of anything else one '_'; "case" when
// nothing is left.
inline std::string testNameOf(std::string_view text) {
  std::string name;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "case" : name;
}

struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    if constexpr (std::is_convertible_v<const Case&, std::string_view>) {
      return testNameOf(info.param);
    } else {
      return testNameOf(info.param.name);
    }
  }
};

}  // namespace varno::test
