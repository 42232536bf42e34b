/*
 * Registers app commands that answer fixed facts about the program, plus two commands that record
 * and forget page listeners for app events. Each fact becomes its own command whose handler
 * answers the same JSON value on every call. The two listener commands share a map from listener
 * id to event name and a counter for the next id. The shown code only adds to and erases from that
 * map, so nothing here ever fires a listener. Every row is handed to the table together, at the
 * end.
 */
#include "plugins/app_plugin.h"

#include <cstdint>
#include <map>
#include <memory>

namespace quirelle {
namespace {

// The value is moved into the handler, so a fact command answers exactly the value given at
// registration, whatever the call's arguments.
void add_fact(std::vector<CommandRow>& rows, const std::string& name, nlohmann::json value) {
  rows.push_back({"plugin:app|" + name, ScopeKind::none, nullptr,
                  [value = std::move(value)](CommandCall, Reply reply) { reply(CommandAnswer::of(value)); }});
}

}  // namespace

Result<void> register_app(CommandTable& table, AppFacts facts) {
  std::vector<CommandRow> rows;
  add_fact(rows, "name", facts.name);
  add_fact(rows, "version", facts.version);
  add_fact(rows, "identifier", facts.identifier);
  add_fact(rows, "toolkit_version", facts.toolkit_version);
  // Run from a build tree or an unpacked folder: no installer package format to name.
  add_fact(rows, "bundle_type", nullptr);
  // The shell opens exactly one window.
  add_fact(rows, "supports_multiple_windows", false);

  // Both the map and the counter are held through shared pointers because the handlers outlive
  // this function. Both listener rows must see the same map.
  auto listeners = std::make_shared<std::map<std::uint32_t, std::string>>();
  auto next = std::make_shared<std::uint32_t>(1);
  rows.push_back({"plugin:app|register_listener", ScopeKind::none, nullptr,
                  [listeners, next](CommandCall call, Reply reply) {
                    const auto event = string_arg(call.args, "event");
                    if (!event) return reply(make_error(ErrorCode::invalid_argument, "register_listener needs {event}"));
                    // Post-increment, so the first listener gets id 1, the next gets 2, and so on.
                    // An id is never reused while the shell runs.
                    const std::uint32_t id = (*next)++;
                    listeners->emplace(id, *event);
                    reply(CommandAnswer::of(id));
                  }});
  rows.push_back({"plugin:app|remove_listener", ScopeKind::none, nullptr,
                  [listeners](CommandCall call, Reply reply) {
                    // Non-object arguments or a missing id both become null. Null fails the
                    // unsigned check below, as do negative and fractional numbers.
                    const auto id = call.args.is_object() ? call.args.value("id", nlohmann::json()) : nullptr;
                    if (!id.is_number_unsigned()) {
                      return reply(make_error(ErrorCode::invalid_argument, "remove_listener needs {event, id}"));
                    }
                    // Erasing an id that was never handed out, or was already removed, changes
                    // nothing and still answers null.
                    listeners->erase(id.get<std::uint32_t>());
                    reply(CommandAnswer::of(nullptr));
                  }});
  return add_rows(table, std::move(rows));
}

}  // namespace quirelle
