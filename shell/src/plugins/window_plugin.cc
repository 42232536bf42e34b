/*
 * Answers the window commands with JSON built from a WindowQueries object. Every command goes
 * through add, which prefixes "plugin:window|", applies the same label check and wraps a small
 * answer function. All rows are collected first and added to the table in one add_rows call. Most
 * answers read fresh WindowFacts on each call; a few are constants for the single window "main",
 * and one toggles maximise.
 */
#include "plugins/window_plugin.h"

#include <functional>

namespace quirelle {
namespace {

using nlohmann::json;

json size_json(PixelSize s) { return {{"width", s.width}, {"height", s.height}}; }
json position_json(PixelPosition p) { return {{"x", p.x}, {"y", p.y}}; }

// An absent monitor becomes JSON null, so the monitor commands answer null when the queries report
// none, for example before a window is attached.
json monitor_json(const std::optional<MonitorFacts>& m) {
  if (!m) return nullptr;
  // The keys are camelCase; workArea nests the size and position of the monitor's work area.
  return {{"name", m->name},
          {"size", size_json(m->size)},
          {"position", position_json(m->position)},
          {"workArea", {{"size", size_json(m->work_size)}, {"position", position_json(m->work_position)}}},
          {"scaleFactor", m->scale_factor}};
}

void add(std::vector<CommandRow>& rows, const char* name, std::function<json(const CommandCall&)> answer) {
  rows.push_back({std::string("plugin:window|") + name, ScopeKind::none, nullptr,
                  [answer = std::move(answer)](CommandCall call, Reply reply) {
                    // A missing or non-string label is treated as "main"; only a string naming
                    // another window is refused. For example {} and {label: "main"} pass, {label:
                    // "settings"} gets not_found.
                    const auto label = string_arg(call.args, "label");
                    if (label && *label != "main") {
                      return reply(make_error(ErrorCode::not_found, "No window is labelled \"" + *label + "\""));
                    }
                    reply(CommandAnswer::of(answer(call)));
                  }});
}

}  // namespace

Result<void> register_window(CommandTable& table, WindowQueries& w) {
  std::vector<CommandRow> rows;
  // Each answer calls w.window() again, so it reflects the window at the time of the call; w is
  // held by reference and must outlive the table.
  add(rows, "title", [&w](const CommandCall&) { return json(w.window().title); });
  add(rows, "inner_position", [&w](const CommandCall&) { return position_json(w.window().inner_position); });
  add(rows, "outer_position", [&w](const CommandCall&) { return position_json(w.window().outer_position); });
  add(rows, "inner_size", [&w](const CommandCall&) { return size_json(w.window().inner_size); });
  add(rows, "outer_size", [&w](const CommandCall&) { return size_json(w.window().outer_size); });
  add(rows, "scale_factor", [&w](const CommandCall&) { return json(w.window().scale_factor); });
  add(rows, "is_maximized", [&w](const CommandCall&) { return json(w.window().maximized); });
  add(rows, "is_minimized", [&w](const CommandCall&) { return json(w.window().minimized); });
  add(rows, "is_fullscreen", [&w](const CommandCall&) { return json(w.window().fullscreen); });
  add(rows, "is_focused", [&w](const CommandCall&) { return json(w.window().focused); });
  add(rows, "is_visible", [&w](const CommandCall&) { return json(w.window().visible); });
  add(rows, "is_decorated", [&w](const CommandCall&) { return json(w.window().decorated); });
  add(rows, "is_resizable", [&w](const CommandCall&) { return json(w.window().resizable); });
  add(rows, "is_always_on_top", [&w](const CommandCall&) { return json(w.window().always_on_top); });
  // A theme the queries cannot tell answers JSON null.
  add(rows, "theme", [&w](const CommandCall&) {
    const auto theme = w.window().theme;
    return theme ? json(*theme) : json(nullptr);
  });
  // The window keeps the toolkit's defaults: it can be closed, maximised,
  // minimised, and it takes input.
  add(rows, "is_closable", [](const CommandCall&) { return json(true); });
  add(rows, "is_maximizable", [](const CommandCall&) { return json(true); });
  add(rows, "is_minimizable", [](const CommandCall&) { return json(true); });
  add(rows, "is_enabled", [](const CommandCall&) { return json(true); });
  // The host has a single window, so the list is the constant ["main"].
  add(rows, "get_all_windows", [](const CommandCall&) { return json::array({"main"}); });
  // Phone-only notions (an Android activity, an iOS scene): a desktop window has none.
  add(rows, "activity_name", [](const CommandCall&) { return json(nullptr); });
  add(rows, "scene_identifier", [](const CommandCall&) { return json(nullptr); });
  add(rows, "available_monitors", [&w](const CommandCall&) {
    json all = json::array();
    for (const auto& m : w.monitors()) all.push_back(monitor_json(m));
    return all;
  });
  add(rows, "current_monitor", [&w](const CommandCall&) { return monitor_json(w.current_monitor()); });
  add(rows, "primary_monitor", [&w](const CommandCall&) { return monitor_json(w.primary_monitor()); });
  add(rows, "monitor_from_point", [&w](const CommandCall& call) {
    // Non-object arguments give (0, 0). x and y are read as doubles and truncated toward zero, so
    // 12.7 becomes 12 and -3.5 becomes -3; an absent key reads as 0.
    const int x = call.args.is_object() ? static_cast<int>(call.args.value("x", 0.0)) : 0;
    const int y = call.args.is_object() ? static_cast<int>(call.args.value("y", 0.0)) : 0;
    return monitor_json(w.monitor_at({x, y}));
  });
  add(rows, "cursor_position", [&w](const CommandCall&) { return position_json(w.cursor_position()); });
  // The only row in this file that changes the window; it answers null after the toggle.
  add(rows, "internal_toggle_maximize", [&w](const CommandCall&) {
    w.toggle_maximize();
    return json(nullptr);
  });
  // The result of add_rows is returned, so prepare_host sees a failure in any of these rows.
  return add_rows(table, std::move(rows));
}

}  // namespace quirelle
