#pragma once
// The command table: one row per command the shell can run. Plugins add their
// rows at start-up; the router looks a command up only after the key, web view,
// origin and command-list checks passed, and runs the row's scope check before
// its handler.
//
// Usage is:
//   CommandTable table;
//   register_clipboard(table, clipboard);            // each plugin adds rows
//   CommandRouter router(capability, table, ...);    // see command_router.h
//
// A handler answers exactly once through its Reply, now or later on the main
// loop (the save dialog answers when the author closes it).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quirelle {

/// The scope a command's target must fall within.
enum class ScopeKind {
  none,    ///< no scope: the command list alone decides
  http,    ///< the HTTP URL scope; refusal "url not allowed on the configured scope: <url>"
  opener,  ///< the opener's URL scope; refusal "Not allowed to open url <url>"
  fs,      ///< the file scope; refusal "forbidden path: <path>"
};

/// One call of a command, as its handler sees it.
struct CommandCall {
  std::string command;
  /// The JSON body (an empty object when the body was empty); null when the
  /// page sent raw bytes.
  nlohmann::json args = nlohmann::json::object();
  /// The raw body when the page sent application/octet-stream (file bodies).
  std::string bytes;
  /// Request headers, names lower-cased; raw-byte calls carry their other
  /// arguments here (e.g. fs write_file's `path` and `options`).
  std::map<std::string, std::string> headers;
  /// For scoped commands, the target the scope admitted, in the form the scope
  /// resolved it to (an absolute, symlink-free path for fs). Handlers act on
  /// this, never on the raw argument, so what was checked is what is used.
  std::string scoped_target;
};

/// A command's answer: JSON, or raw bytes sent as application/octet-stream.
struct CommandAnswer {
  nlohmann::json json;
  std::optional<std::string> bytes;

  static CommandAnswer of(nlohmann::json value) { return CommandAnswer{std::move(value), std::nullopt}; }
  static CommandAnswer raw(std::string data) { return CommandAnswer{nullptr, std::move(data)}; }
};

using CommandResult = Result<CommandAnswer>;
/// Answers the page; call exactly once, on the main loop.
using Reply = std::function<void(CommandResult)>;
using CommandHandler = std::function<void(CommandCall call, Reply reply)>;

/// Where in a call the scoped target sits (a URL or a path). Nothing means the
/// call names no new target: it acts on a resource whose target was admitted
/// when the resource was made (an open file, a started request).
using ScopeTarget = std::function<std::optional<std::string>(const CommandCall&)>;

struct CommandRow {
  std::string name;  ///< the full command name, e.g. "plugin:fs|write_file"
  ScopeKind scope = ScopeKind::none;
  ScopeTarget target;  ///< required when scope is not none
  CommandHandler handler;
};

class CommandTable {
 public:
  /// Adds a row. Refuses (invalid_argument) a duplicate name, a row without a
  /// handler, and a scoped row without a target.
  Result<void> add(CommandRow row);
  /// The row for a command, or null.
  const CommandRow* find(std::string_view name) const;
  /// Every command name, sorted.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandRow, std::less<>> rows_;
};

/// Adds `rows` in order; stops at the first refusal and returns it.
[[nodiscard]] Result<void> add_rows(CommandTable& table, std::vector<CommandRow> rows);

/// A JSON argument as text, or nothing when absent or not a string.
std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view name);

/// Percent-decodes a header value (the page percent-encodes paths it sends in headers).
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace quirelle
