#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>

using quirelle::ErrorCode;
using quirelle::Result;

TEST(Result, HoldsValueOrError) {
  Result<int> ok = 7;
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), 7);

  Result<int> bad = quirelle::make_error(ErrorCode::not_found, "no such asset");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, ErrorCode::not_found);
  EXPECT_EQ(bad.error().message, "no such asset");

  Result<void> done;
  EXPECT_TRUE(done.ok());
  Result<void> refused = quirelle::make_error(ErrorCode::forbidden, "forbidden path: /etc");
  EXPECT_EQ(refused.error().message, "forbidden path: /etc");
  EXPECT_STREQ(quirelle::error_code_name(refused.error().code), "forbidden");
}

TEST(Result, MovesOnlyValuesOut) {
  Result<std::unique_ptr<int>> r = std::make_unique<int>(3);
  std::unique_ptr<int> p = std::move(r).value();
  EXPECT_EQ(*p, 3);
}
