#pragma once
// The request and response shapes the native HTTP client speaks.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quirelle::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::string body;  ///< raw bytes; empty means no body
};

/// What the page sees once the final response's headers are in.
struct HttpHead {
  int status = 0;
  std::string status_text;
  std::string url;  ///< final address, after redirects
  HeaderList headers;
};

using TransferId = std::uint64_t;

}  // namespace quirelle::http
