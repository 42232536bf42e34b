/*
 * Holds the fixed list of four secret names with their labels and checks names and values against
 * it. kNames is a name-only copy of kSecrets so that secret_names can return a span over it, and
 * is_secret_name searches it in order. check_secret refuses in a fixed order: an unknown name,
 * then an empty value, a value over kMaxSecretBytes, and a value holding a NUL.
 */
#include "secrets/secret_names.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/secret_store.h"

namespace quirelle {

const char* secret_store_kind_name(SecretStoreKind kind) {
  // Every kind other than system is named "file".
  return kind == SecretStoreKind::system ? "system" : "file";
}

namespace secrets {
namespace {

struct Named {
  std::string_view name;
  std::string_view label;
};

constexpr std::array<Named, 4> kSecrets{{
    {"ghToken", "GitHub token"},
    {"aiKey", "AI provider key"},
    {"r2.secretAccessKey", "storage secret key"},
    {"r2.worker.secret", "upload Worker secret"},
}};

// kNames must list the names of kSecrets in the same order; a new secret means growing both
// arrays.
constexpr std::array<std::string_view, 4> kNames{kSecrets[0].name, kSecrets[1].name, kSecrets[2].name,
                                                 kSecrets[3].name};

}  // namespace

std::span<const std::string_view> secret_names() { return kNames; }

bool is_secret_name(std::string_view name) {
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

Result<void> check_secret(std::string_view name, std::string_view value) {
  if (!is_secret_name(name)) {
    return make_error(ErrorCode::invalid_argument, "There is no secret named \"" + std::string(name) + "\"");
  }
  if (value.empty()) {
    return make_error(ErrorCode::invalid_argument, "An empty " + std::string(secret_label(name)) +
                                                       " cannot be stored; clear it instead");
  }
  // The limit is 16384 bytes: a value of exactly 16384 bytes passes, one of 16385 is refused.
  if (value.size() > kMaxSecretBytes) {
    return make_error(ErrorCode::invalid_argument, "That " + std::string(secret_label(name)) +
                                                       " is too long to be a real one (the limit is 16 KB)");
  }
  if (value.find('\0') != std::string_view::npos) {
    return make_error(ErrorCode::invalid_argument,
                      "That " + std::string(secret_label(name)) + " holds a NUL character; paste it again");
  }
  return {};
}

std::string_view secret_label(std::string_view name) {
  for (const auto& s : kSecrets) {
    if (s.name == name) return s.label;
  }
  // A name not in the list gets the generic label "secret".
  return "secret";
}

}  // namespace secrets
}  // namespace quirelle
