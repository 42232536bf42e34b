/*
 * Turns the page's save options into a chooser request and registers the save command that runs
 * the chooser. Each option is checked in turn, and the first bad one rejects the whole request.
 * The chooser answers later through a callback that owns a copy of the reply. A chosen path is
 * granted to the path scope before its reply goes out.
 */
#include "plugins/dialog_plugin.h"

#include <filesystem>

namespace quirelle {
namespace {

Error bad_options(const std::string& why) {
  return make_error(ErrorCode::invalid_argument, "dialog save options: " + why);
}

}  // namespace

Result<SaveRequest> save_request_from(nlohmann::json options, const UserFolders& folders) {
  SaveRequest request;
  // A missing options value is treated exactly like an empty object, so every field keeps its
  // default.
  if (options.is_null()) options = nlohmann::json::object();
  if (!options.is_object()) return bad_options("expected an object");
  if (const auto title = options.find("title"); title != options.end() && !title->is_null()) {
    if (!title->is_string()) return bad_options("title must be text");
    request.title = title->get<std::string>();
  }
  if (const auto def = options.find("defaultPath"); def != options.end() && !def->is_null()) {
    if (!def->is_string()) return bad_options("defaultPath must be text");
    const std::filesystem::path path(def->get<std::string>());
    // For "/home/a/notes.txt", the name becomes "notes.txt" and the folder "/home/a". For a bare
    // "notes.txt", only the name is set, and the folder is chosen below.
    request.default_name = path.filename().string();
    if (path.is_absolute()) request.default_folder = path.parent_path().string();
  }
  if (request.default_folder.empty()) {
    // Prefers Downloads, then Documents. If neither is usable, the folder stays empty, which
    // leaves the starting place to the toolkit.
    request.default_folder =
        usable_folder(folders, UserFolder::download).value_or(usable_folder(folders, UserFolder::document).value_or(""));
  }
  if (const auto filters = options.find("filters"); filters != options.end() && !filters->is_null()) {
    if (!filters->is_array()) return bad_options("filters must be a list");
    // Any malformed filter, or any non-text extension, rejects the whole request rather than being
    // skipped.
    for (const auto& f : *filters) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array()) {
        return bad_options("each filter needs a name and a list of extensions");
      }
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const auto& ext : f["extensions"]) {
        if (!ext.is_string()) return bad_options("extensions must be text");
        filter.extensions.push_back(ext.get<std::string>());
      }
      request.filters.push_back(std::move(filter));
    }
  }
  return request;
}

Result<void> register_dialog(CommandTable& table, SaveDialog& dialog, PathScope& paths, const UserFolders& folders) {
  return table.add({"plugin:dialog|save", ScopeKind::none, nullptr,
                    [&dialog, &paths, &folders](CommandCall call, Reply reply) {
                      auto options = call.args.is_object() ? call.args.value("options", nlohmann::json()) : nlohmann::json();
                      auto request = save_request_from(std::move(options), folders);
                      if (!request) return reply(request.error());
                      // The dialog answers asynchronously. The completion keeps its own copy of
                      // the reply, while paths is captured by reference and so must outlive the
                      // chooser.
                      dialog.choose(std::move(request).value(),
                                    [&paths, reply](Result<std::optional<std::string>> chosen) {
                                      if (!chosen) return reply(chosen.error());
                                      // A cancelled chooser yields an empty optional and answers
                                      // null, and nothing is granted.
                                      if (!chosen.value()) return reply(CommandAnswer::of(nullptr));
                                      // The grant comes before the reply so that a write the page
                                      // sends after this answer already finds the path admitted.
                                      paths.grant_once(*chosen.value());
                                      reply(CommandAnswer::of(*chosen.value()));
                                    });
                    }});
}

}  // namespace quirelle
