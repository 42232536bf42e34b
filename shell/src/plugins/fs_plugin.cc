/*
 * Registers the file commands on a FileWriter: a whole-file write, an open that returns a handle,
 * and a write through that handle. Both write_file and open pass the path scope with their path,
 * and the writer receives the path the scope admitted. Open files live in a map shared by the open
 * and write handlers, keyed by rising ids. Options arrive either as a JSON header or as an
 * argument object, and both go through the same parser. Once the handle limit is reached, each
 * further open closes the oldest handle.
 */
#include "plugins/fs_plugin.h"

#include <cstdint>
#include <map>
#include <memory>

namespace quirelle {
namespace {

// A missing header reads as an empty string, which the callers treat as absent.
std::string header(const CommandCall& call, const std::string& name) {
  const auto it = call.headers.find(name);
  return it == call.headers.end() ? std::string() : it->second;
}

struct Handles {
  // The map stays ordered by id. Since ids only rise, begin() is always the longest-open handle,
  // and erasing it destroys that file.
  std::map<std::uint32_t, std::unique_ptr<OpenFile>> open;  // ids rise, so the first is the oldest
  std::uint32_t next = 1;
};

Result<std::uint32_t> parse_rid(const std::string& text) {
  // At most nine digits keeps the value under 1,000,000,000, inside uint32_t, so stoul cannot
  // overflow. Signs, spaces and empty text are refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return make_error(ErrorCode::invalid_argument, "fs write needs the handle id from fs open in header rid");
  }
  return static_cast<std::uint32_t>(std::stoul(text));
}

}  // namespace

Result<WriteOptions> write_options_from(const nlohmann::json& options) {
  WriteOptions out;
  if (options.is_null()) return out;
  if (!options.is_object()) return make_error(ErrorCode::invalid_argument, "file write options must be an object");
  // A null baseDir counts as absent, while any other value is refused.
  if (options.contains("baseDir") && !options["baseDir"].is_null()) {
    return make_error(ErrorCode::invalid_argument, "Paths relative to a base folder are not supported; give an absolute path");
  }
  // Each option name is paired with the field it sets. A missing or null option leaves the
  // WriteOptions default, and a non-boolean stops with an error naming that option.
  for (auto [key, field] : {std::pair{"append", &WriteOptions::append}, std::pair{"create", &WriteOptions::create},
                            std::pair{"createNew", &WriteOptions::create_new}}) {
    const auto it = options.find(key);
    if (it == options.end() || it->is_null()) continue;
    if (!it->is_boolean()) {
      return make_error(ErrorCode::invalid_argument, std::string("file write option ") + key + " must be true or false");
    }
    // Pointer-to-member access: for "append" this sets out.append.
    out.*field = it->get<bool>();
  }
  return out;
}

Result<void> register_fs(CommandTable& table, FileWriter& writer) {
  auto handles = std::make_shared<Handles>();
  std::vector<CommandRow> rows;

  rows.push_back({
      "plugin:fs|write_file",
      ScopeKind::fs,
      // A missing or malformed path is an empty one, which the scope refuses.
      [](const CommandCall& call) { return std::optional<std::string>(percent_decode(header(call, "path")).value_or("")); },
      [&writer](CommandCall call, Reply reply) {
        // The bytes travel as the raw body, so any JSON arguments here mean the call was shaped
        // wrongly.
        if (!call.args.is_null()) {
          return reply(make_error(ErrorCode::invalid_argument, "fs write_file takes the file's bytes as a raw body"));
        }
        const std::string text = header(call, "options");
        // Parsing does not throw: bad JSON comes back as a discarded value. An empty header
        // becomes null, which gives the default options.
        const auto parsed = text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_discarded()) {
          return reply(make_error(ErrorCode::invalid_argument, "fs write_file options are not JSON"));
        }
        auto options = write_options_from(parsed);
        if (!options) return reply(options.error());
        // scoped_target is the path the scope checked, so the writer acts on exactly that path.
        auto written = writer.write_file(call.scoped_target, call.bytes, options.value());
        if (!written) return reply(written.error());
        reply(CommandAnswer::of(nullptr));
      },
  });

  rows.push_back({
      "plugin:fs|open",
      ScopeKind::fs,
      [](const CommandCall& call) { return std::optional<std::string>(string_arg(call.args, "path").value_or("")); },
      [&writer, handles](CommandCall call, Reply reply) {
        auto options = write_options_from(call.args.value("options", nlohmann::json()));
        if (!options) return reply(options.error());
        auto file = writer.open(call.scoped_target, options.value());
        if (!file) return reply(file.error());
        // With kMaxOpenFiles at 16, the seventeenth open closes handle 1 (or whichever id is
        // oldest) before adding the new one.
        if (handles->open.size() >= kMaxOpenFiles) handles->open.erase(handles->open.begin());
        const std::uint32_t rid = handles->next++;
        handles->open.emplace(rid, std::move(file).value());
        reply(CommandAnswer::of(rid));
      },
  });

  rows.push_back({
      "plugin:fs|write",
      ScopeKind::none,  // acts on a handle whose path passed the scope at open
      nullptr,
      [handles](CommandCall call, Reply reply) {
        auto rid = parse_rid(header(call, "rid"));
        if (!rid) return reply(rid.error());
        const auto it = handles->open.find(rid.value());
        if (it == handles->open.end()) {
          return reply(make_error(ErrorCode::not_found, "No open file with handle " + std::to_string(rid.value())));
        }
        // The reply is the byte count the handle reports. A handle lives until it is evicted,
        // since this shell registers no command that closes it.
        auto written = it->second->write(call.bytes);
        if (!written) return reply(written.error());
        reply(CommandAnswer::of(written.value()));
      },
  });
  return add_rows(table, std::move(rows));
}

}  // namespace quirelle
