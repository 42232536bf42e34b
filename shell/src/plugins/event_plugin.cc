/*
 * Keeps the page's event listeners in an EventHub and registers the four event commands over it.
 * Listening stores the event name and the page's callback id under a rising listener id. Emitting
 * builds a JSON message for each matching listener and runs a script in the window that hands the
 * message to the page's callback. Event names are checked against a small character set before
 * they are stored or emitted. emit_to delivers only when its target means the single window.
 */
#include "plugins/event_plugin.h"

#include <algorithm>
#include <cctype>

namespace quirelle {
namespace {

Error bad(const std::string& what) { return make_error(ErrorCode::invalid_argument, what); }

// Each of listen, emit and emit_to validates the name through this helper, so stored names and
// emitted names obey the same character rule.
Result<std::string> event_arg(const CommandCall& call) {
  const auto event = string_arg(call.args, "event");
  if (!event || !valid_event_name(*event)) {
    return bad("An event name is needed: letters, digits, '-', '/', ':' or '_'");
  }
  return *event;
}

nlohmann::json payload_arg(const CommandCall& call) {
  // A missing payload becomes null and is delivered as null.
  return call.args.is_object() ? call.args.value("payload", nlohmann::json()) : nlohmann::json();
}

// Only one window exists; a target naming any other reaches nobody.
bool targets_main(const nlohmann::json& target) {
  // A plain string target must be exactly "main". An object target reaches the window either with
  // kind "Any" or with label "main".
  if (target.is_string()) return target.get<std::string>() == "main";
  if (!target.is_object()) return false;
  const std::string kind = target.value("kind", "");
  if (kind == "Any") return true;
  return target.value("label", "") == "main";
}

}  // namespace

bool valid_event_name(std::string_view name) {
  // An empty name is refused. The cast to unsigned char keeps isalnum defined for bytes above 127,
  // and those bytes fail the test.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::uint32_t EventHub::listen(std::string event, std::uint64_t handler) {
  // Ids start at 1 and rise with each listen. Unlisten removes by id alone, regardless of the
  // event name.
  const std::uint32_t id = next_++;
  listeners_.push_back({id, std::move(event), handler});
  return id;
}

void EventHub::unlisten(std::uint32_t id) {
  // Every entry with that id is removed. An unknown id removes nothing.
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void EventHub::emit(std::string_view event, const nlohmann::json& payload) {
  // Copied first: a listener's script may unlisten while we walk.
  const auto listeners = listeners_;
  for (const auto& l : listeners) {
    // Matching is exact and case-sensitive. A name with no listeners runs no script.
    if (l.event != event) continue;
    // Each listener gets its own message carrying its own id, so the page can tell which
    // registration fired.
    const nlohmann::json message{{"event", l.event}, {"id", l.id}, {"payload", payload}};
    // ASCII-only JSON is a valid script literal (no raw U+2028/U+2029).
    run_("window.__QUIRELLE_INTERNALS__&&window.__QUIRELLE_INTERNALS__.runCallback(" + std::to_string(l.handler) +
         "," + message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")");
  }
}

Result<void> register_event(CommandTable& table, EventHub& hub) {
  std::vector<CommandRow> rows;
  rows.push_back({"plugin:event|listen", ScopeKind::none, nullptr, [&hub](CommandCall call, Reply reply) {
                    auto event = event_arg(call);
                    if (!event) return reply(event.error());
                    const auto handler = call.args.value("handler", nlohmann::json());
                    // The handler is the page's callback id and must be an unsigned number. It is
                    // stored as is and later put back into the script.
                    if (!handler.is_number_unsigned()) return reply(bad("listen needs {handler}, a callback id"));
                    reply(CommandAnswer::of(hub.listen(std::move(event).value(), handler.get<std::uint64_t>())));
                  }});
  rows.push_back({"plugin:event|unlisten", ScopeKind::none, nullptr, [&hub](CommandCall call, Reply reply) {
                    const auto id = call.args.is_object() ? call.args.value("eventId", nlohmann::json()) : nullptr;
                    if (!id.is_number_unsigned()) return reply(bad("unlisten needs {event, eventId}"));
                    hub.unlisten(id.get<std::uint32_t>());
                    reply(CommandAnswer::of(nullptr));
                  }});
  rows.push_back({"plugin:event|emit", ScopeKind::none, nullptr, [&hub](CommandCall call, Reply reply) {
                    auto event = event_arg(call);
                    if (!event) return reply(event.error());
                    hub.emit(event.value(), payload_arg(call));
                    reply(CommandAnswer::of(nullptr));
                  }});
  rows.push_back({"plugin:event|emit_to", ScopeKind::none, nullptr, [&hub](CommandCall call, Reply reply) {
                    auto event = event_arg(call);
                    if (!event) return reply(event.error());
                    // A target that reaches no window is still a success and answers null.
                    if (targets_main(call.args.value("target", nlohmann::json()))) hub.emit(event.value(), payload_arg(call));
                    reply(CommandAnswer::of(nullptr));
                  }});
  return add_rows(table, std::move(rows));
}

}  // namespace quirelle
