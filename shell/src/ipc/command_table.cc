/*
 * Keeps command rows in a map keyed by full name and refuses malformed or duplicate rows as they
 * are added. It also holds two helpers that handlers use on a call: reading a string argument from
 * the JSON body, and percent-decoding a header value.
 */
#include "ipc/command_table.h"

#include <cctype>

namespace quirelle {

// The checks run in order, and a refused row leaves the table unchanged.
Result<void> CommandTable::add(CommandRow row) {
  if (!row.handler) return make_error(ErrorCode::invalid_argument, "command " + row.name + " has no handler");
  if (row.scope != ScopeKind::none && !row.target) {
    return make_error(ErrorCode::invalid_argument, "scoped command " + row.name + " names no target");
  }
  if (rows_.count(row.name) != 0) {
    return make_error(ErrorCode::invalid_argument, "command " + row.name + " is registered twice");
  }
  // The name is copied before the row is moved, because the key and the stored row both need it.
  std::string name = row.name;
  rows_.emplace(std::move(name), std::move(row));
  return {};
}

// The transparent comparator lets a string_view be looked up without building a string.
const CommandRow* CommandTable::find(std::string_view name) const {
  const auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(rows_.size());
  // Map order makes the names come out sorted.
  for (const auto& [name, row] : rows_) out.push_back(name);
  return out;
}

Result<void> add_rows(CommandTable& table, std::vector<CommandRow> rows) {
  for (auto& row : rows) {
    // Rows added before the refusal stay in the table.
    if (auto added = table.add(std::move(row)); !added) return added;
  }
  return {};
}

std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view name) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(name);
  // A present but non-string value, as in {"path": 3}, counts as absent.
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two hex digits must follow each '%', so "%4" at the end or "%zz" fails the whole decode. '+'
    // is kept as is and does not become a space.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      return std::nullopt;
    }
    // Two hex digits give 0 to 255, so "a%20b" becomes "a b".
    out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

}  // namespace quirelle
